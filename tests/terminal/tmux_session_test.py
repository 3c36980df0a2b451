#!/usr/bin/env python3
"""pointspin --terminal in tmux panes, driven the way a user would drive it.

Checks what the pane shows (text, colours, braille or fallback cells), what
the keys do (through --state, written at the end, and through the screen),
what must not act as keys (pastes, mouse reports, Alt chords), how the run
ends (SPACE, SIGTERM, Ctrl+C, other signals), Ctrl+Z and fg from a shell,
the bytes the program sends (frames at most 60 a second, synchronized output
closed only inside a frame), and that the terminal comes back exactly as it
was. Usage: tmux_session_test.py PATH-TO-POINTSPIN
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

from checks import check, exit_status, read_state, report, wait_for

PROGRAM = os.path.abspath(sys.argv[1])
SOCKET = f"pointspin-test-{os.getpid()}"
SEED = "7"
BRAILLE = re.compile("[\u2801-\u28ff]")

# The intro screen: row, the line as printed from column 1, and its SGR
# colour (36 cyan, 96 light cyan, 92 light green, 37 light grey).
INTRO_LINES = [
    (1, "  Rotation in xy-plane around z-axis, of point objects = sets of points x,y,z", 36),
    (2, "                           Vorticlastrine", 96),
    (4, "        show/hide-toggle controls:", 92),
    (5, "           -> F1 = polyline of object points x,y,z", 37),
    (6, "           -> F2 = radii 0,0,0-x,y,z", 37),
    (7, "           -> F3 = polyline projection x,y,0", 37),
    (8, "           -> F4 = radii projection 0,0,0-x,y,0", 37),
    (9, "           -> F5 = z-lines x,y,z-x,y,0", 37),
    (10, "           -> 'o' = origin and axes", 37),
    (11, "        increase & decrease controls:", 92),
    (12, "           -> arrows Rt & Lt = rotation step", 37),
    (13, "           -> arrows Up & Dn = number of object points x,y,z", 37),
    (14, "           -> 'l' 'm' = play speed (fine-tune for stable picture)", 37),
    (15, "           -> '+' '-' = angle of vision toward xy-plane", 37),
    (16, "           -> '*' '/' = picture size", 37),
    (17, "           -> 'x' 'w' = move object along x-axis", 37),
    (18, "           -> 'y' 't' = move object along y-axis", 37),
    (19, "           ->   '.'   = inverse rotation (switch)", 37),
    (20, "        object generation controls:", 92),
    (21, "           -> '1' thru '4' = preset objects", 37),
    (22, "           -> F9  = new random object", 37),
    (23, "           -> F10 = toggle automatic object generation (on/off)", 37),
    (24, "        interrupt controls:", 92),
    (25, "           -> 'p'    = PAUSE", 37),
    (26, "           -> ESCAPE = This Help-Intro Screen", 37),
    (27, "           -> SPACE  = END", 37),
]
CREDITS_COLOUR = 93  # yellow, from column 49 of row 2
PROMPT = "(push a key)"
PROMPT_COLUMN = 9
PROMPT_COLOUR = 92


def tmux(*args):
    return subprocess.run(["tmux", "-L", SOCKET, "-f", "/dev/null", *args],
                          check=True, capture_output=True, text=True).stdout


def parse_screen(text):
    """The pane's rows as lists of (character, foreground SGR code or None)."""
    rows = []
    for line in text.split("\n"):
        cells, colour, i = [], None, 0
        while i < len(line):
            match = re.match(r"\x1b\[([0-9;:]*)m", line[i:])
            if match:
                codes = [int(c) if c else 0 for c in re.split("[;:]", match.group(1))]
                k = 0
                while k < len(codes):
                    code = codes[k]
                    if code in (0, 39):
                        colour = None
                    elif 30 <= code <= 37 or 90 <= code <= 97:
                        colour = code
                    elif code in (38, 48):
                        if codes[k + 1:k + 2] == [5]:
                            if code == 38:
                                colour = ("256", codes[k + 2])
                            k += 2
                        elif codes[k + 1:k + 2] == [2]:
                            if code == 38:
                                colour = ("rgb", *codes[k + 2:k + 5])
                            k += 4
                    k += 1
                i += match.end()
                continue
            cells.append((line[i], colour))
            i += 1
        rows.append(cells)
    return rows


# What the program runs with unless a run says otherwise: a UTF-8 locale, a
# 16-colour terminal.
BASE_ENVIRONMENT = {"LANG": "C.UTF-8", "LC_ALL": "", "LC_CTYPE": "", "TERM": "screen", "COLORTERM": "",
                    "NO_COLOR": ""}


def program_command(state_path, options=()):
    return " ".join([PROGRAM, "--terminal", "--seed", SEED, "--state", state_path, *options])


class Run:
    """One run of the program in its own tmux session."""

    def __init__(self, name, width, height, colorterm="", environment=None, options=(), record=False):
        self.name = name
        self.dir = tempfile.mkdtemp(prefix=f"pointspin-{name}-")
        self.width, self.height = width, height
        self.state_path = os.path.join(self.dir, "state.json")
        self.output_path = os.path.join(self.dir, "output")
        settings = dict(BASE_ENVIRONMENT, COLORTERM=colorterm, **(environment or {}))
        wrapper = os.path.join(self.dir, "run.sh")
        with open(wrapper, "w") as f:
            f.write("#!/bin/bash\n"
                    f"cd {self.dir}\n" +
                    "".join(f"export {key}='{value}'\n" for key, value in settings.items()) +
                    # Wait until the pane's output is recorded from the first byte.
                    ("while [ ! -e recording ]; do sleep 0.02; done\n" if record else "") +
                    "stty -a > stty-before\n"
                    f"{program_command(self.state_path, options)}\n"
                    "echo $? > status\n"
                    "stty -a > stty-after\n"
                    "exec sleep 600\n")
        os.chmod(wrapper, 0o755)
        tmux("new-session", "-d", "-s", name, "-x", str(width), "-y", str(height), wrapper)
        self.target = f"{name}:0.0"
        if record:
            tmux("pipe-pane", "-o", "-t", self.target, f"cat > {self.output_path}")
            wait_for(lambda: os.path.exists(self.output_path))
            open(os.path.join(self.dir, "recording"), "w").close()

    def output(self):
        """Every byte the program has sent, when the run records them."""
        with open(self.output_path, "rb") as f:
            return f.read()

    def capture(self):
        return tmux("capture-pane", "-p", "-e", "-t", self.target)

    def plain(self):
        return tmux("capture-pane", "-p", "-t", self.target)

    def keys(self, *names, pause=0.06):
        for name in names:
            tmux("send-keys", "-t", self.target, name)
            time.sleep(pause)

    def program_pid(self):
        shell = tmux("display", "-p", "-t", self.target, "#{pane_pid}").strip()
        children = subprocess.run(["pgrep", "-P", shell], capture_output=True, text=True).stdout.split()
        return int(children[0]) if children else None

    def status(self, timeout=5.0):
        return exit_status(self.dir, timeout)

    def state(self):
        return read_state(self.state_path)

    def check_restored(self, resized=False):
        flags = tmux("display", "-p", "-t", self.target, "#{alternate_on} #{cursor_flag}").strip()
        check(flags == "0 1", f"{self.name}: alternate screen left and cursor shown, got '{flags}'")
        with open(os.path.join(self.dir, "stty-before")) as before, \
                open(os.path.join(self.dir, "stty-after")) as after:
            modes = [before.read(), after.read()]
        if resized:  # the window size is part of what stty shows
            modes = [re.sub(r"rows \d+; columns \d+;", "", m) for m in modes]
        check(modes[0] == modes[1], f"{self.name}: stty -a the same before and after")

    def shows_picture(self):
        return BRAILLE.search(self.plain())

    def running(self):
        return not os.path.exists(os.path.join(self.dir, "status"))

    def send_bytes(self, data):
        tmux("send-keys", "-t", self.target, "-H", *[f"{b:02x}" for b in data])
        time.sleep(0.06)


def check_intro(run):
    top, left = (run.height - 30) // 2, (run.width - 80) // 2
    rows = wait_for(lambda: (r := parse_screen(run.capture())) and
                    "Vorticlastrine" in "".join(c for c, _ in r[top + 1]) and r)
    for row, line, colour in INTRO_LINES:
        cells = rows[top + row - 1]
        text = "".join(c for c, _ in cells[left:left + len(line)])
        check(text.rstrip() == line.rstrip() if row != 2 else text.endswith(line.strip()),
              f"intro row {row}: '{line.strip()}' at its column, got '{text.strip()}'")
        colours = {cells[left + i][1] for i, c in enumerate(line) if c != " " and left + i < len(cells)}
        check(colours == {colour}, f"intro row {row}: colour {colour}, got {colours}")
    credits = {colour for c, colour in rows[top + 1][left + 48:left + 80] if c != " "}
    check(credits == {CREDITS_COLOUR}, f"intro credits in yellow, got {credits}")
    check(all(c == " " for c, _ in rows[top + 2][left:left + 80]), "intro row 3 empty")

    # The prompt blinks: hidden and light green in turn, half a second each.
    seen = set()
    end = time.monotonic() + 1.6
    while time.monotonic() < end:
        cells = parse_screen(run.capture())[top + 1][left + PROMPT_COLUMN - 1:left + PROMPT_COLUMN - 1 + len(PROMPT)]
        text = "".join(c for c, _ in cells)
        seen.add("shown" if text == PROMPT and {c for _, c in cells} == {PROMPT_COLOUR} else
                 "hidden" if text.strip() == "" else text)
        time.sleep(0.08)
    check(seen == {"shown", "hidden"}, f"prompt blinks in light green, saw {seen}")


def main_run():
    run = Run("main", 200, 70)
    check_intro(run)
    run.keys("a")
    check(wait_for(run.shows_picture), "a key leaves the intro and shows the object")
    # Preset 2, then F10 twice (automatic generation on and off again, each
    # time selecting object 0) before the angle can come near a generation.
    run.keys("2", "F10", "F10")
    run.keys("F1", "F2", "F3", "F4", "F5", "o", "Right", "Right", "Left", "Up", "Up", "Down",
             "*", "*", "/", "+", "+", "-", ".", "m")
    # 'p' pauses: the picture stands still until a key comes.
    run.keys("p", pause=0.3)
    still = run.plain()
    time.sleep(0.4)
    check(run.plain() == still, "the picture stands still during the pause")
    run.keys("z", pause=0.4)
    check(run.plain() != still, "a key ends the pause and the object turns again")
    # ESC shows the help again; a key leaves it, SPACE ends the program.
    run.keys("Escape", pause=0.1)
    check(wait_for(lambda: "Vorticlastrine" in run.plain() and not run.shows_picture()), "ESC shows the help again")
    run.keys("b")
    check(wait_for(run.shows_picture), "a key leaves the help")
    run.keys("Space")
    check(run.status() == 0, "SPACE ends with status 0")
    run.check_restored()
    state = run.state()
    expected = {
        "polylineToggle": 1, "radiiToggle": 1, "projectionToggle": 0, "projectionRadiiToggle": 1,
        "zLinesToggle": 0, "axesToggle": 1, "rotationStep": 2, "pointCount": 7, "visionAngle": 35,
        "rotationDirection": -1, "autoGenerate": 0, "objectSelector": 0, "delayCount": 55000,
        "ended": "space",
    }
    for field, value in expected.items():
        check(state.get(field) == value, f"state {field} is {value}, got {state.get(field)}")
    check(abs(state["pictureSize"] - 110) < 1e-3, f"pictureSize about 110, got {state['pictureSize']}")


def signal_run(name, end):
    run = Run(name, 120, 40)
    wait_for(lambda: "Vorticlastrine" in run.plain())
    run.keys("a")
    check(wait_for(run.shows_picture), f"{name}: the object shows")
    status = end(run)
    check(run.status() == status, f"{name}: exit status {status}")
    run.check_restored()
    check(run.state().get("ended") == "signal", f"{name}: the state file records the signal")


def terminate(run):
    os.kill(run.program_pid(), 15)
    return 143


def hang_up(run):
    os.kill(run.program_pid(), 1)
    return 129


def interrupt(run):
    run.keys("C-c")
    return 130


def small_run():
    run = Run("small", 80, 24, colorterm="truecolor")
    text = wait_for(lambda: (t := run.plain()) and "Vorticlastrine" in t and t)
    for words in ("-> F10 = toggle automatic object generation", "-> SPACE  = END", "-> ESCAPE"):
        check(words in text, f"80x24: the intro shows '{words}'")
    check(re.search(r"\x1b\[[0-9;]*38;2;255;255;85", run.capture()),
          "80x24 with COLORTERM=truecolor: exact VGA yellow")
    run.keys("a")
    check(wait_for(run.shows_picture), "80x24: the object shows")
    lines = [line for line in run.plain().split("\n") if BRAILLE.search(line)]
    widest = max(len(line.rstrip()) for line in lines)
    check(widest <= 72, f"80x24: the 4:3 picture keeps to its centred 64 columns, reached {widest}")
    run.keys(".", "F1", "Right", "Escape", pause=0.15)
    check(wait_for(lambda: "SPACE  = END" in run.plain()), "80x24: ESC shows the help")
    run.keys("b", "Space")
    check(run.status() == 0, "80x24: SPACE ends with status 0")
    run.check_restored()
    state = run.state()
    for field, value in {"rotationDirection": -1, "polylineToggle": 1, "rotationStep": 2}.items():
        check(state.get(field) == value, f"80x24: state {field} is {value}, got {state.get(field)}")


NOMINAL_PASSES_PER_SECOND = 1 / (50001 * 500e-9)


def rate_run():
    """A long stay on the intro does not count: passes / elapsedSeconds is the
    rate of the turning object, as in the window."""
    run = Run("rate", 100, 40)
    wait_for(lambda: "Vorticlastrine" in run.plain())
    time.sleep(4)
    run.keys("a")
    check(wait_for(run.shows_picture), "rate: the object shows")
    time.sleep(5)
    run.keys("Space")
    check(run.status() == 0, "rate: SPACE ends with status 0")
    state = run.state()
    rate = state["passes"] / state["elapsedSeconds"]
    check(abs(rate / NOMINAL_PASSES_PER_SECOND - 1) < 0.02,
          f"rate: {rate:.2f} passes a second over {state['elapsedSeconds']:.2f} s, nominal "
          f"{NOMINAL_PASSES_PER_SECOND:.2f} (within 2 %)")


def tiny_run():
    """Too small to show anything: a message until it is resized, keys still taken."""
    run = Run("tiny", 12, 4)
    check(wait_for(lambda: "enlarge" in run.plain()), "12x4: asks for a larger terminal")
    run.keys("a")
    time.sleep(0.6)
    run.keys("x")
    time.sleep(0.3)
    tmux("resize-window", "-t", run.name, "-x", "100", "-y", "40")
    check(wait_for(run.shows_picture), "12x4 resized to 100x40: the object shows")
    run.keys("Space")
    check(run.status() == 0, "12x4: SPACE ends with status 0")
    run.check_restored(resized=True)
    check(run.state()["points"]["x"][0] == 0.1, "12x4: the key typed while too small was taken")


def headless_png(keys, path):
    subprocess.run([PROGRAM, "--headless", "--seed", SEED, "--keys", keys, "--png", path], check=True)
    with open(path, "rb") as f:
        return f.read()


def screenshot_and_recording_run():
    """F12 saves the paused picture as the headless PNG of that state without
    touching the pane; --record leaves a complete GIF after SIGTERM."""
    shots = tempfile.mkdtemp(prefix="pointspin-shots-")
    run = Run("shots", 120, 40, options=("--shots", shots, "--record", "recording.gif"))
    wait_for(lambda: "Vorticlastrine" in run.plain())
    run.keys("a")
    check(wait_for(run.shows_picture), "shots: the object shows")
    run.keys("3", pause=0.4)
    run.keys("p", pause=0.4)
    before = run.capture()
    run.keys("F12", pause=0.5)
    saved = wait_for(lambda: os.listdir(shots))
    check(len(saved or []) == 1 and re.fullmatch(r"pointspin-\d{8}-\d{6}\.png", saved[0]),
          f"shots: F12 saves one pointspin-YYYYMMDD-HHMMSS.png, got {saved}")
    check(run.capture() == before, "shots: F12 leaves the pane exactly as it was")
    time.sleep(0.6)
    check(run.capture() == before, "shots: F12 does not end the pause")
    os.kill(run.program_pid(), 15)
    check(run.status() == 143, "shots: SIGTERM ends with 143")
    run.check_restored()
    state = run.state()
    check(state["keyPressed"] == "p", "shots: F12 never reached the program")
    if saved:
        with open(os.path.join(shots, saved[0]), "rb") as f:
            shot = f.read()
        angle = int(state["rotationAngle"])
        expected = headless_png(f"Enter 3 Idle*{angle}", os.path.join(shots, "headless.png"))
        check(shot == expected, f"shots: the PNG is byte for byte the headless one of 'Enter 3 Idle*{angle}'")
    gif = os.path.join(run.dir, "recording.gif")
    if shutil.which("gifsicle"):
        info = subprocess.run(["gifsicle", "--info", gif], capture_output=True, text=True)
        frames = info.stdout.count("+ image #")
        check(info.returncode == 0 and not info.stderr and frames > 10,
              f"shots: the recording is a complete GIF after SIGTERM ({frames} frames) {info.stderr.strip()}")
    else:
        check(os.path.getsize(gif) > 0, "shots: the recording is there after SIGTERM")
    check(sorted(os.listdir(run.dir)) == ["recording.gif", "run.sh", "state.json", "status", "stty-after",
                                         "stty-before"], f"shots: no temporary file left: {os.listdir(run.dir)}")


def input_run():
    """What is not a key does nothing: a paste of 'xx y' (whose SPACE would
    end the program), mouse wheel reports in SGR and X10 form, Alt chords."""
    run = Run("input", 100, 40)
    wait_for(lambda: "Vorticlastrine" in run.plain())
    run.keys("a")
    check(wait_for(run.shows_picture), "input: the object shows")
    tmux("set-buffer", "-b", "typed", "xx y")
    tmux("paste-buffer", "-p", "-b", "typed", "-t", run.target)
    time.sleep(0.3)
    check(run.running(), "input: a pasted SPACE does not end the program")
    run.send_bytes(b"\x1b[<64;10;10M\x1b[<65;10;10M")  # wheel up and down, SGR
    run.send_bytes(b"\x1b[M`**\x1b[Ma**")              # the same, X10
    run.send_bytes(b"\x1b[<0;10;10M\x1b[<0;10;10m")    # a click
    run.keys("M-x", "M-y", "M-Space", "M-Enter")
    time.sleep(0.3)
    check(run.running(), "input: Alt+Space does not end the program")
    run.keys("Space")
    check(run.status() == 0, "input: SPACE ends with status 0")
    run.check_restored()
    state = run.state()
    check(state["points"]["x"][0] == 0 and state["points"]["y"][0] == 0,
          f"input: nothing moved the object, anchor at {state['points']['x'][0]}, {state['points']['y'][0]}")
    check(state["pointCount"] == 6 and state["rotationStep"] == 1,
          f"input: points {state['pointCount']} and step {state['rotationStep']} unchanged")


def locale_run():
    """LANG=C: no UTF-8 at all, the picture in ASCII cells; and the intro
    sleeps between its blinks."""
    run = Run("locale", 80, 24, environment={"LANG": "C"})
    wait_for(lambda: "Vorticlastrine" in run.plain())
    pid = run.program_pid()

    def switches():
        with open(f"/proc/{pid}/status") as f:
            fields = dict(line.split(":", 1) for line in f)
        return int(fields["voluntary_ctxt_switches"]) + int(fields["nonvoluntary_ctxt_switches"])

    before = switches()
    time.sleep(3)
    per_second = (switches() - before) / 3
    check(per_second <= 10, f"locale: the intro wakes the program {per_second:.1f} times a second (at most 10)")
    run.keys("a")
    ascii_picture = lambda: sum(run.plain().count(c) for c in ".:'") > 50 and run.plain()
    text = wait_for(ascii_picture)
    check(text, "locale: the object shows in ASCII cells")
    check(text and all(ord(c) < 0x80 for c in text), "locale: nothing but ASCII on the screen")
    run.keys("Space")
    check(run.status() == 0, "locale: SPACE ends with status 0")
    run.check_restored()


def short_run():
    """80x16: the help cannot fit; rows go from its middle, never the way out."""
    run = Run("short", 80, 16)
    text = wait_for(lambda: (t := run.plain()) and "Vorticlastrine" in t and t)
    for words in ("-> SPACE  = END", "-> ESCAPE = This Help-Intro Screen", "-> 'p'    = PAUSE", "Rotation",
                  "... enlarge the terminal for more ..."):
        check(words in text, f"80x16: the intro shows '{words}'")
    run.keys("a", "Space")
    check(run.status() == 0, "80x16: SPACE ends with status 0")


def refused_run():
    run = Run("dumb", 80, 24, environment={"TERM": "dumb"})
    check(run.status() == 2, "TERM=dumb: status 2")
    lines = [line for line in run.plain().split("\n") if line.strip()]
    check(len(lines) == 1 and "TERM=dumb" in lines[0], f"TERM=dumb: one line says why, got {lines}")
    run.check_restored()


def colour_runs():
    """NO_COLOR: not one colour escape; 256 colours: brown is a brown."""
    run = Run("nocolour", 100, 40, environment={"NO_COLOR": "1", "TERM": "xterm-256color"})
    wait_for(lambda: "Vorticlastrine" in run.plain())
    run.keys("a", "F5")
    check(wait_for(run.shows_picture), "NO_COLOR: the object shows")
    colours = {colour for row in parse_screen(run.capture()) for c, colour in row if c != " "}
    check(colours == {None}, f"NO_COLOR: the default colour only, got {colours}")
    run.keys("Space")
    check(run.status() == 0, "NO_COLOR: SPACE ends with status 0")

    run = Run("indexed", 100, 40, environment={"TERM": "xterm-256color"})
    wait_for(lambda: "Vorticlastrine" in run.plain())
    run.keys("a", "F5")  # the z-lines are brown
    shown = lambda: {colour for row in parse_screen(run.capture()) for c, colour in row if c != " "}
    colours = wait_for(lambda: ("256", 130) in shown() and shown()) or shown()
    check(("256", 130) in colours, f"256 colours: the z-lines in brown (#af5f00, 130), got {sorted(map(str, colours))}")
    run.keys("Space")
    check(run.status() == 0, "256 colours: SPACE ends with status 0")


def restoring_signal_run(name, number):
    """A signal the program does not handle still gives the terminal back,
    then ends the program as it would have."""
    run = Run(name, 100, 40)
    wait_for(lambda: "Vorticlastrine" in run.plain())
    run.keys("a")
    check(wait_for(run.shows_picture), f"{name}: the object shows")
    os.kill(run.program_pid(), number)
    check(run.status() == 128 + number, f"{name}: ended by the signal, status {128 + number}")
    run.check_restored()


def shell_run():
    """Ctrl+Z from a shell: the shell gets the terminal back as it was and is
    usable; fg repaints the picture; the same after kill -TSTP."""
    name = "shell"
    work = tempfile.mkdtemp(prefix="pointspin-shell-")
    state = os.path.join(work, "state.json")
    environment = " ".join(f"{k}='{v}'" for k, v in BASE_ENVIRONMENT.items())
    tmux("new-session", "-d", "-s", name, "-x", "100", "-y", "40",
         f"cd {work} && env -i PATH=/usr/bin:/bin {environment} PS1='shell$ ' bash --norc -i")
    target = f"{name}:0.0"
    plain = lambda: tmux("capture-pane", "-p", "-t", target)
    flags = lambda: tmux("display", "-p", "-t", target, "#{alternate_on} #{cursor_flag}").strip()

    def type_line(text):
        tmux("send-keys", "-t", target, "-l", text)
        tmux("send-keys", "-t", target, "Enter")

    wait_for(lambda: "shell$" in plain())
    type_line("stty -a > before")
    type_line(program_command(state))
    wait_for(lambda: "Vorticlastrine" in plain())
    tmux("send-keys", "-t", target, "a")
    check(wait_for(lambda: BRAILLE.search(plain())), "shell: the object shows")
    pid = int(subprocess.run(["pgrep", "-f", "--", f"--state {state}"], capture_output=True, text=True).stdout.split()[0])
    for way, stop in (("Ctrl+Z", lambda: tmux("send-keys", "-t", target, "C-z")),
                      ("kill -TSTP", lambda: os.kill(pid, signal.SIGTSTP))):
        stop()
        check(wait_for(lambda: "Stopped" in plain() and flags() == "0 1"),
              f"shell: {way} gives the main screen and the cursor back, got '{flags()}'")
        type_line("stty -a > after; echo usable > usable; clear")
        check(wait_for(lambda: os.path.exists(os.path.join(work, "usable"))), f"shell: usable after {way}")
        check(open(os.path.join(work, "before")).read() == open(os.path.join(work, "after")).read(),
              f"shell: stty -a after {way} as before the program")
        os.remove(os.path.join(work, "usable"))
        type_line("fg")
        check(wait_for(lambda: BRAILLE.search(plain()) and flags() == "1 0"),
              f"shell: fg after {way} repaints the picture on the alternate screen")
    tmux("send-keys", "-t", target, "x")
    tmux("send-keys", "-t", target, "Space")
    wait_for(lambda: flags() == "0 1")
    type_line("echo $? > status")
    wait_for(lambda: os.path.exists(os.path.join(work, "status")))
    status = open(os.path.join(work, "status")).read().strip()
    check(status == "0", f"shell: SPACE ends with status 0 after fg, got {status}: {plain()}")
    with open(state) as f:
        check(json.load(f)["points"]["x"][0] == 0.1, "shell: keys work after fg")


def fast_run():
    """At delay 0 the passes run as fast as they can, but at most 60 frames a
    second reach the terminal; synchronized output ends only inside a frame,
    the restore included."""
    run = Run("fast", 100, 40, record=True)
    wait_for(lambda: "Vorticlastrine" in run.plain())
    run.keys("a")
    check(wait_for(run.shows_picture), "fast: the object shows")
    run.keys(*["l"] * 10)
    time.sleep(0.5)
    start_bytes, start = len(run.output()), time.monotonic()
    start_frames = run.output().count(b"\x1b[?2026h")
    time.sleep(3)
    data = run.output()
    seconds = time.monotonic() - start
    frames = (data.count(b"\x1b[?2026h") - start_frames) / seconds
    print(f"fast: {frames:.1f} frames and {(len(data) - start_bytes) / seconds / 1000:.1f} KB a second at delay 0")
    check(30 <= frames <= 63, f"fast: {frames:.1f} frames a second at delay 0 (at most 60)")
    run.keys("Space")
    check(run.status() == 0, "fast: SPACE ends with status 0")
    state = run.state()
    check(state["delayCount"] == 0 and state["passes"] / state["elapsedSeconds"] > 200,
          f"fast: the passes run at their own pace, {state['passes'] / state['elapsedSeconds']:.0f} a second")
    time.sleep(0.3)
    data = run.output()
    opened = 0
    for match in re.finditer(rb"\x1b\[\?2026([hl])", data):
        if match.group(1) == b"h":
            check(opened == 0, "fast: a frame opens only after the last one closed")
            opened = 1
        else:
            check(opened == 1, f"fast: synchronized output ended outside a frame at byte {match.start()}")
            opened = 0
    check(opened == 0 and data.endswith(b"\x1b[?1049l"), "fast: every frame closed, the restore last")
    check(b"\x1b[?2004h" in data and b"\x1b[?1000h\x1b[?1006h" in data,
          "fast: bracketed paste and SGR mouse reports asked for")
    check(data.rstrip(b"\x1b[?1049l").endswith(b"\x1b[?2004l\x1b[0m\x1b[?7h\x1b[?25h") and
          b"\x1b[?1006l\x1b[?1000l" in data[-60:], "fast: and switched off at the end")


def main():
    if not shutil.which("tmux"):
        print("tmux is not installed")
        return 77
    try:
        tmux("new-session", "-d", "-s", "keep", "sleep 600")
        tmux("set", "-sg", "escape-time", "0")
        main_run()
        signal_run("sigterm", terminate)
        signal_run("ctrl-c", interrupt)
        signal_run("sighup", hang_up)
        small_run()
        screenshot_and_recording_run()
        tiny_run()
        input_run()
        locale_run()
        short_run()
        refused_run()
        colour_runs()
        restoring_signal_run("sigusr1", signal.SIGUSR1)
        restoring_signal_run("sigalrm", signal.SIGALRM)
        shell_run()
        fast_run()
        rate_run()
    finally:
        subprocess.run(["tmux", "-L", SOCKET, "kill-server"], capture_output=True)
    return report()


if __name__ == "__main__":
    sys.exit(main())
