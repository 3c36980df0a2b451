#!/usr/bin/env python3
"""The programs as a user runs them: options, errors, outputs, and the two
builds giving the same bytes for the same run. Hostile paths and the endings
that must keep the outputs are in hostile_paths_test.py."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

PROGRAM = os.environ.get("POINTSPIN", "pointspin")
ALT_PROGRAM = os.environ.get("POINTSPIN_ALT", "pointspin-alt")


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def run(program, *args, **kwargs):
    return subprocess.run([program, *args], capture_output=True, text=True, timeout=120, **kwargs)


class Options(unittest.TestCase):
    def test_help_lists_every_option(self):
        out = run(PROGRAM, "--help")
        self.assertEqual(out.returncode, 0)
        for option in ("--headless", "--window", "--windowed", "--terminal", "--cells", "--keys", "--keys-file",
                       "--seed", "--clock", "--png", "--state", "--version", "--record", "--shots"):
            self.assertIn(option, out.stdout)

    def test_bad_options_give_one_line_and_status_2(self):
        cases = [
            (["--bogus"], "unknown option '--bogus'"),
            (["--headless", "--seed"], "option --seed needs a number"),
            # A missing value is not taken from the next option.
            (["--headless", "--state", "--png", "f"], "option --state needs a file name"),
            (["--headless", "--keys-file", "--state", "s"], "option --keys-file needs a file name"),
            (["--headless", "--keys", "--png", "f"], "option --keys needs a key script"),
            (["--headless", "--png", "-h"], "option --png needs a file name"),
            (["--headless", "--seed", "abc"], "option --seed needs a number"),
            (["--headless", "--seed", "nan"], "option --seed needs a number"),
            (["--headless", "--clock", "86400"], "option --clock needs seconds"),
            (["--headless", "--clock", "-1"], "option --clock needs seconds"),
            (["--headless", "--keys", "Enter Bogus"], "bad key script token 2 'Bogus'"),
            (["--headless", "--keys", "x", "--keys-file", "f"], "cannot be used together"),
            (["--keys", "x"], "need --headless"),
            (["--headless", "--terminal"], "conflicts"),
            (["--headless", "--png", ""], "needs a file name"),
            (["--headless", "--png", "a", "--state", "a"], "name the same file"),
            (["--headless", "--record", ""], "option --record needs a file name"),
            (["--headless", "--png", "a.gif", "--record", "a.gif"], "options --png and --record name the same file"),
            (["--headless", "--shots", "."], "option --shots needs the window or the terminal"),
            (["--terminal", "--shots", "/nonexistent/shots"], "option --shots needs a directory, not '/nonexistent/shots'"),
            (["--headless=1"], "takes no value"),
            (["--version=2"], "takes no value"),
            (["stray"], "unexpected argument 'stray'"),
            (["--headless", "--keys-file", "/nonexistent/keys"], "cannot read key script /nonexistent/keys"),
            (["--terminal", "--cells"], "option --cells needs a value"),
            (["--headless", "--cells", "ascii"], "option --cells needs the terminal"),
            (["--cells=ascii", "--window"], "option --cells needs the terminal"),
            (["--cells", "ascii", "--windowed"], "option --cells needs the terminal"),
            (["--cells", "sixels"], "option --cells needs kitty, sixel, braille, blocks or ascii, not 'sixels'"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                out = run(PROGRAM, *args)
                self.assertEqual(out.returncode, 2, out.stderr)
                self.assertIn(message, out.stderr)
                self.assertEqual(len(out.stderr.strip().splitlines()), 1, out.stderr)
                self.assertEqual(out.stdout, "")

    def test_version_is_the_project_version_and_the_checkout_it_was_built_from(self):
        source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        described = None
        if os.path.exists(os.path.join(source, ".git")):
            described = subprocess.run(["git", "-C", source, "describe", "--tags", "--always"],
                                       capture_output=True, text=True)
        outputs = []
        for program in (PROGRAM, ALT_PROGRAM):
            out = run(program, "--version", "--headless")
            self.assertEqual((out.returncode, out.stderr), (0, ""))
            match = re.fullmatch(r"pointspin (\d+\.\d+\.\d+)(?: \(git ([^)]+)\))?\n", out.stdout)
            self.assertTrue(match, out.stdout)
            if described and described.returncode == 0:
                self.assertIsNotNone(match[2], "built from a checkout: its description belongs here")
                # Files changed since the build may add or drop "-dirty".
                self.assertEqual(match[2].removesuffix("-dirty"), described.stdout.strip())
            outputs.append(out.stdout)
        self.assertEqual(outputs[0], outputs[1], "both builds are of the same version")

    def test_values_that_start_with_one_dash_are_values(self):
        state = json.loads(run(PROGRAM, "--headless", "--seed", "-5", "--keys", "Enter -", "--state", "-").stdout)
        self.assertEqual(state["visionAngle"], 25)

    def test_names_in_messages_are_printable_and_cut(self):
        hostile = "\x1b]0;owned\x07\x1b[2J\u202e" + "n" * 5000 + "\r\nsecond line"
        for args in (["--headless", "--keys-file", hostile], ["--headless", "--seed", hostile], [hostile],
                     ["--" + hostile], ["--headless", "--png", "/nonexistent/" + hostile]):
            with self.subTest(args=args[-1][:12]):
                out = run(PROGRAM, *args)
                self.assertNotEqual(out.returncode, 0)
                message = out.stderr
                self.assertEqual(message.count("\n"), 1, message[:200])
                self.assertFalse(any(c < " " or c == "\x7f" or c == "\u202e" for c in message[:-1]), message[:200])
                self.assertLess(len(message), 300)
                self.assertIn("...", message)
                self.assertIn("second line", message)  # the end of a long name is kept

    def test_a_dumb_terminal_is_refused(self):
        for args in (["--terminal"], ["--cells", "ascii"]):
            with self.subTest(args=args):
                out = run(PROGRAM, *args, env=dict(os.environ, TERM="dumb"))
                self.assertEqual(out.returncode, 2)
                self.assertIn("TERM=dumb", out.stderr)
                self.assertEqual(len(out.stderr.strip().splitlines()), 1, out.stderr)

    def test_no_display_and_no_terminal_says_how_to_run_it(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        out = run(PROGRAM, env=env, stdin=subprocess.DEVNULL)
        self.assertEqual(out.returncode, 2)
        self.assertIn("--headless", out.stderr)


class Outputs(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def test_keys_file_and_state_file(self):
        with open(self.path("keys"), "w") as f:
            f.write("Enter\nx*3\nF10 Idle*2\n")
        out = run(PROGRAM, "--headless", "--keys-file", self.path("keys"), "--state", self.path("s.json"))
        self.assertEqual(out.returncode, 0, out.stderr)
        with open(self.path("s.json")) as f:
            state = json.load(f)
        self.assertEqual(state["passes"], 6)
        self.assertEqual(state["ended"], "script")
        self.assertEqual(state["autoGenerate"], 1)
        self.assertEqual(state["rotationAngle"], 2)
        self.assertEqual(len(state["points"]["x"]), 14)
        self.assertAlmostEqual(state["points"]["x"][0], 0.3, places=6)
        self.assertEqual(sorted(os.listdir(self.dir.name)), ["keys", "s.json"], "no temporary file left behind")

    def test_space_ends_with_status_0(self):
        out = run(PROGRAM, "--headless", "--keys", "Enter Idle Space x", "--state", "-")
        self.assertEqual(out.returncode, 0)
        state = json.loads(out.stdout)
        self.assertEqual(state["ended"], "space")
        self.assertEqual(state["keyPressed"], " ")
        self.assertEqual(state["passes"], 2)

    def test_extended_keys_are_written_with_their_nul(self):
        state = json.loads(run(PROGRAM, "--headless", "--keys", "Enter Right", "--state", "-").stdout)
        self.assertEqual(state["keyPressed"], "\u0000M")

    def test_an_unwritable_output_is_named_and_the_other_still_written(self):
        out = run(PROGRAM, "--headless", "--keys", "Enter", "--png", "/nonexistent/dir/f.png",
                  "--state", self.path("s.json"))
        self.assertEqual(out.returncode, 1)
        self.assertIn("/nonexistent/dir/f.png", out.stderr)
        self.assertTrue(os.path.exists(self.path("s.json")))

    def test_an_unwritable_state_or_both_outputs_are_each_named(self):
        png, state, bad = self.path("f.png"), self.path("s.json"), "/nonexistent/dir/out"
        for png_arg, state_arg, failed, written in [(png, bad + ".json", [bad + ".json"], png),
                                                    (bad + ".png", bad + ".json", [bad + ".png", bad + ".json"], None)]:
            with self.subTest(png=png_arg, state=state_arg):
                out = run(PROGRAM, "--headless", "--keys", "Enter", "--png", png_arg, "--state", state_arg)
                self.assertEqual(out.returncode, 1)
                lines = out.stderr.strip().splitlines()
                self.assertEqual(len(lines), len(failed), out.stderr)
                for line, path in zip(lines, failed):
                    self.assertIn(path, line)
                if written:
                    self.assertTrue(os.path.getsize(written) > 0)

    def test_keys_files_that_cannot_be_used(self):
        limit = 1 << 20
        with open(self.path("at-limit"), "w") as f:
            f.write("Enter".ljust(limit))
        with open(self.path("over-limit"), "w") as f:
            f.write("Enter".ljust(limit + 1))
        os.mkdir(self.path("folder"))
        out = run(PROGRAM, "--headless", "--keys-file", self.path("at-limit"))
        self.assertEqual(out.returncode, 0, out.stderr)
        for name, message in [("over-limit", "is larger than 1 MiB"), ("folder", "cannot read key script")]:
            with self.subTest(name=name):
                out = run(PROGRAM, "--headless", "--keys-file", self.path(name), "--state", self.path("s.json"))
                self.assertEqual(out.returncode, 2)
                self.assertIn(message, out.stderr)
                self.assertEqual(len(out.stderr.strip().splitlines()), 1, out.stderr)
                self.assertFalse(os.path.exists(self.path("s.json")))

    def test_a_key_file_may_start_with_a_byte_order_mark(self):
        with open(self.path("keys"), "wb") as f:
            f.write("\ufeffEnter x".encode())
        out = run(PROGRAM, "--headless", "--keys-file", self.path("keys"), "--state", "-")
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(json.loads(out.stdout)["passes"], 1)

    def test_png_is_a_640x480_rgb_picture(self):
        out = run(PROGRAM, "--headless", "--keys", "Enter", "--png", self.path("f.png"))
        self.assertEqual(out.returncode, 0)
        with open(self.path("f.png"), "rb") as f:
            data = f.read()
        self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(int.from_bytes(data[16:20], "big"), 640)
        self.assertEqual(int.from_bytes(data[20:24], "big"), 480)

    def test_seed_and_clock_choose_the_object(self):
        def first_x(*args):
            out = run(PROGRAM, "--headless", "--keys", "Enter", "--state", "-", *args)
            return json.loads(out.stdout)["points"]["x"]
        self.assertEqual(first_x("--seed", "5"), first_x("--seed", "5", "--clock", "300"))
        self.assertNotEqual(first_x("--seed", "5"), first_x("--seed", "6"))
        self.assertNotEqual(first_x(), first_x("--clock", "300"))
        self.assertEqual(first_x("--clock", "300"), first_x("--clock", "300"))


class Recording(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    @unittest.skipUnless(shutil.which("gifsicle"), "needs gifsicle")
    def test_a_headless_recording_plays_at_the_window_speed(self):
        out = run(PROGRAM, "--headless", "--keys", "Enter 3 Idle*80", "--record", self.path("r.gif"))
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(sorted(os.listdir(self.dir.name)), ["r.gif"], "no temporary file left behind")
        info = subprocess.run(["gifsicle", "--info", self.path("r.gif")], capture_output=True, text=True)
        self.assertEqual(info.returncode, 0, info.stderr)
        self.assertEqual(info.stderr, "", "gifsicle finds nothing wrong")
        self.assertIn("logical screen 640x480", info.stdout)
        self.assertIn("global color table [16]", info.stdout)
        self.assertIn("loop forever", info.stdout)
        delays = [round(float(d) * 100) for d in re.findall(r"delay ([0-9.]+)s", info.stdout)]
        # The intro, the first frame of preset 3 (the key pass takes no
        # time), then 80 passes of 25.0005 ms: two seconds.
        self.assertEqual(len(delays), 82, info.stdout[:400])
        self.assertEqual(delays[0], 50)
        self.assertEqual(sum(delays[1:]), 200 + 2, "80 passes and the last frame's 2 hundredths")

    def test_a_recording_that_cannot_be_written_is_one_line_and_the_run_goes_on(self):
        cases = [
            ("/nonexistent/dir/r.gif", "pointspin: cannot write /nonexistent/dir/r.gif: No such file or directory"),
            ("/dev/full", "pointspin: cannot write /dev/full: No space left on device"),
            (self.dir.name, "pointspin: cannot write %s: it is a directory" % self.dir.name),
        ]
        for target, message in cases:
            with self.subTest(target=target):
                out = run(PROGRAM, "--headless", "--keys", "Enter Idle*30", "--record", target,
                          "--state", self.path("s.json"), "--png", self.path("f.png"))
                self.assertEqual(out.returncode, 1)
                self.assertEqual(len(out.stderr.strip().splitlines()), 1, out.stderr)
                self.assertTrue(out.stderr.startswith(message), out.stderr)
                with open(self.path("s.json")) as f:
                    self.assertEqual(json.load(f)["passes"], 30, "the program ran to the end")
                self.assertTrue(os.path.getsize(self.path("f.png")) > 0)
                os.remove(self.path("s.json"))
        self.assertEqual(sorted(os.listdir(self.dir.name)), ["f.png"], "no temporary file left behind")


# Scripts that together use every command, for the two builds to agree on.
SCRIPTS = [
    "Enter",
    "Idle",
    "Enter Idle*500 . Idle*200",
    "Enter Right*14 Idle*100 Left*3 Idle*40",
    "Enter **13 Idle*30 /*30 Idle*30",
    "Enter +*31 Idle*45 -*50 Idle*45",
    "Enter F1 F2 F3 F4 F5 o Idle*90",
    "Enter Up*10 Down*2 1 Idle*60 2 Idle*60 3 Idle*60 4 Idle*60",
    "Enter F10 Idle*1079 F9 Idle*33",
    "Enter x*40 w*10 y*40 t*70 Idle*25",
    "Enter m*12 l*20 Idle*5 p Idle&x y Esc Idle*3 Shift Idle*9",
    "Enter 3 F10 2 x*5 Right*6 Idle*200 F3 F5 F4 Space",
]


class TwoBuilds(unittest.TestCase):
    def test_alt_links_only_the_c_and_cxx_runtime(self):
        def needed_by(program):
            out = subprocess.run(["readelf", "-d", program], capture_output=True, text=True, check=True)
            return {line.split("[")[1].rstrip("]") for line in out.stdout.splitlines() if "(NEEDED)" in line}

        allowed = {"libc.so.6", "libm.so.6", "libstdc++.so.6", "libgcc_s.so.1"}
        # A sanitized build links its runtimes into both programs on purpose.
        allowed |= {lib for lib in needed_by(PROGRAM) if lib.startswith(("libasan.", "libubsan."))}
        needed = needed_by(ALT_PROGRAM)
        self.assertTrue(needed <= allowed, needed)

    def test_same_png_state_and_recording_bytes(self):
        with tempfile.TemporaryDirectory() as d:
            for index, script in enumerate(SCRIPTS):
                with self.subTest(script=script):
                    outputs = []
                    for program in (PROGRAM, ALT_PROGRAM):
                        name = os.path.join(d, f"{index}-{os.path.basename(program)}")
                        out = run(program, "--headless", "--seed", "12.5", "--keys", script,
                                  "--png", name + ".png", "--state", name + ".json", "--record", name + ".gif")
                        self.assertEqual(out.returncode, 0, out.stderr)
                        outputs.append([read_bytes(name + suffix) for suffix in (".json", ".png", ".gif")])
                    for what, first, second in zip(("state", "PNG", "GIF"), *outputs):
                        self.assertTrue(first == second, f"the two builds write different {what} bytes")


if __name__ == "__main__":
    unittest.main(verbosity=1)
