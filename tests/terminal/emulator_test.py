#!/usr/bin/env python3
"""pointspin --terminal in real terminal emulators under Xvfb and openbox,
driven with xdotool as a user would: Debian's xterm, and kitty (software
OpenGL) when it is installed.

Checked on screenshots and on the emulator's own copy of its screen text:
the guide ellipse measures 2:1 (the picture is 4:3 for the emulator's real
cell shape); LANG=C shows ASCII cells and nothing else; an 80x16 help still
shows the way out; pastes, mouse wheel notches and Alt chords change
nothing; Ctrl+Z gives a usable shell and fg repaints. Keys' effects are read
from the --state file. Exits 77 (skipped) when Xvfb, xterm or a tool is
missing. Usage: emulator_test.py PATH-TO-POINTSPIN [EMULATOR...]
"""
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

PROGRAM = os.path.abspath(sys.argv[1])
SKIPPED = 77
SCREEN = (1600, 1200)
TOOLS = ["Xvfb", "openbox", "xdotool", "xprop", "import", "convert", "xclip", "xterm"]
SEED = "7"
BASE_ENVIRONMENT = {"LANG": "C.UTF-8", "LC_ALL": "", "LC_CTYPE": "", "COLORTERM": "", "NO_COLOR": ""}
ELLIPSE_RATIO = 2.0     # the guide ellipse at the default angle of vision, 30 degrees
RATIO_TOLERANCE = 0.03
EDGE = 8                # pixels of border and padding left out of a screenshot

failures = []


def check(condition, message):
    print("ok:" if condition else "FAIL:", message, flush=True)
    if not condition:
        failures.append(message)
    return condition


def wait_for(predicate, timeout=10.0, step=0.1):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        result = predicate()
        if result:
            return result
        time.sleep(step)
    return predicate()


class Display:
    """An Xvfb display with openbox on it."""

    def __init__(self):
        self.processes = []
        read_end, write_end = os.pipe()
        self.processes.append(subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % SCREEN, "-nolisten", "tcp"],
            pass_fds=[write_end], stderr=subprocess.DEVNULL))
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.env = dict(os.environ, DISPLAY=":" + number)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.start(["openbox", "--sm-disable"])
        wait_for(lambda: "window id" in self.output(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]))

    def start(self, command, **kwargs):
        process = subprocess.Popen(command, env=kwargs.pop("env", self.env), stdout=subprocess.DEVNULL,
                                   stderr=kwargs.pop("stderr", subprocess.DEVNULL), **kwargs)
        self.processes.append(process)
        return process

    def output(self, command):
        return subprocess.run(command, env=self.env, capture_output=True, text=True).stdout

    def run(self, *command):
        subprocess.run(command, env=self.env, check=True, capture_output=True)

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()


class Xterm:
    name = "xterm"
    # The wheel on the alternate screen types cursor keys unless the program
    # takes mouse reports, as kitty and alacritty do by default; Ctrl+Shift+F12
    # prints the screen's text to a file.
    def command(self, title, columns, rows, argv, work):
        self.printed = os.path.join(work, "screen.txt")
        return ["xterm", "-T", title, "-geometry", f"{columns}x{rows}",
                "-xrm", "XTerm*alternateScroll: true",
                "-xrm", f"XTerm*printerCommand: cat > {self.printed}", "-xrm", "XTerm*printAttributes: 0",
                "-xrm", "XTerm*VT100.translations: #override Ctrl Shift <Key>F12: print()",
                "-e", *argv]

    environment = {}

    def text(self, run):
        if os.path.exists(self.printed):
            os.remove(self.printed)
        run.keys("ctrl+shift+F12")
        if not wait_for(lambda: os.path.exists(self.printed) and os.path.getsize(self.printed), 3):
            return ""
        time.sleep(0.1)
        with open(self.printed, encoding="latin-1") as f:
            return f.read()


class Kitty:
    name = "kitty"

    def command(self, title, columns, rows, argv, work):
        self.socket = os.path.join(work, "kitty.socket")
        return ["kitty", "--config", "NONE", "-T", title, "-o", f"initial_window_width={columns}c",
                "-o", f"initial_window_height={rows}c", "-o", "remember_window_size=no",
                "-o", "allow_remote_control=socket-only", "--listen-on", f"unix:{self.socket}", *argv]

    environment = {"LIBGL_ALWAYS_SOFTWARE": "1"}

    def text(self, run):
        return subprocess.run(["kitty", "@", "--to", f"unix:{self.socket}", "get-text"], env=run.display.env,
                              capture_output=True, text=True).stdout


class Run:
    """The program (or a shell) in a new window of one emulator."""

    count = 0

    def __init__(self, display, emulator, columns, rows, environment=None, shell=False):
        Run.count += 1
        self.display, self.emulator = display, emulator
        self.columns, self.rows = columns, rows
        self.dir = tempfile.mkdtemp(prefix=f"pointspin-{emulator.name}-")
        self.state_path = os.path.join(self.dir, "state.json")
        self.title = f"pointspin-test-{Run.count}"
        settings = dict(BASE_ENVIRONMENT, **(environment or {}))
        script = os.path.join(self.dir, "run.sh")
        with open(script, "w") as f:
            f.write("#!/bin/bash\n" + f"cd {self.dir}\n" +
                    "".join(f"export {key}='{value}'\n" for key, value in settings.items()) +
                    ("export PS1='shell$ '\nexec bash --norc -i\n" if shell else
                     f"{self.program_line()}\necho $? > status\nexec sleep 600\n"))
        os.chmod(script, 0o755)
        self.log = open(os.path.join(self.dir, "emulator.log"), "w")
        self.process = display.start(emulator.command(self.title, columns, rows, [script], self.dir),
                                     env=dict(display.env, **emulator.environment), stderr=self.log)
        found = wait_for(lambda: display.output(["xdotool", "search", "--onlyvisible", "--name",
                                                 f"^{self.title}$"]).split(), 20)
        if not found:
            raise RuntimeError(f"{emulator.name} did not open a window")
        self.window = found[0]
        display.run("xdotool", "windowactivate", "--sync", self.window)
        self.point_at_centre()

    def program_line(self):
        return f"{PROGRAM} --terminal --seed {SEED} --state {self.state_path}"

    def point_at_centre(self):
        geometry = dict(line.split("=") for line in
                        self.display.output(["xdotool", "getwindowgeometry", "--shell", self.window]).split())
        self.display.run("xdotool", "mousemove", str(int(geometry["X"]) + int(geometry["WIDTH"]) // 2),
                         str(int(geometry["Y"]) + int(geometry["HEIGHT"]) // 2))

    def keys(self, *names):
        self.display.run("xdotool", "key", "--delay", "60", *names)

    def type_line(self, text):
        self.display.run("xdotool", "type", "--delay", "20", text)
        self.keys("Return")

    def click(self, button, times=1, modifier=None):
        for _ in range(times):
            if modifier:
                self.display.run("xdotool", "keydown", modifier)
            self.display.run("xdotool", "click", str(button))
            if modifier:
                self.display.run("xdotool", "keyup", modifier)
            time.sleep(0.1)

    def text(self):
        return self.emulator.text(self)

    def screenshot(self):
        """The window's pixels without its border: width, height, RGB bytes."""
        png = os.path.join(self.dir, f"shot-{time.monotonic_ns()}.png")
        self.display.run("import", "-window", self.window, png)
        raw = subprocess.run(["convert", png, "-shave", f"{EDGE}x{EDGE}", "-depth", "8", "rgb:-"],
                             capture_output=True, check=True).stdout
        width, height = map(int, subprocess.run(["identify", "-format", "%w %h", png], capture_output=True,
                                                text=True, check=True).stdout.split())
        self.last_screenshot = png
        return width - 2 * EDGE, height - 2 * EDGE, raw

    def status(self, timeout=5.0):
        path = os.path.join(self.dir, "status")
        if not wait_for(lambda: os.path.exists(path) and open(path).read().strip(), timeout):
            return None
        return int(open(path).read())

    def state(self):
        with open(self.state_path) as f:
            return json.load(f)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        self.log.close()
        with open(self.log.name) as f:
            return f.read()


def lit_pixels(width, height, raw):
    """Every pixel brighter than the black background."""
    return [(i % width, i // width) for i in range(width * height)
            if max(raw[3 * i], raw[3 * i + 1], raw[3 * i + 2]) > 80]


def ellipse_ratio(width, height, raw, cell_width):
    """Width to height of the guide ellipse, with only the ellipse and the
    axes shown: across from the outermost lit pixels; down from the highest
    and lowest lit pixels away from the vertical z-axis at the centre, taken
    back to the centre along the ellipse."""
    lit = lit_pixels(width, height, raw)
    if not lit:
        return None
    left, right = min(x for x, _ in lit), max(x for x, _ in lit)
    centre, a = (left + right) / 2, (right - left + 1) / 2
    band = 3 * cell_width
    aside = [y for x, y in lit if abs(x - centre) >= band]
    b = (max(aside) - min(aside) + 1) / 2 / math.sqrt(1 - (band / a) ** 2)
    return a / b


def picture_run(display, emulator):
    """The picture's proportions, then what must not act as keys."""
    run = Run(display, emulator, 200, 70) if emulator.name == "xterm" else Run(display, emulator, 150, 50)
    check(wait_for(lambda: "Vorticlastrine" in run.text()), f"{emulator.name}: the intro shows")
    run.keys("a")
    time.sleep(1)
    # Only the ellipse and the axes, the ellipse large.
    run.keys("F1", "F2", *["asterisk"] * 8)
    time.sleep(1)
    width, height, raw = run.screenshot()
    ratio = ellipse_ratio(width, height, raw, width / run.columns)
    check(ratio and abs(ratio / ELLIPSE_RATIO - 1) <= RATIO_TOLERANCE,
          f"{emulator.name}: the guide ellipse measures {ratio:.3f}:1 on the screen, 2:1 within 3 % "
          f"({run.last_screenshot})")

    # The wheel, a click, Alt chords; a paste of "xx y", by every way the
    # emulator has.
    run.click(4, times=3)
    run.click(5, times=2)
    run.click(2)                      # a report
    # (Alt+Space is the window manager's; the tmux test sends it.)
    run.keys("alt+x", "alt+y", "alt+w", "alt+period")
    for selection in ("primary", "clipboard"):
        subprocess.run(["xclip", "-selection", selection, "-loops", "3"], input=b"xx y", env=display.env)
    run.keys("shift+Insert")
    if emulator.name == "kitty":
        run.keys("ctrl+shift+v")
    run.click(2, modifier="shift")   # a paste past the mouse reports
    time.sleep(0.5)
    check(run.status(0.1) is None, f"{emulator.name}: a pasted SPACE does not end the program")
    run.keys("space")
    check(run.status() == 0, f"{emulator.name}: SPACE ends with status 0")
    state = run.state()
    check(state["points"]["x"][0] == 0 and state["points"]["y"][0] == 0,
          f"{emulator.name}: pastes and Alt chords moved nothing, anchor at "
          f"{state['points']['x'][0]}, {state['points']['y'][0]}")
    check(state["pointCount"] == 6, f"{emulator.name}: the wheel left 6 points, got {state['pointCount']}")
    check(state["rotationStep"] == 1, f"{emulator.name}: the wheel left the step at 1, got {state['rotationStep']}")
    check(state["polylineToggle"] == 1 and state["radiiToggle"] == 1, f"{emulator.name}: the keys took effect")
    log = run.close()
    check("Pending mode" not in log, f"{emulator.name}: no complaint about synchronized output, got '{log.strip()}'")


def locale_run(display, emulator):
    """LANG=C: ASCII cells only, and still the right proportions."""
    run = Run(display, emulator, 200, 70, environment={"LANG": "C"})
    check(wait_for(lambda: "Vorticlastrine" in run.text()), f"{emulator.name} LANG=C: the intro shows")
    run.keys("a")
    time.sleep(1)
    run.keys("F1", "F2", *["asterisk"] * 8)
    time.sleep(1)
    text = run.text()
    picture = set(text) - {" ", "\n"}
    check(picture and picture <= set(".:'"), f"{emulator.name} LANG=C: the picture is in . : ' cells, got "
                                             f"{sorted(picture)[:20]}")
    width, height, raw = run.screenshot()
    ratio = ellipse_ratio(width, height, raw, width / run.columns)
    check(ratio and abs(ratio / ELLIPSE_RATIO - 1) <= RATIO_TOLERANCE,
          f"{emulator.name} LANG=C: the ellipse measures {ratio:.3f}:1 ({run.last_screenshot})")
    run.keys("space")
    check(run.status() == 0, f"{emulator.name} LANG=C: SPACE ends with status 0")
    run.close()


def short_run(display, emulator):
    run = Run(display, emulator, 80, 16)
    text = wait_for(lambda: (t := run.text()) and "Vorticlastrine" in t and t)
    for words in ("-> SPACE  = END", "-> ESCAPE = This Help-Intro Screen", "-> 'p'    = PAUSE",
                  "... enlarge the terminal for more ..."):
        check(words in text, f"{emulator.name} 80x16: the intro shows '{words}'")
    run.screenshot()
    print(f"{emulator.name} 80x16: {run.last_screenshot}")
    run.keys("a", "space")
    check(run.status() == 0, f"{emulator.name} 80x16: SPACE ends with status 0")
    run.close()


def picture_shown(run):
    width, height, raw = run.screenshot()
    return len(lit_pixels(width, height, raw)) > 2000


def shell_run(display, emulator):
    """Ctrl+Z: a usable shell with its modes; fg: the picture again."""
    run = Run(display, emulator, 120, 40, shell=True)
    check(wait_for(lambda: "shell$" in run.text()), f"{emulator.name} shell: the prompt shows")
    run.type_line("stty -a > before")
    run.type_line(run.program_line())
    check(wait_for(lambda: "Vorticlastrine" in run.text()), f"{emulator.name} shell: the intro shows")
    run.keys("a")
    check(wait_for(lambda: picture_shown(run), 5), f"{emulator.name} shell: the object shows")
    run.keys("ctrl+z")
    check(wait_for(lambda: "Stopped" in run.text(), 5), f"{emulator.name} shell: Ctrl+Z stops the program")
    run.type_line("stty -a > after; echo usable > usable")
    check(wait_for(lambda: os.path.exists(os.path.join(run.dir, "usable")), 5),
          f"{emulator.name} shell: the shell is usable meanwhile")
    same = open(os.path.join(run.dir, "before")).read() == open(os.path.join(run.dir, "after")).read()
    check(same, f"{emulator.name} shell: the terminal's modes are the shell's again")
    run.screenshot()
    print(f"{emulator.name} shell, stopped: {run.last_screenshot}")
    run.type_line("fg")
    check(wait_for(lambda: picture_shown(run) and "shell$" not in run.text(), 5),
          f"{emulator.name} shell: fg repaints the picture")
    print(f"{emulator.name} shell, after fg: {run.last_screenshot}")
    run.keys("x", "space")
    time.sleep(0.5)
    run.type_line("echo $? > status")
    check(run.status() == 0, f"{emulator.name} shell: SPACE ends with status 0 after fg")
    check(run.state()["points"]["x"][0] == 0.1, f"{emulator.name} shell: keys work after fg")
    run.close()


def kitty_starts(display):
    if not shutil.which("kitty"):
        return False
    try:
        Run(display, Kitty(), 40, 10, shell=True).close()
        return True
    except RuntimeError:
        return False


def main():
    missing = [tool for tool in TOOLS if not shutil.which(tool)]
    if missing:
        print("missing:", " ".join(missing))
        return SKIPPED
    display = Display()
    try:
        emulators = [Xterm()]
        if kitty_starts(display):
            emulators.append(Kitty())
        else:
            print("kitty is not installed or does not start here: xterm only")
        wanted = sys.argv[2:]
        for emulator in emulators:
            if wanted and emulator.name not in wanted:
                continue
            for scenario in (picture_run, locale_run, short_run, shell_run):
                try:
                    scenario(display, emulator)
                except Exception as error:  # one broken scenario must not hide the others
                    check(False, f"{emulator.name} {scenario.__name__}: {error!r}")
    finally:
        display.close()
    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
