#!/usr/bin/env python3
"""What `cmake --install` puts in place, checked from a fresh install tree:
every file where it belongs, the installed programs running and giving the
build's bytes, the manual page and the desktop entry passing their linters
and the manual page keeping up with --help, the icons being what their
script makes.

usage: installed_test.py BUILD_DIR    (POINTSPIN, POINTSPIN_ALT: the build's
                                       programs)
A check whose tool (mandoc, man, desktop-file-validate) is missing is
skipped; tools/setup --test installs them."""
import gzip
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = None
PROGRAM = os.environ.get("POINTSPIN", "pointspin")
ALT_PROGRAM = os.environ.get("POINTSPIN_ALT", "pointspin-alt")
WITH_WINDOW = os.environ.get("POINTSPIN_WINDOW", "1") == "1"
KEYS = "Enter 3 Idle*45 F3 x*4 + Idle*20"


def run(*args, **kwargs):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=120, **kwargs)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


def need(tool):
    if not shutil.which(tool):
        raise unittest.SkipTest(f"{tool} is not installed")


class InstallTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.prefix = os.path.join(cls.folder.name, "usr")
        out = run("cmake", "--install", BUILD, "--prefix", cls.prefix)
        if out.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + out.stdout + out.stderr)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def path(self, relative):
        return os.path.join(self.prefix, relative)

    def test_every_file_is_in_place(self):
        # (path, what it is, there only in a build with the window)
        icons = [(f"share/icons/hicolor/{n}x{n}/apps/pointspin.png", f"the {n} px icon", True)
                 for n in (48, 128, 256)]
        cases = [
            ("bin/pointspin", "the program", False),
            ("bin/pointspin-alt", "the second build", False),
            ("share/man/man6/pointspin.6.gz", "the manual page, compressed", False),
            ("share/man/man6/pointspin-alt.6.gz", "the second build's manual page, a link to the first", False),
            ("share/applications/pointspin.desktop", "the menu entry, which starts the window", True),
            ("share/doc/pointspin/README.md", "the guide", False),
            ("share/doc/pointspin/LICENSE", "the licence", False),
            ("share/doc/pointspin/copyright", "the licence in Debian's format", False),
            ("share/doc/pointspin/changelog.gz", "the changelog", False),
        ] + icons
        for relative, what, window_only in cases:
            with self.subTest(what):
                self.assertEqual(os.path.isfile(self.path(relative)), WITH_WINDOW or not window_only, relative)
        for program in ("pointspin", "pointspin-alt"):
            self.assertTrue(os.access(self.path("bin/" + program), os.X_OK), program)
        for size in (48, 128, 256) if WITH_WINDOW else ():
            self.assertEqual(png_size(self.path(f"share/icons/hicolor/{size}x{size}/apps/pointspin.png")),
                             (size, size))
        with gzip.open(self.path("share/man/man6/pointspin-alt.6.gz"), "rt") as f:
            self.assertEqual(f.read(), ".so man6/pointspin.6\n")

    def test_installed_programs_give_the_builds_version_and_bytes(self):
        for built, name in ((PROGRAM, "pointspin"), (ALT_PROGRAM, "pointspin-alt")):
            with self.subTest(name):
                installed = self.path("bin/" + name)
                version = run(installed, "--version")
                self.assertEqual(version.returncode, 0, version.stderr)
                self.assertEqual(version.stdout, run(built, "--version").stdout)
                outputs = []
                for program in (built, installed):
                    png = os.path.join(self.folder.name, "frame.png")
                    out = run(program, "--headless", "--keys", KEYS, "--png", png, "--state", "-")
                    self.assertEqual(out.returncode, 0, out.stderr)
                    with open(png, "rb") as f:
                        outputs.append((f.read(), out.stdout))
                self.assertEqual(outputs[0], outputs[1])

    def test_manual_page_passes_mandoc_and_man(self):
        need("mandoc")
        out = run("mandoc", "-T", "lint", "-W", "warning", self.path("share/man/man6/pointspin.6.gz"))
        self.assertEqual((out.returncode, out.stdout + out.stderr), (0, ""))
        need("man")
        env = dict(os.environ, MANPATH=self.path("share/man"), MANWIDTH="80", LC_ALL="C.UTF-8")
        pages = {}
        for name in ("pointspin", "pointspin-alt"):
            out = run("man", "--warnings", "-P", "cat", name, env=env)
            self.assertEqual(out.returncode, 0, out.stderr)
            self.assertEqual(out.stderr, "", f"man {name} warns")
            pages[name] = out.stdout
        self.assertIn("turning about", pages["pointspin"])
        self.assertEqual(pages["pointspin-alt"], pages["pointspin"])

    def test_manual_page_has_an_entry_for_each_option_of_help_and_no_other(self):
        usage = run(PROGRAM, "--help").stdout
        in_help = set(re.findall(r"^  (--[a-z][a-z-]*)", usage, re.M))
        with gzip.open(self.path("share/man/man6/pointspin.6.gz"), "rt") as f:
            page = f.read()
        options = page.split("\n.SH OPTIONS\n", 1)[1].split("\n.SH ", 1)[0]
        entries = [name.replace("\\-", "-")
                   for name in re.findall(r"\.TP\n\.B[IR]? \\-\\-((?:[a-z]|\\-)+)", options)]
        self.assertEqual(len(entries), len(set(entries)), "an option has two entries")
        self.assertEqual({"--" + name for name in entries}, in_help)

    def test_desktop_entry_validates_and_starts_the_installed_window(self):
        if not WITH_WINDOW:
            self.skipTest("a build without the window has no menu entry")
        entry = self.path("share/applications/pointspin.desktop")
        with open(entry) as f:
            fields = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
        command = fields["Exec"].split()
        self.assertEqual(command, ["pointspin", "--window"])
        self.assertTrue(os.path.isfile(self.path("bin/" + command[0])))
        self.assertTrue(os.path.isfile(self.path(f"share/icons/hicolor/48x48/apps/{fields['Icon']}.png")))
        need("desktop-file-validate")
        out = run("desktop-file-validate", entry)
        self.assertEqual((out.returncode, out.stdout + out.stderr), (0, ""))


class Icons(unittest.TestCase):
    def test_committed_icons_are_what_their_script_makes_with_this_build(self):
        icons = os.path.join(SOURCE, "data", "icons")
        with tempfile.TemporaryDirectory() as folder:
            out = run(sys.executable, os.path.join(icons, "make-icons"), PROGRAM, folder)
            self.assertEqual(out.returncode, 0, out.stderr)
            for size in (48, 128, 256):
                name = f"pointspin-{size}.png"
                with self.subTest(name), open(os.path.join(folder, name), "rb") as made, \
                        open(os.path.join(icons, name), "rb") as committed:
                    self.assertEqual(made.read(), committed.read(), "run data/icons/make-icons and commit")


if __name__ == "__main__":
    BUILD = sys.argv.pop(1)
    unittest.main()
