#!/usr/bin/env python3
"""pointspin --terminal in real terminal emulators under Xvfb and openbox,
driven with xdotool as a user would: Debian's xterm, kitty (software
OpenGL) when it is installed, xterm -ti vt340 (sixel), and mlterm (sixel)
when it is installed and starts.

Cells, checked on screenshots and on the emulator's own copy of its screen
text (in kitty with --cells, since kitty shows pixels): the guide ellipse
measures 2:1 (the picture is 4:3 for the emulator's real cell shape); LANG=C
shows ASCII cells and nothing else; an 80x16 help still shows the way out;
pastes, mouse wheel notches and Alt chords change nothing; Ctrl+Z gives a
usable shell and fg repaints.

Pixels, in kitty, xterm -ti vt340 and mlterm, chosen by asking the
terminal: the intro is text; a screenshot of the paused picture, cropped to
the image and divided by its scale, is the headless PNG of the same state
pixel for pixel (sixel colours are whole percents: a pixel counts as the VGA
colour within 3 of 255 of it there); a resize re-fits it; SPACE leaves no
image behind. Keys' effects are read from the --state file. Exits 77 (skipped) when Xvfb, xterm or a tool is
missing. Usage: emulator_test.py PATH-TO-POINTSPIN [EMULATOR...]
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

import checks
from checks import check, exit_status, read_state, report

PROGRAM = os.path.abspath(sys.argv[1])
SKIPPED = 77
SCREEN = (1600, 1200)
TOOLS = ["Xvfb", "openbox", "xdotool", "xprop", "import", "convert", "xclip", "xterm"]
SEED = "7"
BASE_ENVIRONMENT = {"LANG": "C.UTF-8", "LC_ALL": "", "LC_CTYPE": "", "COLORTERM": "", "NO_COLOR": ""}
ELLIPSE_RATIO = 2.0     # the guide ellipse at the default angle of vision, 30 degrees
RATIO_TOLERANCE = 0.03
EDGE = 8                # pixels of border and padding left out of a screenshot


def wait_for(predicate, timeout=10.0, step=0.1):
    """Real emulators take longer to start and draw than tmux."""
    return checks.wait_for(predicate, timeout, step)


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
    has_text = True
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


# Sixel colours are whole percents: 0x55 and 0xAA arrive within 1 of 255 in
# xterm and mlterm (0x54, 0xAB or 0xAA); any VGA colour within 3 counts.
SIXEL_TOLERANCE = 3


class XtermSixel(Xterm):
    """xterm as a VT340, which draws sixel graphics."""
    name = "xterm-vt340"
    colour_tolerance = SIXEL_TOLERANCE

    def command(self, title, columns, rows, argv, work):
        return ["xterm", "-ti", "vt340"] + super().command(title, columns, rows, argv, work)[1:]


class Mlterm:
    name = "mlterm"
    has_text = False
    colour_tolerance = SIXEL_TOLERANCE
    environment = {}

    def command(self, title, columns, rows, argv, work):
        return ["mlterm", "--sb=false", "-T", title, "-g", f"{columns}x{rows}", "-e", *argv]


class Kitty:
    name = "kitty"
    has_text = True
    colour_tolerance = 0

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

    def __init__(self, display, emulator, columns, rows, environment=None, shell=False, cells=None):
        Run.count += 1
        self.cells = cells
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
        cells = f" --cells {self.cells}" if self.cells else ""
        return f"{PROGRAM} --terminal{cells} --seed {SEED} --state {self.state_path}"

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

    def inner_screenshot(self):
        """The window without EDGE pixels of border and padding (which keep
        the emulator's own background) all round: width, height, RGB bytes;
        the picture's margins stay measurable."""
        png = os.path.join(self.dir, f"shot-{time.monotonic_ns()}.png")
        self.display.run("import", "-window", self.window, png)
        self.last_screenshot = png
        width, height, raw = rgb_of(png)
        inner = b"".join(raw[3 * (width * y + EDGE):3 * (width * (y + 1) - EDGE)] for y in range(EDGE, height - EDGE))
        return width - 2 * EDGE, height - 2 * EDGE, inner

    def resize(self, columns, rows):
        if self.emulator.name == "kitty":
            subprocess.run(["kitty", "@", "--to", f"unix:{self.emulator.socket}", "resize-os-window", "--unit",
                            "cells", "--width", str(columns), "--height", str(rows)], env=self.display.env,
                           capture_output=True, check=True)
        else:
            self.display.run("xdotool", "windowsize", "--usehints", self.window, str(columns), str(rows))

    def status(self, timeout=5.0):
        return exit_status(self.dir, timeout)

    def state(self):
        return read_state(self.state_path)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        self.log.close()
        with open(self.log.name) as f:
            return f.read()


def rgb_of(png):
    raw = subprocess.run(["convert", png, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    width, height = map(int, subprocess.run(["identify", "-format", "%w %h", png], capture_output=True,
                                            text=True, check=True).stdout.split())
    return width, height, raw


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
    run = Run(display, emulator, 200, 70) if emulator.name == "xterm" else Run(display, emulator, 150, 50,
                                                                              cells="braille")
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
    # kitty would show pixels: its ASCII cells are asked for.
    run = Run(display, emulator, 200, 70, environment={"LANG": "C"},
              cells="ascii" if emulator.name == "kitty" else None)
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


VGA = [(0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA), (0xAA, 0x00, 0x00),
       (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA), (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF),
       (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF), (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55),
       (0xFF, 0xFF, 0xFF)]


def palette_rows(width, height, raw, tolerance):
    """Each row as palette indices (255: no VGA colour within `tolerance`)."""
    index = {}
    for (i, colour) in enumerate(VGA):
        index[bytes(colour)] = i
    rows = []
    for y in range(height):
        row = raw[3 * width * y:3 * width * (y + 1)]
        indices = bytearray(width)
        for x in range(width):
            rgb = row[3 * x:3 * x + 3]
            if rgb not in index:
                near = [i for i, c in enumerate(VGA) if max(abs(a - b) for a, b in zip(c, rgb)) <= tolerance]
                index[rgb] = near[0] if near else 255
            indices[x] = index[rgb]
        rows.append(bytes(indices))
    return rows


def lit_box(rows):
    ys = [y for y, row in enumerate(rows) if row.strip(b"\0")]
    if not ys:
        return None
    xs = [x for y in ys for x in (len(rows[y]) - len(rows[y].lstrip(b"\0")),
                                  len(rows[y].rstrip(b"\0")) - 1)]
    return min(xs), ys[0], max(xs), ys[-1]


def find_picture(shot, reference, tolerance):
    """Where the reference picture is on the screenshot and at what scale,
    and how many of its pixels differ (all of the scaled picture compared)
    and how many lit pixels lie outside it."""
    width, height, raw = shot
    screen = palette_rows(width, height, raw, tolerance)
    picture = palette_rows(*reference, 0)
    shown, wanted = lit_box(screen), lit_box(picture)
    if not shown or not wanted:
        return None
    scale = (shown[2] - shown[0] + 1) / (wanted[2] - wanted[0] + 1)
    if scale != int(scale) or (shown[3] - shown[1] + 1) != scale * (wanted[3] - wanted[1] + 1):
        return None
    scale = int(scale)
    left, top = shown[0] - wanted[0] * scale, shown[1] - wanted[1] * scale
    right, bottom = left + 640 * scale, top + 480 * scale
    if left < 0 or top < 0 or right > width or bottom > height:
        return None
    differing = 0
    for y in range(480 * scale):
        expected = bytes(p for p in picture[y // scale] for _ in range(scale))
        got = screen[top + y][left:right]
        if got != expected:
            differing += sum(a != b for a, b in zip(got, expected))
    outside = sum(1 for y, row in enumerate(screen) for x, p in enumerate(row)
                  if p != 0 and not (left <= x < right and top <= y < bottom))
    return {"scale": scale, "left": left, "top": top, "right": width - right, "bottom": height - bottom,
            "differing": differing, "outside": outside}


def headless_picture(work, angle):
    """The headless PNG of a run paused after `angle` one-degree turns."""
    png = os.path.join(work, f"headless-{angle}.png")
    keys = f"Enter Idle*{angle} p" if angle > 0 else "Enter p"
    subprocess.run([PROGRAM, "--headless", "--seed", SEED, "--keys", keys, "--png", png], check=True)
    return rgb_of(png)


def paused_picture(work, shot, final_angle, tolerance):
    """The headless picture the screenshot shows, found among the turns
    before the run's last (the key that ends a pause is dropped, and the
    object turns on until the next): its angle and where it was found."""
    for angle in range(final_angle, max(-1, final_angle - 60), -1):
        found = find_picture(shot, headless_picture(work, angle), tolerance)
        if found and found["differing"] == 0:
            return angle, found
    return None, None


def pixels_run(display, emulator, sizes):
    """The picture's own pixels, chosen by asking the terminal; `sizes`: the
    window in cells and the scale expected there, before and after a resize."""
    name = emulator.name
    (columns, rows, scale), resized = sizes
    run = Run(display, emulator, columns, rows)
    if emulator.has_text:
        check(wait_for(lambda: "Vorticlastrine" in run.text()), f"{name} pixels: the intro shows as text")
    else:
        time.sleep(2)
    run.keys("a")
    time.sleep(1.5)
    run.keys("p")
    time.sleep(1)
    shots = [run.inner_screenshot()]
    names = [run.last_screenshot]
    run.resize(resized[0], resized[1])
    time.sleep(2)
    shots.append(run.inner_screenshot())
    names.append(run.last_screenshot)
    run.keys("space")   # ends the pause
    time.sleep(0.3)
    run.keys("space")
    check(run.status() == 0, f"{name} pixels: SPACE ends with status 0")
    time.sleep(0.5)
    # The picture's colours (not black, white or the greys of a cursor).
    after = palette_rows(*run.inner_screenshot(), 3)
    left_behind = sum(1 for row in after for p in row if p not in (0, 7, 8, 15, 255))
    check(left_behind == 0, f"{name} pixels: no image left behind, {left_behind} pixels in its colours "
                            f"({run.last_screenshot})")
    final_angle = int(run.state()["rotationAngle"])
    tolerance = emulator.colour_tolerance
    angle, _ = paused_picture(run.dir, shots[0], final_angle, tolerance)
    if not check(angle is not None, f"{name} pixels: the screenshot is the headless picture of a paused run "
                                    f"({names[0]})"):
        return
    print(f"{name} pixels: the paused picture is that of 'Enter Idle*{angle} p'")
    reference = headless_picture(run.dir, angle)
    for shot, shot_name, expected_scale in zip(shots, names, (scale, resized[2])):
        found = find_picture(shot, reference, tolerance)
        if not check(found is not None, f"{name} pixels: the picture found on {shot_name}"):
            continue
        check(found["scale"] == expected_scale and found["differing"] == 0 and found["outside"] == 0,
              f"{name} pixels: the headless picture at scale {found['scale']} (expected {expected_scale}), "
              f"{found['differing']} pixels differ, {found['outside']} lit outside ({shot_name})")
        # Centred: the margins differ by less than a cell and the borders.
        check(abs(found["left"] - found["right"]) <= 24 and abs(found["top"] - found["bottom"]) <= 40,
              f"{name} pixels: centred, margins {found['left']}/{found['right']} across, "
              f"{found['top']}/{found['bottom']} down")
    log = run.close()
    check("Pending mode" not in log, f"{name} pixels: no complaint from the emulator, got '{log.strip()[:200]}'")


# Each pixel emulator: the window in cells, the scale expected there, and
# after a resize. xterm takes sixel images up to 1000x1000 pixels, so 1x.
PIXEL_SIZES = {
    "kitty": ((150, 56, 2), (100, 40, 1)),       # 9x18 cells: 1350x1008, then 900x720
    "xterm-vt340": ((120, 40, 1), (170, 60, 1)),  # 6x13 cells: 720x520, then 1020x780
    "mlterm": ((120, 40, 1), (140, 56, 2)),       # 10x19 cells: 1200x760, then 1400x1064
}


def mlterm_starts(display):
    if not shutil.which("mlterm"):
        return False
    try:
        Run(display, Mlterm(), 40, 10, shell=True).close()
        return True
    except RuntimeError:
        return False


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
        emulators = [Xterm(), XtermSixel()]
        if kitty_starts(display):
            emulators.append(Kitty())
        else:
            print("kitty is not installed or does not start here")
        if mlterm_starts(display):
            emulators.append(Mlterm())
        else:
            print("mlterm is not installed or does not start here")
        wanted = sys.argv[2:]
        for emulator in emulators:
            if wanted and emulator.name not in wanted:
                continue
            scenarios = {"xterm": (picture_run, locale_run, short_run, shell_run),
                         "kitty": (picture_run, locale_run, short_run, shell_run, pixels_run)}.get(
                             emulator.name, (pixels_run,))
            for scenario in scenarios:
                try:
                    if scenario is pixels_run:
                        scenario(display, emulator, PIXEL_SIZES[emulator.name])
                    else:
                        scenario(display, emulator)
                except Exception as error:  # one broken scenario must not hide the others
                    check(False, f"{emulator.name} {scenario.__name__}: {error!r}")
    finally:
        display.close()
    return report()


if __name__ == "__main__":
    sys.exit(main())
