#!/usr/bin/env python3
"""Outputs and inputs at hostile paths, and the endings that must keep them.

Usage: hostile_paths_test.py PATH_TO_POINTSPIN

Each row of CASES sets a path up, runs the program on it and checks what must
happen. The table runs as the current user and, when that is root, again as
an unprivileged one (runuser -u nobody). While it runs, the kernel's own
protections (fs.protected_symlinks, protected_regular, protected_fifos) are
switched off where the test may do so, and restored afterwards, so that what
is tested is the program's own rule. Rows that need a block device use a loop
device over a scratch file (root only); they are reported as skipped where
there is none.
"""
import os
import pwd
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
OTHER_UID = 4242  # "another user": owns planted links, no account needed
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
PNG_END = b"IEND\xaeB`\x82"
KERNEL_PROTECTIONS = ["protected_symlinks", "protected_regular", "protected_fifos"]
DEVICE_BYTES = bytes(range(256)) * 256  # 64 KiB the block device starts with
SLOW_WRITE_MICROSECONDS = 700_000


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Context:
    """One row's run: a fresh directory owned by the user the program runs as."""

    def __init__(self, suite, name):
        self.suite = suite
        self.uid = suite.uid
        self.dir = tempfile.mkdtemp(prefix=name[:20].replace(" ", "-") + "-", dir=suite.work)
        os.chmod(self.dir, 0o755)
        os.chown(self.dir, self.uid, self.uid)

    def path(self, name):
        return os.path.join(self.dir, name)

    def own(self, path):
        os.lchown(path, self.uid, self.uid)
        return path

    def shared_directory(self, owner=0):
        """A sticky, world-writable directory, as /tmp is."""
        shared = self.path("shared")
        os.mkdir(shared)
        os.chmod(shared, 0o1777)
        os.chown(shared, owner, owner)
        return shared

    def command(self, args, shell_tail="", traced=False, pid_file=None):
        script = ('echo $$ > "%s"; ' % pid_file if pid_file else "") + 'exec "$0" "$@"' + shell_tail
        command = ["sh", "-c", script, self.suite.program, *args]
        if traced:
            command = ["strace", "-o", "/dev/null", "-e", "trace=write",
                       "-e", "inject=write:delay_enter=%d" % SLOW_WRITE_MICROSECONDS] + command
        if self.suite.runner:
            command = ["runuser", "-u", self.suite.runner, "--"] + command
        return command

    def run(self, *args, shell_tail="", file_size_limit=None, stdin=subprocess.DEVNULL, timeout=30):
        def limit():
            if file_size_limit is not None:
                resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))
        started = time.monotonic()
        result = subprocess.run(self.command(args, shell_tail), cwd=self.dir, capture_output=True,
                                stdin=stdin, timeout=timeout, preexec_fn=limit)
        result.seconds = time.monotonic() - started
        result.message = result.stderr.decode(errors="replace")
        return result

    def start(self, *args, traced=False):
        """Starts the program; returns the process and the program's own pid."""
        pid_file = os.path.join(self.suite.scratch, "pid")
        if os.path.exists(pid_file):
            os.unlink(pid_file)
        environment = dict(os.environ)
        if traced:  # a sanitizer build's leak check cannot run under ptrace
            environment["ASAN_OPTIONS"] = environment.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        process = subprocess.Popen(self.command(args, traced=traced, pid_file=pid_file), cwd=self.dir,
                                   env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE)
        end = time.monotonic() + 10
        while not (os.path.exists(pid_file) and open(pid_file).read().strip()):
            check(time.monotonic() < end, "the program started")
            time.sleep(0.01)
        return process, int(open(pid_file).read())

    def temporaries(self, directory=None):
        return [name for name in os.listdir(directory or self.dir) if name.startswith(".pointspin-")]


def read_bytes(path):
    with open(path, "rb") as file:
        return file.read()


def is_whole_png(data):
    return data.startswith(PNG_SIGNATURE) and data.endswith(PNG_END)


def expect_refused(result, words, status=1):
    check(result.returncode == status, "status %d (got %d: %s)" % (status, result.returncode, result.message.strip()))
    check(words in result.message, "the message says '%s' (got %r)" % (words, result.message.strip()))
    check(result.message.count("\n") == 1, "one line (got %r)" % result.message)


# --- the rows ---------------------------------------------------------------

def planted_link_to_block_device(ctx):
    device = ctx.suite.block_device_node()
    link = os.path.join(ctx.shared_directory(), "f.png")
    os.symlink(device, link)
    os.lchown(link, OTHER_UID, OTHER_UID)
    expect_refused(ctx.run("--headless", "--keys", "Enter", "--png", link), "will not follow the link f.png")
    check(ctx.suite.device_untouched(), "the device is untouched")


def own_link_to_block_device(ctx):
    link = ctx.path("f.png")
    os.symlink(ctx.suite.block_device_node(), link)
    ctx.own(link)
    expect_refused(ctx.run("--headless", "--keys", "Enter", "--png", link), "it is a block device")
    check(ctx.suite.device_untouched(), "the device is untouched")
    check(os.path.islink(link), "the link is still there")


def planted_link_to_character_device(ctx):
    link = os.path.join(ctx.shared_directory(), "s.json")
    os.symlink("/dev/null", link)
    os.lchown(link, OTHER_UID, OTHER_UID)
    expect_refused(ctx.run("--headless", "--keys", "Enter", "--state", link), "will not follow the link s.json")
    check(os.path.islink(link), "the link is still there")


def planted_link_on_the_way(ctx):
    private = ctx.path("private")
    os.mkdir(private)
    link = os.path.join(ctx.shared_directory(), "out")
    os.symlink(private, link)
    os.lchown(link, OTHER_UID, OTHER_UID)
    expect_refused(ctx.run("--headless", "--keys", "Enter", "--state", link + "/s.json"), "will not follow the link out")
    check(os.listdir(private) == [], "nothing is written where the link leads")


def links_the_rule_allows(ctx):
    # In a sticky directory: the user's own link, and a link of the
    # directory's owner; anywhere else, any link.
    shared = ctx.shared_directory(owner=OTHER_UID)
    private = ctx.path("private")
    os.mkdir(private)
    ctx.own(private)
    for owner, directory in [(ctx.uid, shared), (OTHER_UID, shared), (OTHER_UID, private)]:
        link = os.path.join(directory, "link-%d.json" % owner)
        target = ctx.path("target-%d-%s.json" % (owner, os.path.basename(directory)))
        os.symlink(target, link)
        os.lchown(link, owner, owner)
        result = ctx.run("--headless", "--keys", "Enter", "--state", link)
        check(result.returncode == 0, "a link of uid %d in %s is followed (got %d: %s)"
              % (owner, os.path.basename(directory), result.returncode, result.message.strip()))
        check(os.path.islink(link) and b'"ended": "script"' in read_bytes(target), "the link's target is written")


def dev_null(ctx):
    result = ctx.run("--headless", "--keys", "Enter", "--png", "/dev/null", "--state", ctx.path("s.json"))
    check(result.returncode == 0, "status 0 (got %d: %s)" % (result.returncode, result.message.strip()))
    check(stat.S_ISCHR(os.stat("/dev/null").st_mode), "/dev/null is still a device")
    check(os.path.exists(ctx.path("s.json")), "the other output is written")


def fifo_without_reader(ctx):
    fifo = ctx.path("f.png")
    os.mkfifo(fifo)
    ctx.own(fifo)
    result = ctx.run("--headless", "--keys", "Enter", "--png", "f.png", "--state", "s.json", timeout=10)
    expect_refused(result, "cannot write f.png: it is a pipe with no reader")
    check(result.seconds < 1, "the error comes within 1 s (%.2f s)" % result.seconds)
    check(os.path.exists(ctx.path("s.json")), "the other output is written")


def fifo_with_reader(ctx):
    fifo = ctx.path("f.png")
    os.mkfifo(fifo)
    ctx.own(fifo)
    reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    try:
        result = ctx.run("--headless", "--keys", "Enter", "--png", fifo)
        received = b""
        while chunk := os.read(reader, 1 << 16):
            received += chunk
    finally:
        os.close(reader)
    check(result.returncode == 0, "status 0 (got %d: %s)" % (result.returncode, result.message.strip()))
    check(is_whole_png(received), "the reader gets the whole PNG")
    check(stat.S_ISFIFO(os.stat(fifo).st_mode), "the FIFO is still a FIFO")


def key_fifo_without_writer(ctx):
    fifo = ctx.path("keys")
    os.mkfifo(fifo)
    ctx.own(fifo)
    result = ctx.run("--headless", "--keys-file", "keys", "--state", "s.json", timeout=10)
    expect_refused(result, "cannot read key script keys: it is a pipe with no writer", status=2)
    check(result.seconds < 1, "the error comes within 1 s (%.2f s)" % result.seconds)
    check(not os.path.exists(ctx.path("s.json")), "nothing runs")


def planted_link_as_key_file(ctx):
    secret = ctx.path("secret")
    with open(secret, "w") as file:
        file.write("Enter SECRET-TOKEN")
    link = os.path.join(ctx.shared_directory(), "keys")
    os.symlink(secret, link)
    os.lchown(link, OTHER_UID, OTHER_UID)
    result = ctx.run("--headless", "--keys-file", link)
    expect_refused(result, "will not follow the link keys", status=2)
    check("SECRET" not in result.message, "nothing of the file is shown")


def same_file_twice(ctx):
    with open(ctx.path("old"), "w") as file:
        file.write("old")
    os.link(ctx.path("old"), ctx.path("hard"))
    os.symlink("old", ctx.path("soft"))
    for png, state in [("./x", "x"), (ctx.path("x"), "x"), ("soft", "old"), ("hard", "old"),
                       ("dir/../x", "x")]:
        os.makedirs(ctx.path("dir"), exist_ok=True)
        result = ctx.run("--headless", "--keys", "Enter", "--png", png, "--state", state)
        expect_refused(result, "options --png and --state name the same file", status=2)
        check(not os.path.exists(ctx.path("x")) and read_bytes(ctx.path("old")) == b"old",
              "nothing is written (--png %s --state %s)" % (png, state))


def longest_name(ctx):
    name = "n" * 251 + ".png"
    result = ctx.run("--headless", "--keys", "Enter", "--png", name)
    check(result.returncode == 0, "status 0 (got %d: %s)" % (result.returncode, result.message.strip()))
    check(is_whole_png(read_bytes(ctx.path(name))), "the 255-byte name holds the PNG")
    check(ctx.temporaries() == [], "no temporary file is left")


def mode_kept(ctx):
    for mode in (0o600, 0o640, 0o755):
        target = ctx.path("s-%o.json" % mode)
        with open(target, "w") as file:
            file.write("old")
        ctx.own(target)
        os.chmod(target, mode)
        result = ctx.run("--headless", "--keys", "Enter", "--state", target)
        check(result.returncode == 0, "status 0 (got %d: %s)" % (result.returncode, result.message.strip()))
        check(stat.S_IMODE(os.stat(target).st_mode) == mode, "mode %o is kept" % mode)
        check(os.stat(target).st_size > 100, "the file is replaced")


def unwritable_directory(ctx):
    locked = ctx.path("locked")
    os.mkdir(locked)
    target = os.path.join(locked, "s.json")
    with open(target, "w") as file:
        file.write("the old state, longer than a state report would be " * 100)
    os.chmod(target, 0o666)
    os.chmod(locked, 0o555)
    result = ctx.run("--headless", "--keys", "Enter", "--state", target)
    check(result.returncode == 0, "status 0 (got %d: %s)" % (result.returncode, result.message.strip()))
    content = read_bytes(target)
    check(content.startswith(b"{") and content.rstrip().endswith(b"}"), "the file holds the new state, whole")
    check(ctx.temporaries(locked) == [], "no temporary file is left")


def unreadable_or_unwritable_kinds(ctx):
    os.mkdir(ctx.path("folder"))
    expect_refused(ctx.run("--headless", "--keys", "Enter", "--png", ctx.path("folder")), "it is a directory")
    expect_refused(ctx.run("--headless", "--keys", "Enter", "--state", "x/"), "No such file or directory")


def dangling_link_to_closed_stdout(ctx):
    link = ctx.path("so")
    os.symlink("/proc/self/fd/1", link)
    ctx.own(link)
    result = ctx.run("--headless", "--keys", "Enter", "--state", "so", shell_tail=" >&-")
    expect_refused(result, "cannot write so")
    check(os.path.islink(link), "the link is not replaced")
    result = ctx.run("--headless", "--keys", "Enter", "--state", "-", shell_tail=" >&-")
    expect_refused(result, "cannot write standard output")


def standard_streams(ctx):
    result = ctx.run("--headless", "--keys", "Enter", "--png", "-")
    check(result.returncode == 0 and is_whole_png(result.stdout), "--png - writes the PNG to standard output")
    result = ctx.run("--headless", "--keys-file", "-", "--state", "-")
    check(result.returncode == 0 and b'"passes": 0' in result.stdout, "--keys-file - reads standard input")
    check(not os.path.exists(ctx.path("-")), "no file named '-'")


def file_size_limit(ctx):
    png, state = ctx.path("f.png"), ctx.path("s.json")
    with open(png, "wb") as file:
        file.write(b"the previous picture")
    ctx.own(png)
    # 4 KiB: the PNG (about 14 KB) fails half-way, the state (about 1 KB) fits.
    result = ctx.run("--headless", "--keys", "Enter", "--png", "f.png", "--state", "s.json", file_size_limit=4096)
    expect_refused(result, "cannot write f.png: File too large")
    check(read_bytes(png) == b"the previous picture", "the old file is kept")
    check(b'"ended": "script"' in read_bytes(state), "the other output is written")
    check(ctx.temporaries() == [], "no temporary file is left")


def terminated_during_slow_write(ctx):
    png, state = ctx.path("f.png"), ctx.path("s.json")
    process, pid = ctx.start("--headless", "--keys", "Enter", "--png", png, "--state", state, traced=True)
    try:
        end = time.monotonic() + 15
        while not ctx.temporaries():
            check(time.monotonic() < end and process.poll() is None, "a temporary file appears")
            time.sleep(0.01)
        os.kill(pid, signal.SIGTERM)
        status = process.wait(30)
    finally:
        if process.poll() is None:
            process.kill()
    check(status == 128 + signal.SIGTERM, "status 143 (got %d)" % status)
    check(ctx.temporaries() == [], "no temporary file is left")
    check(is_whole_png(read_bytes(png)), "the PNG being written is finished")
    check(b'"ended": "script"' in read_bytes(state), "the other output is still written")


def terminated_during_run(ctx):
    png, state = ctx.path("f.png"), ctx.path("s.json")
    process, pid = ctx.start("--headless", "--keys", "Enter Idle*100000000", "--png", png, "--state", state)
    try:
        time.sleep(0.3)
        os.kill(pid, signal.SIGTERM)
        status = process.wait(10)
    finally:
        if process.poll() is None:
            process.kill()
    check(status == 128 + signal.SIGTERM, "status 143 (got %d)" % status)
    check(b'"ended": "signal"' in read_bytes(state) and is_whole_png(read_bytes(png)), "both outputs are written")


CASES = [
    ("another user's link to a block device in a sticky directory: refused, device untouched",
     planted_link_to_block_device, "block"),
    ("the user's own link to a block device: refused, device untouched", own_link_to_block_device, "block"),
    ("another user's link to a character device in a sticky directory: refused", planted_link_to_character_device, None),
    ("another user's link to a directory on the way, in a sticky directory: refused", planted_link_on_the_way, None),
    ("links the rule allows (own, the directory owner's, outside a sticky directory): followed",
     links_the_rule_allows, None),
    ("/dev/null: written in place", dev_null, None),
    ("a FIFO with no reader: an error within 1 s, the other output written", fifo_without_reader, None),
    ("a FIFO with a reader: written in place", fifo_with_reader, None),
    ("a key script FIFO with no writer: an error within 1 s", key_fifo_without_writer, None),
    ("another user's link as the key script: refused, nothing shown", planted_link_as_key_file, None),
    ("the same file twice (./x and x, a link, a hard link, dir/../x): an error before the run", same_file_twice, None),
    ("a 255-byte name: written", longest_name, None),
    ("modes 0600, 0640, 0755: kept", mode_kept, None),
    ("a writable file in a directory that is not: written in place", unwritable_directory, None),
    ("a directory, a name ending in '/': refused", unreadable_or_unwritable_kinds, None),
    ("a link to /proc/self/fd/1 with standard output closed: an error, the link kept", dangling_link_to_closed_stdout,
     None),
    ("'-' for --png and --keys-file: standard output and input", standard_streams, None),
    ("ulimit -f: status 1, the old file and no temporary kept, the other output written", file_size_limit, None),
    ("SIGTERM during a slowed write: status 143, no temporary file, both outputs whole", terminated_during_slow_write,
     "strace"),
    ("SIGTERM during the run: status 143, both outputs written", terminated_during_run, None),
]


class Suite:
    def __init__(self, program, work, runner):
        self.work = work
        self.runner = runner
        self.uid = pwd.getpwnam(runner).pw_uid if runner else os.geteuid()
        # A copy the unprivileged user can reach wherever the build is.
        self.program = os.path.join(work, "pointspin")
        if not os.path.exists(self.program):
            shutil.copy(program, self.program)
            os.chmod(self.program, 0o755)
        self.scratch = tempfile.mkdtemp(dir=work)
        os.chmod(self.scratch, 0o777)
        self.device = None

    def block_device_node(self):
        return self.device.node

    def device_untouched(self):
        return self.device.untouched()


class LoopDevice:
    """A loop device over a scratch file, and a node of it anyone may write."""

    def __init__(self, work):
        self.backing = os.path.join(work, "device-backing")
        with open(self.backing, "wb") as file:
            file.write(DEVICE_BYTES)
        self.loop = subprocess.run(["losetup", "--find", "--show", self.backing], capture_output=True, text=True,
                                   check=True).stdout.strip()
        self.node = os.path.join(work, "block-device")
        os.mknod(self.node, 0o666 | stat.S_IFBLK, os.stat(self.loop).st_rdev)
        os.chmod(self.node, 0o666)

    def untouched(self):
        descriptor = os.open(self.loop, os.O_RDONLY)
        try:
            return os.read(descriptor, len(DEVICE_BYTES)) == DEVICE_BYTES
        finally:
            os.close(descriptor)

    def close(self):
        subprocess.run(["losetup", "--detach", self.loop], check=False)


def share_sanitizer_suppressions(work):
    """A sanitizer build run as another user must be able to read the leak
    suppressions wherever the checkout is: a copy in the work directory."""
    if "LSAN_OPTIONS" not in os.environ:
        return
    parts = os.environ["LSAN_OPTIONS"].split(":")
    for index, part in enumerate(parts):
        if part.startswith("suppressions="):
            copy = os.path.join(work, "lsan-suppressions.txt")
            shutil.copy(part.split("=", 1)[1], copy)
            os.chmod(copy, 0o644)
            parts[index] = "suppressions=" + copy
    os.environ["LSAN_OPTIONS"] = ":".join(parts)


def switch_off_kernel_protections():
    """Returns the settings to restore, and what could not be switched."""
    saved, refused = {}, []
    for name in KERNEL_PROTECTIONS:
        path = "/proc/sys/fs/" + name
        try:
            with open(path) as file:
                saved[name] = file.read().strip()
            with open(path, "w") as file:
                file.write("0")
        except OSError:
            refused.append(name)
    return saved, refused


def restore_kernel_protections(saved):
    for name, value in saved.items():
        try:
            with open("/proc/sys/fs/" + name, "w") as file:
                file.write(value)
        except OSError:
            pass


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    program = os.path.abspath(sys.argv[1])
    root = os.geteuid() == 0
    runners = [None, "nobody"] if root and shutil.which("runuser") else [None]
    failed = []
    with tempfile.TemporaryDirectory(prefix="pointspin-hostile-") as work:
        os.chmod(work, 0o755)
        share_sanitizer_suppressions(work)
        saved, refused = switch_off_kernel_protections()
        print("kernel protections switched off: %s; could not switch: %s"
              % (", ".join(sorted(set(saved) - set(refused))) or "none", ", ".join(refused) or "none"))
        device = None
        try:
            try:
                device = LoopDevice(work) if root else None
            except (OSError, subprocess.CalledProcessError) as error:
                print("no loop device (%s): the block device rows are skipped" % error)
            for runner in runners:
                suite = Suite(program, work, runner)
                suite.device = device
                who = runner or ("root" if root else "the current user")
                for description, case, needs in CASES:
                    if (needs == "block" and device is None) or (needs == "strace" and not shutil.which("strace")):
                        print("skipped [%s]: %s (no %s)" % (who, description, needs))
                        continue
                    try:
                        case(Context(suite, case.__name__))
                        print("ok [%s]: %s" % (who, description), flush=True)
                    except (Failure, OSError, subprocess.SubprocessError) as failure:
                        print("FAILED [%s]: %s: %s" % (who, description, failure), flush=True)
                        failed.append("%s/%s" % (who, case.__name__))
        finally:
            if device:
                device.close()
            restore_kernel_protections(saved)
    print("failed: " + ", ".join(failed) if failed else "all passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
