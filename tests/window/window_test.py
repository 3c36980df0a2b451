#!/usr/bin/env python3
"""The window back end end to end, as a user meets it, under Xvfb with openbox.

Usage: window_test.py PATH_TO_POINTSPIN [TEST_NAME...]

Screenshots of the window are cut to the letterboxed picture, scaled back to
640x480 and compared pixel for pixel with headless pictures of the same state.
Keys are typed with xdotool; their effect is read from the --state file that
the program writes when it ends. Exits 77 (skipped) when Xvfb or one of the
tools is missing.
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
SCREEN = (1600, 1200)
PICTURE = (640, 480)
NOMINAL_PASSES_PER_SECOND = 40.0   # 50001 iterations of 500 ns
RATE_RUN_SECONDS = 10.0
TOOLS = ["Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "import", "convert", "compare", "gifsicle"]
RECORDING_RATE_TOLERANCE = 0.01   # recording never slows the program...
RECORDING_CPU_LIMIT = 0.10        # ...nor makes it costly

# Fields of the state that keys change; the angle and the counters depend on
# timing and are checked on their own.
KEY_FIELDS = ["visionAngle", "pictureSize", "visionSinScaled", "visionCosScaled", "pointCount",
              "objectSelector", "polylineToggle", "radiiToggle", "projectionToggle",
              "projectionRadiiToggle", "zLinesToggle", "axesToggle", "rotationStep",
              "rotationDirection", "delayCount", "autoGenerate", "points"]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)
    print("ok:", message)


def wait_for(predicate, timeout, what):
    end = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.05)


def start_xvfb(size):
    """An Xvfb server of `size` pixels on a free display, and that display's name."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % size,
                             "-nolisten", "tcp"], pass_fds=[write_end], stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        xvfb.kill()
        raise Failure("Xvfb did not start")
    return xvfb, ":" + number


class Session:
    """An Xvfb display with openbox on it, and the helpers that use it."""

    def __init__(self, program, work):
        self.program = program
        self.work = work
        self.processes = []
        self.count = 0

    def __enter__(self):
        xvfb, display = start_xvfb(SCREEN)
        self.processes.append(xvfb)
        self.env = dict(os.environ, DISPLAY=display)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.processes.append(subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_for(lambda: "window id" in self.output(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]),
                 10, "openbox")
        return self

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()

    def output(self, command):
        return subprocess.run(command, env=self.env, capture_output=True, text=True).stdout

    def path(self, name):
        self.count += 1
        return os.path.join(self.work, "%02d-%s" % (self.count, name))

    # --- the program -----------------------------------------------------

    def headless(self, keys, png=None, state=None):
        command = [self.program, "--headless", "--keys", keys, "--seed", "1"]
        command += ["--png", png] if png else []
        command += ["--state", state] if state else []
        subprocess.run(command, check=True)

    def headless_picture(self, keys):
        png = self.path("headless.png")
        self.headless(keys, png=png)
        return png

    def headless_state(self, keys):
        state = self.path("headless.json")
        self.headless(keys, state=state)
        return read_json(state)

    def start(self, *options):
        state = self.path("state.json")
        process = subprocess.Popen([self.program, "--seed", "1", "--state", state, *options], env=self.env)
        self.processes.append(process)
        window = wait_for(lambda: self.output(["xdotool", "search", "--onlyvisible", "--name", "^pointspin$"])
                          .split(), 10, "the window")[0]
        subprocess.run(["xdotool", "windowactivate", "--sync", window], env=self.env, check=True)
        return process, window, state

    def keys(self, *names):
        subprocess.run(["xdotool", "key", "--delay", "40", *names], env=self.env, check=True)

    def frame(self, window):
        """The window manager's frame: left, right, top, bottom."""
        extents = wait_for(lambda: self.output(["xprop", "-id", window, "_NET_FRAME_EXTENTS"]).partition("=")[2],
                           3, "the frame")
        return [int(value) for value in extents.split(",")]

    def size(self, window):
        info = self.output(["xwininfo", "-id", window])
        fields = dict(line.strip().split(": ", 1) for line in info.splitlines() if ": " in line)
        return int(fields["Width"]), int(fields["Height"])

    # --- pictures --------------------------------------------------------

    def screenshot(self, window):
        """The window's picture, cut out of the letterbox and scaled to 640x480."""
        shot = self.path("shot.png")
        subprocess.run(["import", "-window", window, shot], env=self.env, check=True)
        width, height = (int(v) for v in self.output(["identify", "-format", "%w %h", shot]).split())
        scale = min(width // PICTURE[0], height // PICTURE[1])
        if scale < 1:
            raise Failure("a window of %dx%d is too small for the picture" % (width, height))
        picture = self.path("picture.png")
        subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (PICTURE[0] * scale, PICTURE[1] * scale,
                                                                (width - PICTURE[0] * scale) // 2,
                                                                (height - PICTURE[1] * scale) // 2),
                        "+repage", "-sample", "%dx%d" % PICTURE, picture], check=True)
        return picture

    def differing_pixels(self, first, second):
        result = subprocess.run(["compare", "-metric", "AE", first, second, "null:"],
                                capture_output=True, text=True)
        if result.returncode > 1:
            raise Failure("compare failed: " + result.stderr)
        return int(float(result.stderr.split()[0]))

    def shows(self, window, *expected, timeout=3.0):
        """Waits until the window shows one of the expected pictures."""
        def matches():
            picture = self.screenshot(window)
            return any(self.differing_pixels(picture, one) == 0 for one in expected)
        try:
            return wait_for(matches, timeout, "the expected picture")
        except Failure:
            return False

    def colours(self, picture):
        histogram = self.output(["convert", picture, "-format", "%c", "histogram:info:-"])
        return {line.split("#")[1][:6] for line in histogram.splitlines() if "#" in line}


def read_json(path):
    with open(path) as file:
        return json.load(file)


def finish(process, timeout=5.0):
    try:
        return process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        raise Failure("the program did not end")


def test_no_display(session):
    """Without a display that answers, --window refuses instead of drawing into nothing."""
    silent = next(n for n in range(int(session.env["DISPLAY"][1:]) + 1, 1000)
                  if not os.path.exists("/tmp/.X11-unix/X%d" % n))
    for display in [None, ":%d" % silent]:  # unset; nobody listening
        env = {key: value for key, value in session.env.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
        if display:
            env["DISPLAY"] = display
        result = subprocess.run([session.program, "--window"], env=env, capture_output=True, text=True, timeout=10)
        check(result.returncode == 2 and "--headless" in result.stderr,
              "--window with DISPLAY=%s ends with status 2 and points to --headless" % display)


def test_display_goes_away(session):
    """A display that goes away mid-run ends the run with one line and status 1, outputs written."""
    xvfb, display = start_xvfb((800, 600))
    env = dict(session.env, DISPLAY=display)
    state, png = session.path("lost.json"), session.path("lost.png")
    program = subprocess.Popen([session.program, "--window", "--seed", "1", "--state", state, "--png", png], env=env,
                               stderr=subprocess.PIPE, text=True)
    try:
        window = wait_for(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^pointspin$"],
                                                 env=env, capture_output=True, text=True).stdout.split(),
                          10, "the window")[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env, check=True)
        subprocess.run(["xdotool", "key", "Return"], env=env, check=True)
        time.sleep(1.2)  # the intro takes the key at the end of its blink phase
        xvfb.terminate()
        xvfb.wait(5)
        status = finish(program)
        message = program.stderr.read()
    finally:
        for process in (program, xvfb):
            if process.poll() is None:
                process.kill()
    check(status == 1 and message == "pointspin: the display went away\n",
          "the display going away gives status 1 and one line (got %s, %r)" % (status, message))
    window_state = read_json(state)
    check(window_state["ended"] == "display" and window_state["passes"] > 0,
          "the state is written and says the display went away, after %d passes" % window_state["passes"])
    with open(png, "rb") as picture:
        check(picture.read(8) == b"\x89PNG\r\n\x1a\n", "the PNG is written")


def test_hangup_writes_the_state(session):
    """SIGHUP (the terminal that started it closed) ends with 129, the state written."""
    process, window, state = session.start()
    session.keys("Return")
    time.sleep(0.3)
    process.send_signal(signal.SIGHUP)
    check(finish(process) == 128 + signal.SIGHUP, "SIGHUP ends with status 129")
    check(read_json(state)["ended"] == "signal", "the state is written and says a signal ended the run")


def test_pictures_and_keys(session):
    """Full screen, the intro, the black picture, the keys, SPACE."""
    intro = [session.headless_picture(""), session.headless_picture("Idle")]  # prompt hidden, shown
    black = session.headless_picture("Enter F1 F2 o")
    process, window, state = session.start()
    check(session.size(window) == SCREEN, "the window covers the whole screen")
    check(session.shows(window, *intro), "the intro screen equals the headless one")
    session.keys("Return")
    wait_for(lambda: not session.shows(window, *intro, timeout=0), 3, "the intro to end")
    session.keys("F1", "F2", "o")
    check(session.shows(window, black), "F1, F2, 'o' leave the all-black picture of headless mode")
    session.keys("F3")
    check(wait_for(lambda: "00AAAA" in session.colours(session.screenshot(window)), 3, "cyan"),
          "F3 brings back the cyan projection")
    session.keys("period", "p")
    time.sleep(0.3)
    first = session.screenshot(window)
    time.sleep(0.4)
    check(session.differing_pixels(first, session.screenshot(window)) == 0, "'p' holds the picture still")
    session.keys("shift")
    check(wait_for(lambda: session.differing_pixels(first, session.screenshot(window)) > 0, 3, "motion"),
          "a lone Shift ends the pause")
    # Printable keys as the layout types them, the keypad's too, and the keys
    # without a character. F10 last: automatic generation would drop a key.
    typed = ["asterisk", "plus", "slash", "asterisk", "KP_Multiply", "KP_Add", "KP_Divide", "minus",
             "Right", "Right", "Left", "Up", "Up", "Down", "m", "m", "l", "F10"]
    script = "* + / * * + / - Right Right Left Up Up Down m m l F10"
    session.keys(*typed)
    time.sleep(0.5)
    started = time.monotonic()
    session.keys("space")
    status = finish(process)
    ended_after = time.monotonic() - started
    check(status == 0, "SPACE ends with status 0")
    check(ended_after < 0.5, "SPACE ends the program in %.3f s" % ended_after)
    window_state = read_json(state)
    # The poll that follows a pause takes a headless step of its own: Idle.
    expected = session.headless_state("Enter F1 F2 o F3 . p Shift Idle " + script + " Space")
    differences = ["%s %s, headless %s" % (field, json.dumps(window_state[field])[:60], json.dumps(expected[field])[:60])
                   for field in KEY_FIELDS if window_state[field] != expected[field]]
    check(not differences, "the typed keys leave the state a headless run of them leaves: " +
          ("; ".join(differences) or ", ".join(KEY_FIELDS)))
    check(window_state["ended"] == "space", "the state says the run ended with SPACE")


def test_paused_frame_and_signal(session):
    """A frame paused after '3' is a headless frame; SIGTERM ends with 143."""
    process, window, state = session.start()
    session.keys("Return")
    time.sleep(0.8)
    session.keys("3")
    time.sleep(0.3)
    session.keys("p")
    time.sleep(0.3)
    paused = session.screenshot(window)
    process.send_signal(signal.SIGTERM)
    check(finish(process) == 128 + signal.SIGTERM, "SIGTERM ends with status 143")
    window_state = read_json(state)
    check(window_state["ended"] == "signal", "the state says a signal ended the run")
    # The rotation angle of the paused frame points at the headless frame to
    # compare; the others are searched if it does not match.
    angle = int(window_state["rotationAngle"])
    candidates = sorted(range(1080), key=lambda k: min(abs(k - angle), 1080 - abs(k - angle)))
    for k in candidates:
        if session.differing_pixels(paused, session.headless_picture("Enter 3 Idle*%d" % k)) == 0:
            check(True, "the paused frame equals the headless frame of 'Enter 3 Idle*%d'" % k)
            return
    raise Failure("the paused frame equals no headless frame of 'Enter 3 Idle*k'")


def test_rate_and_cpu(session):
    """The default speed for ten seconds: passes per second and CPU share."""
    started = time.monotonic()
    process, window, state = session.start()
    session.keys("Return")
    time.sleep(RATE_RUN_SECONDS)
    session.keys("space")
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - started
    process.returncode = os.waitstatus_to_exitcode(status)
    check(process.returncode == 0, "the rate run ends with status 0")
    window_state = read_json(state)
    rate = window_state["passes"] / window_state["elapsedSeconds"]
    cpu = (usage.ru_utime + usage.ru_stime) / wall
    print("measured: %.2f passes/s over %.2f s (nominal %.2f, %+.2f %%); CPU %.2f %% of one core"
          % (rate, window_state["elapsedSeconds"], NOMINAL_PASSES_PER_SECOND,
             100 * (rate / NOMINAL_PASSES_PER_SECOND - 1), 100 * cpu))
    check(30 <= rate <= 50, "the object turns at 30 to 50 passes per second")
    check(abs(rate / NOMINAL_PASSES_PER_SECOND - 1) < 0.05, "the rate is near the nominal one")
    check(cpu < 0.05, "the program uses under 5 % of a core")


def gif_frames(path):
    """The number of images of a complete GIF; a Failure when gifsicle finds it broken."""
    info = subprocess.run(["gifsicle", "--info", path], capture_output=True, text=True)
    if info.returncode != 0 or info.stderr:
        raise Failure("gifsicle cannot read %s: %s" % (path, info.stderr.strip()))
    return info.stdout.count("+ image #")


def headless_frame_like(session, picture, angle, compare_bytes=False):
    """The 'Enter 3 Idle*k' script whose headless PNG equals `picture`, k searched from `angle` out."""
    candidates = sorted(range(1080), key=lambda k: min(abs(k - angle), 1080 - abs(k - angle)))
    for k in candidates[:40]:
        png = session.headless_picture("Enter 3 Idle*%d" % k)
        if compare_bytes:
            with open(png, "rb") as a, open(picture, "rb") as b:
                if a.read() == b.read():
                    return k
        elif session.differing_pixels(picture, png) == 0:
            return k
    return None


def test_recording_rate_cpu_and_sigterm(session):
    """--record for ten seconds at the default speed: the rate and CPU share, and a complete GIF after SIGTERM."""
    gif = session.path("record.gif")
    started = time.monotonic()
    process, window, state = session.start("--record", gif)
    session.keys("Return")
    time.sleep(RATE_RUN_SECONDS)
    process.send_signal(signal.SIGTERM)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - started
    process.returncode = os.waitstatus_to_exitcode(status)
    check(process.returncode == 128 + signal.SIGTERM, "SIGTERM ends the recording run with 143")
    window_state = read_json(state)
    rate = window_state["passes"] / window_state["elapsedSeconds"]
    cpu = (usage.ru_utime + usage.ru_stime) / wall
    frames = gif_frames(gif)
    print("measured while recording: %.3f passes/s over %.2f s (nominal %.3f, %+.2f %%); CPU %.2f %% of one core; "
          "%d frames, %d bytes" % (rate, window_state["elapsedSeconds"], NOMINAL_PASSES_PER_SECOND,
                                   100 * (rate / NOMINAL_PASSES_PER_SECOND - 1), 100 * cpu, frames,
                                   os.path.getsize(gif)))
    check(abs(rate / (1 / (50001 * 500e-9)) - 1) < RECORDING_RATE_TOLERANCE,
          "recording keeps the pass rate within 1 % of nominal")
    check(cpu < RECORDING_CPU_LIMIT, "recording keeps the program under 10 % of a core")
    # Ten seconds at 40 passes a second, and the intro.
    check(frames >= 0.9 * RATE_RUN_SECONDS * NOMINAL_PASSES_PER_SECOND,
          "the GIF is complete after SIGTERM, with a frame for each pass (%d)" % frames)


def test_screenshot_key_and_close(session):
    """F12 saves the paused picture as the headless PNG of that state, says so in the title and
    is not a key of the program; closing the window leaves a complete GIF ending on that picture."""
    shots = tempfile.mkdtemp(dir=session.work)
    gif = session.path("closed.gif")
    process, window, state = session.start("--windowed", "--record", gif, "--shots", shots)
    session.keys("Return")
    time.sleep(0.6)
    session.keys("3")
    time.sleep(0.4)
    session.keys("p")
    time.sleep(0.3)
    paused = session.screenshot(window)
    session.keys("F12")
    title = wait_for(lambda: (name := session.output(["xdotool", "getwindowname", window]).strip()) != "pointspin"
                     and name, 3, "the title's note")
    check(re.fullmatch(r"pointspin: saved %s/pointspin-\d{8}-\d{6}\.png" % re.escape(shots), title) is not None,
          "the title says where the screenshot went: %r" % title)
    wait_for(lambda: session.output(["xdotool", "getwindowname", window]).strip() == "pointspin", 4,
             "the title to come back")
    check(True, "the title is the program's name again two seconds later")
    check(session.differing_pixels(paused, session.screenshot(window)) == 0, "F12 does not end the pause")
    shot_files = os.listdir(shots)
    check(len(shot_files) == 1, "one screenshot saved, nothing else left: %s" % shot_files)
    session.keys("alt+F4")
    check(finish(process) == 0, "closing the window ends the recording run with status 0")
    window_state = read_json(state)
    check(window_state["ended"] == "closed" and window_state["keyPressed"] == "p",
          "the run ended closed with 'p' the last key: F12 never reached the program")
    shot = os.path.join(shots, shot_files[0])
    k = headless_frame_like(session, shot, int(window_state["rotationAngle"]), compare_bytes=True)
    check(k is not None, "the screenshot is byte for byte the headless PNG of 'Enter 3 Idle*%s'" % k)
    check(gif_frames(gif) > 10, "the GIF is complete after closing the window")
    last = session.path("gif-last.png")
    subprocess.run(["convert", gif, "-coalesce", "-delete", "0--2", last], check=True)
    check(session.differing_pixels(last, shot) == 0, "the GIF's last frame is the picture on show at the end")


def test_windowed_toggle_and_close(session):
    """--windowed, Alt+Enter both ways without a key, closing the window."""
    intro = [session.headless_picture(""), session.headless_picture("Idle")]
    process, window, state = session.start("--windowed")
    # The largest whole multiple that fits the screen with openbox's frame.
    left, right, top, bottom = session.frame(window)
    scale = max(1, min((SCREEN[0] - left - right) // PICTURE[0], (SCREEN[1] - top - bottom) // PICTURE[1]))
    windowed = (PICTURE[0] * scale, PICTURE[1] * scale)
    check(session.size(window) == windowed, "--windowed opens a %dx%d window" % windowed)
    check(session.shows(window, *intro), "the windowed intro equals the headless one")
    session.keys("alt+Return")
    wait_for(lambda: session.size(window) == SCREEN, 3, "full screen")
    check(session.shows(window, *intro), "Alt+Enter goes full screen and the intro stays")
    session.keys("alt+Return")
    wait_for(lambda: session.size(window) == windowed, 3, "the window again")
    time.sleep(1.1)  # two blink phases: a key typed by Alt+Enter would have ended the intro
    check(session.shows(window, *intro), "Alt+Enter comes back to the window and types no key")
    session.keys("alt+F4")
    status = finish(process)
    check(status == 0, "closing the window ends with status 0 (got %s)" % status)
    check(read_json(state)["ended"] == "closed", "the state says the window was closed")


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    missing = [tool for tool in TOOLS if not shutil.which(tool)]
    if missing:
        print("skipped: missing " + ", ".join(missing))
        return SKIPPED
    tests = [test_no_display, test_display_goes_away, test_hangup_writes_the_state, test_pictures_and_keys,
             test_paused_frame_and_signal, test_rate_and_cpu, test_recording_rate_cpu_and_sigterm,
             test_screenshot_key_and_close, test_windowed_toggle_and_close]
    chosen = sys.argv[2:]  # names of single tests, when debugging
    tests = [test for test in tests if not chosen or test.__name__ in chosen]
    failed = []
    with tempfile.TemporaryDirectory() as work, Session(os.path.abspath(sys.argv[1]), work) as session:
        for test in tests:
            print("==", test.__name__)
            try:
                test(session)
            except Failure as failure:
                print("FAILED:", failure)
                failed.append(test.__name__)
    print("failed: " + ", ".join(failed) if failed else "all passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
