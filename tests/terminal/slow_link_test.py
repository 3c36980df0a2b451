#!/usr/bin/env python3
"""pointspin --terminal behind a slow link: a pty whose other end is read at
20 KB a second, as a terminal over a slow connection reads it.

The program must not wait for its output: the passes keep their rate (within
5 % of nominal), a key takes effect and SIGTERM ends the run within 100 ms
however much output waits, and what does arrive is whole frames, with the
terminal given back at the end. Usage: slow_link_test.py PATH-TO-POINTSPIN
"""
import fcntl
import os
import pty
import re
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

from checks import check, read_state, report, wait_for

PROGRAM = os.path.abspath(sys.argv[1])
BYTES_PER_SECOND = 20_000
READ_STEP = 0.02  # seconds between reads
NOMINAL_PASSES_PER_SECOND = 1 / (50001 * 500e-9)
TURNING_SECONDS = 6
LATENCY_LIMIT = 0.1
BRAILLE = re.compile("[\u2801-\u28ff]")


class SlowTerminal:
    """The program on a pty of 100x40 cells whose reader takes at most
    BYTES_PER_SECOND."""

    def __init__(self):
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 100, 0, 0))
        self.dir = tempfile.mkdtemp(prefix="pointspin-slow-")
        self.state_path = os.path.join(self.dir, "state.json")
        environment = dict(os.environ, LANG="C.UTF-8", TERM="xterm-256color", COLORTERM="", NO_COLOR="")
        self.process = subprocess.Popen(
            [PROGRAM, "--terminal", "--seed", "7", "--state", self.state_path],
            stdin=slave, stdout=slave, stderr=slave, env=environment, start_new_session=True)
        os.close(slave)
        self.received = bytearray()
        self.lock = threading.Lock()
        self.reading = True
        self.reader = threading.Thread(target=self.read_slowly, daemon=True)
        self.reader.start()

    def read_slowly(self):
        start = time.monotonic()
        while self.reading:
            allowed = int((time.monotonic() - start) * BYTES_PER_SECOND) - len(self.received)
            if allowed > 0 and select.select([self.master], [], [], 0)[0]:
                try:
                    data = os.read(self.master, allowed)
                except OSError:
                    return  # the program has gone and closed the pty
                with self.lock:
                    self.received += data
            time.sleep(READ_STEP)

    def text(self):
        with self.lock:
            return self.received.decode("utf-8", "replace")

    def type(self, data):
        os.write(self.master, data)

    def exit_time(self, act):
        """Seconds from act() to the end of the program."""
        watchdog = threading.Timer(5, self.process.kill)
        watchdog.start()
        start = time.monotonic()
        act()
        self.process.wait()  # a blocking wait: it returns the moment the program ends
        seconds = time.monotonic() - start
        watchdog.cancel()
        return seconds

    def drain(self):
        """Everything that was sent, read at full speed once the program ended."""
        self.reading = False
        self.reader.join()
        while True:
            try:
                ready = select.select([self.master], [], [], 0.2)[0]
                data = os.read(self.master, 65536) if ready else b""
            except OSError:
                data = b""
            if not data:
                break
            self.received += data
        os.close(self.master)
        return bytes(self.received)

    def state(self):
        return read_state(self.state_path)


def start_turning(terminal, name):
    check(wait_for(lambda: "Vorticlastrine" in terminal.text()), f"{name}: the intro shows")
    terminal.type(b"a")
    check(wait_for(lambda: BRAILLE.search(terminal.text())), f"{name}: the object shows")
    time.sleep(TURNING_SECONDS)
    check(terminal.process.poll() is None, f"{name}: still running")
    backlog = len(terminal.received)
    return backlog


def check_stream(data, name):
    """Frames open and close in turn up to the end, where what the terminal
    had not read may have been dropped: then CAN ends the sequence it was in,
    and synchronized output is ended before the restore."""
    restore = b"\x1b[?1006l\x1b[?1000l\x1b[?2004l\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l"
    check(data.endswith(restore), f"{name}: the terminal is given back at the end")
    body = data[:-len(restore)]
    dropped = body.endswith(b"\x18\x1b[?2026l")
    if dropped:
        body = body[:-len(b"\x18\x1b[?2026l")]
    opened = 0
    for match in re.finditer(rb"\x1b\[\?2026([hl])", body):
        opened += 1 if match.group(1) == b"h" else -1
        if opened not in (0, 1):
            break
    print(f"{name}: {'the unread rest was dropped' if dropped else 'nothing was dropped'} at the end")
    check(opened in ((0, 1) if dropped else (0,)),
          f"{name}: frames arrived whole{' up to the dropped rest' if dropped else ''}, "
          "synchronized output closed only inside each")


def key_run():
    terminal = SlowTerminal()
    start_turning(terminal, "slow link")
    seconds = terminal.exit_time(lambda: terminal.type(b" "))
    check(seconds < LATENCY_LIMIT, f"slow link: SPACE ends the run in {seconds * 1000:.0f} ms (within 100 ms)")
    check(terminal.process.returncode == 0, f"slow link: status 0, got {terminal.process.returncode}")
    state = terminal.state()
    rate = state["passes"] / state["elapsedSeconds"]
    check(abs(rate / NOMINAL_PASSES_PER_SECOND - 1) < 0.05,
          f"slow link: {rate:.2f} passes a second, nominal {NOMINAL_PASSES_PER_SECOND:.2f} (within 5 %)")
    data = terminal.drain()
    print(f"slow link: {len(data)} bytes sent, {data.count(b'[?2026h')} frames")
    check_stream(data, "slow link")


def signal_run():
    terminal = SlowTerminal()
    start_turning(terminal, "SIGTERM")
    seconds = terminal.exit_time(lambda: terminal.process.send_signal(signal.SIGTERM))
    check(seconds < LATENCY_LIMIT, f"SIGTERM: the run ends in {seconds * 1000:.0f} ms (within 100 ms)")
    check(terminal.process.returncode == 143, f"SIGTERM: status 143, got {terminal.process.returncode}")
    check(terminal.state()["ended"] == "signal", "SIGTERM: the state file records the signal")
    check_stream(terminal.drain(), "SIGTERM")


def main():
    key_run()
    signal_run()
    return report()


if __name__ == "__main__":
    sys.exit(main())
