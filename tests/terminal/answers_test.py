#!/usr/bin/env python3
"""pointspin --terminal on a pty whose other end plays the terminal: one
that answers nothing, one that answers as kitty, one as a sixel terminal,
one that answers late.

Checked on the bytes the program sends: it asks (kitty's graphics query,
then the device attributes; a sixel terminal also for its largest image);
the intro, which is text, comes at once; a silent terminal gets the picture
in cells within the answer time-out, and pixels once an answer comes, however
late; kitty gets images and, at the end, their deletion before the terminal
is given back; a sixel terminal gets sixel images; a key typed while the
terminal answers takes effect. Usage: answers_test.py PATH-TO-POINTSPIN
"""
import fcntl
import json
import os
import pty
import re
import select
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

from checks import check, report

PROGRAM = os.path.abspath(sys.argv[1])
ATTRIBUTES_QUERY = b"\x1b[c"
KITTY_QUERY = b"\x1b_Gi=7913,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
SIXEL_SIZE_QUERY = b"\x1b[?2;1;0S"
KITTY_ANSWER = b"\x1b_Gi=7913;OK\x1b\\\x1b[?62;c"
SIXEL_ANSWERS = [b"\x1b[?63;1;2;4;6;9;15;22c", b"\x1b[?2;0;1000;1000S\x1b[?63;1;2;4;6;9;15;22c"]
KITTY_IMAGE = b"\x1b_Ga=T,f=100"
KITTY_DELETE = b"\x1b_Ga=d,d=I,i=7913"
SIXEL_IMAGE = b"\x1bP0;1q"
RESTORE = b"\x1b[?1049l"
BRAILLE = re.compile("[\u2801-\u28ff]".encode())
INTRO_LIMIT = 0.15       # seconds from start to the intro on screen
# A key typed on the intro leaves it when its prompt first blinks (0.5 s
# after it shows); the picture follows at once, with or without an answer
# (the answer time-out, 0.2 s, has passed by then).
PICTURE_LIMIT = 0.5 + 0.15


class PlayedTerminal:
    """The program on a pty of `size` cells of 10x20 pixels; `answers` are
    sent, in turn, each time the program asks for the device attributes,
    after `delay` seconds."""

    def __init__(self, answers, delay=0.0, typed=b"a", cells=None, size=(100, 40)):
        self.answers, self.delay = list(answers), delay
        self.master, slave = pty.openpty()
        columns, rows = size
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 10 * columns, 20 * rows))
        self.dir = tempfile.mkdtemp(prefix="pointspin-answers-")
        self.state_path = os.path.join(self.dir, "state.json")
        # Typed before the program starts: on the intro when it shows.
        os.write(self.master, typed)
        environment = dict(os.environ, LANG="C.UTF-8", TERM="xterm-256color", COLORTERM="", NO_COLOR="")
        self.start = time.monotonic()
        self.process = subprocess.Popen([PROGRAM, "--terminal", "--seed", "7", "--state", self.state_path] +
                                        (["--cells", cells] if cells else []),
                                        stdin=slave, stdout=slave, stderr=slave, env=environment,
                                        start_new_session=True)
        os.close(slave)
        self.received = bytearray()
        self.arrivals = []  # (seconds since start, length received then)
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        asked = 0
        while True:
            if not select.select([self.master], [], [], 0.01)[0]:
                continue
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return
            with self.lock:
                self.received += data
                self.arrivals.append((time.monotonic() - self.start, len(self.received)))
                questions = self.received.count(ATTRIBUTES_QUERY)
            while asked < questions and self.answers:
                asked += 1
                answer = self.answers.pop(0)
                threading.Timer(self.delay, os.write, (self.master, answer)).start()

    def type(self, keys):
        os.write(self.master, keys)

    def bytes(self):
        with self.lock:
            return bytes(self.received)

    def first_time(self, pattern):
        """When the first match of `pattern` (bytes or a compiled pattern)
        had arrived, or None."""
        data = self.bytes()
        found = pattern.search(data) if hasattr(pattern, "search") else None
        end = found.end() if found else (data.find(pattern) + len(pattern) if data.find(pattern) >= 0 else -1)
        if end < 0:
            return None
        with self.lock:
            return next(seconds for seconds, length in self.arrivals if length >= end)

    def finish(self):
        self.type(b" ")
        status = self.process.wait(5)
        time.sleep(0.1)
        with open(self.state_path) as f:
            return status, json.load(f)


def silent_and_late():
    """Nothing answers: text at once, the picture in cells within the
    time-out; kitty's answer a second later brings images."""
    terminal = PlayedTerminal([KITTY_ANSWER], delay=1.0)
    time.sleep(0.8)
    sent = terminal.bytes()
    check(sent.find(KITTY_QUERY) >= 0 and sent.find(KITTY_QUERY) < sent.find(ATTRIBUTES_QUERY),
          "silent: the graphics query, then the device attributes")
    intro = terminal.first_time(b"Vorticlastrine")
    check(intro is not None and intro < INTRO_LIMIT, f"silent: the intro within {INTRO_LIMIT} s, at {intro}")
    picture = terminal.first_time(BRAILLE)
    check(picture is not None and picture < PICTURE_LIMIT,
          f"silent: the picture in braille within {PICTURE_LIMIT} s, at {picture}")
    check(KITTY_IMAGE not in sent and SIXEL_IMAGE not in sent, "silent: no image")
    time.sleep(0.5)
    image = terminal.first_time(KITTY_IMAGE)
    check(image is not None and image > 1.0, f"late: kitty's answer after a second brings images, at {image}")
    status, _ = terminal.finish()
    check(status == 0, f"late: SPACE ends with status 0, got {status}")


def kitty():
    """kitty answers at once; a key typed as it answers takes effect."""
    terminal = PlayedTerminal([KITTY_ANSWER], typed=b"ax")
    time.sleep(0.8)
    sent = terminal.bytes()
    check(not BRAILLE.search(sent), "kitty: no cells for the picture")
    image = terminal.first_time(KITTY_IMAGE)
    check(image is not None and image < PICTURE_LIMIT, f"kitty: an image within {PICTURE_LIMIT} s, at {image}")
    check(SIXEL_SIZE_QUERY not in sent, "kitty: not asked about sixel")
    status, state = terminal.finish()
    sent = terminal.bytes()
    check(status == 0 and state["points"]["x"][0] == 0.1, "kitty: SPACE ends, x moved the object")
    last_image, delete, restore = sent.rfind(KITTY_IMAGE), sent.rfind(KITTY_DELETE), sent.rfind(RESTORE)
    check(last_image < delete < restore, "kitty: the image deleted after the last one, before the restore")


def sixel():
    """A sixel terminal: asked for its largest image, then sixel images."""
    terminal = PlayedTerminal(SIXEL_ANSWERS)
    time.sleep(0.8)
    sent = terminal.bytes()
    check(sent.count(ATTRIBUTES_QUERY) == 2 and SIXEL_SIZE_QUERY in sent,
          "sixel: a second round for the largest image")
    check(SIXEL_IMAGE in sent and KITTY_IMAGE not in sent and not BRAILLE.search(sent), "sixel: sixel images only")
    check(b"\x1b[?8452h" in sent, "sixel: the cursor kept beside its images")
    status, _ = terminal.finish()
    check(status == 0, f"sixel: SPACE ends with status 0, got {status}")
    check(terminal.bytes().endswith(b"\x1b[?8452l" + terminal.bytes()[terminal.bytes().rfind(b"\x1b[?1006l"):]),
          "sixel: its mode given back before the terminal's")


def sixel_named():
    """--cells sixel: no question of kitty's, but the largest image is asked
    and kept to (xterm's 1000x1000 turn 2x into 1x), and only then drawn."""
    for answer, raster in ((SIXEL_ANSWERS[1], b'"1;1;640;480'), (SIXEL_ANSWERS[0], b'"1;1;1280;960')):
        terminal = PlayedTerminal([answer], cells="sixel", size=(200, 60))
        time.sleep(0.8)
        sent = terminal.bytes()
        check(KITTY_QUERY not in sent and SIXEL_SIZE_QUERY in sent and sent.count(ATTRIBUTES_QUERY) == 1,
              "--cells sixel: asked for the largest image only")
        images = [sent[at:at + 40] for at in range(len(sent)) if sent.startswith(SIXEL_IMAGE, at)]
        check(images and all(raster in image for image in images),
              f"--cells sixel: every image {raster.decode()[1:]} where the answer says so")
        status, _ = terminal.finish()
        check(status == 0, f"--cells sixel: SPACE ends with status 0, got {status}")


def main():
    for scenario in (silent_and_late, kitty, sixel, sixel_named):
        try:
            scenario()
        except Exception as error:  # one broken scenario must not hide the others
            check(False, f"{scenario.__name__}: {error!r}")
    return report()


if __name__ == "__main__":
    sys.exit(main())
