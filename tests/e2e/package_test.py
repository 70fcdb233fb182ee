"""The Debian package built by CPack from this build: what it declares and holds, and the program
unpacked from it into a scratch root: it starts hidden, opens a board the way a double click in the
file manager does, writes a login entry that starts it, and passes its self-check with the page it
installed. Run by tests/support/with-display."""

import argparse
import glob
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

from harness import Quillmar, wait_until, xdotool

BUILD = ""
CPACK = "cpack"
VERSION = ""  # the project's version, from the build

DEPENDS = ["libgtk-3-0", "libwebkit2gtk-4.1-0", "libayatana-appindicator3-1", "libtesseract5",
           "tesseract-ocr-eng", "tesseract-ocr-ara", "libx11-6", "libxtst6", "libxfixes3",
           "libicu72", "libuuid1", "libsodium23"]

FILES = ["usr/bin/quillmar", "usr/libexec/quillmar/quillmar-recognizer", "usr/share/quillmar/web/index.html",
         "usr/share/applications/quillmar.desktop", "usr/share/mime/packages/quillmar.xml",
         "usr/share/icons/hicolor/scalable/apps/quillmar.svg",
         "usr/share/icons/hicolor/symbolic/apps/quillmar-symbolic.svg",
         "usr/share/icons/hicolor/symbolic/apps/quillmar-tray-symbolic.svg",
         "usr/share/man/man1/quillmar.1.gz"]


def run(*argv, **options):
    return subprocess.run(argv, capture_output=True, text=True, timeout=300, **options)


def desktop_entry(path):
    entry = {}
    with open(path, encoding="utf-8") as text:
        for line in text:
            key, _, value = line.strip().partition("=")
            entry.setdefault(key, value)
    return entry


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="quillmar-package-")
        built = run(CPACK, "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                    "-B", os.path.join(cls.scratch, "out"))
        debs = glob.glob(os.path.join(cls.scratch, "out", "*.deb"))
        if built.returncode != 0 or len(debs) != 1:
            raise RuntimeError("cpack failed:\n" + built.stdout + built.stderr)
        cls.deb = debs[0]
        cls.root = os.path.join(cls.scratch, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)
        cls.program = os.path.join(cls.root, "usr", "bin", "quillmar")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_declares_its_runtime_packages(self):
        depends = run("dpkg-deb", "-f", self.deb, "Depends").stdout
        declared = {part.strip().split()[0] for part in depends.replace("|", ",").split(",")}
        self.assertEqual([p for p in DEPENDS if p not in declared], [], depends)
        self.assertEqual(run("dpkg-deb", "-f", self.deb, "Version").stdout.strip(), VERSION)

    def test_installs_program_page_and_desktop_files(self):
        missing = [f for f in FILES if not os.path.isfile(os.path.join(self.root, f))]
        self.assertEqual(missing, [])
        entry = desktop_entry(os.path.join(self.root, "usr/share/applications/quillmar.desktop"))
        self.assertEqual(entry["Exec"], "quillmar %F")
        self.assertIn("application/x-quillmar-board", entry["MimeType"].split(";"))
        checked = run("desktop-file-validate",
                      os.path.join(self.root, "usr/share/applications/quillmar.desktop"))
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)

    def test_installed_program_prints_its_version(self):
        done = run(self.program, "--version")
        self.assertEqual((done.returncode, done.stdout), (0, VERSION + "\n"))

    def test_installed_program_passes_its_self_check_with_the_installed_page(self):
        data = tempfile.mkdtemp(dir=self.scratch)
        result = os.path.join(self.scratch, "selftest.json")
        environment = {k: v for k, v in os.environ.items() if k != "QUILLMAR_WEB"}
        done = run(self.program, "--selftest", result, env=dict(environment, QUILLMAR_DATA=data))
        with open(result, encoding="utf-8") as text:
            findings = json.load(text)
        self.assertEqual((done.returncode, findings.get("ALL_PASS")), (0, True), findings)

    def test_installed_program_starts_hidden_and_takes_boards_from_the_file_manager(self):
        app = Quillmar(self.program)
        self.addCleanup(app.stop)
        self.assertIsNotNone(app.wait_ready(timeout=60))
        self.assertIsNone(app.wait_for(lambda m: m["type"] == "show", timeout=1))
        self.assertEqual(xdotool("search", "--onlyvisible", "--class", "Quillmar").strip(), "")

        # The login entry starts the installed program itself, without showing the panel.
        app.command(cmd="settings", startAtLogin=True, record=True)
        autostart = os.path.join(os.environ["XDG_CONFIG_HOME"], "autostart", "quillmar.desktop")
        self.assertTrue(wait_until(lambda: os.path.isfile(autostart)))
        self.assertEqual(shlex.split(desktop_entry(autostart)["Exec"]), [self.program])

        # A double click: the file manager asks GIO for the type's application and launches it.
        # The caches that the package manager's triggers rebuild after an install.
        share = os.path.join(self.root, "usr", "share")
        subprocess.run(["update-mime-database", os.path.join(share, "mime")], check=True,
                       capture_output=True)
        subprocess.run(["update-desktop-database", os.path.join(share, "applications")], check=True)
        desktop = dict(os.environ, XDG_DATA_DIRS=share + ":/usr/share",
                       PATH=os.path.dirname(self.program) + ":" + os.environ["PATH"])
        board = os.path.join(self.scratch, "Board.quillmar")
        with open(board, "w", encoding="utf-8") as out:
            json.dump({"clips": [{"t": "opened from the file manager"}]}, out)
        kind = run("gio", "info", "-a", "standard::content-type", board, env=desktop).stdout
        self.assertIn("application/x-quillmar-board", kind)
        handler = run("gio", "mime", "application/x-quillmar-board", env=desktop).stdout
        self.assertIn("quillmar.desktop", handler)

        opened = run("gio", "open", board, env=desktop)
        self.assertEqual(opened.returncode, 0, opened.stderr)
        got = app.wait_for(lambda m: m["type"] == "board", timeout=20)
        self.assertEqual(got and got["data"]["clips"], [{"t": "opened from the file manager"}])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--cpack", default="cpack")
    parser.add_argument("--project-version", required=True)
    options, rest = parser.parse_known_args()
    BUILD, CPACK = os.path.abspath(options.build), options.cpack
    VERSION = options.project_version
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
