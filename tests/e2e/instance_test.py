"""One Quillmar per session (run by tests/support/with-display, which gives it a session bus): later
launches hand their work to the running program and end; the informational switches, a self-check
and a launch without a bus stay on their own."""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
import unittest

from harness import Quillmar, wait_until, xdotool

PROGRAM = ""
VERSION = ""  # the project's version, from the build


def launch(*arguments, cwd=None, env=None, timeout=30):
    return subprocess.run([PROGRAM, *arguments], cwd=cwd, env=env, capture_output=True,
                          text=True, timeout=timeout)


def panel_visible():
    return xdotool("search", "--onlyvisible", "--class", "Quillmar").strip() != ""


class LaterLaunches(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.app = Quillmar(PROGRAM)
        if not cls.app.wait_ready(timeout=60):
            cls.app.stop()
            raise RuntimeError("the page never became ready")

    @classmethod
    def tearDownClass(cls):
        cls.app.stop()

    def setUp(self):
        self.app.command(cmd="hide")
        # A search of the window tree can miss a window for a moment: the panel is hidden once it
        # has stayed out of sight a while, so a hide still on its way cannot undo the next show.
        self.assertTrue(wait_until(lambda: not panel_visible()))
        time.sleep(0.3)
        self.assertTrue(wait_until(lambda: not panel_visible()))
        self.before = len(self.app.messages())

    def later(self, predicate, timeout=15):
        return self.app.wait_for(predicate, timeout=timeout, after=self.before)

    def test_board_files_reach_the_running_page_in_order(self):
        folder = tempfile.mkdtemp(dir=self.app.root)
        for name, text in (("first.quillmar", "from the first board"),
                           ("second board.quillmar", "from the second board")):
            with open(os.path.join(folder, name), "w", encoding="utf-8") as board:
                json.dump({"clips": [{"t": text}], "name": name}, board)
        # Relative to the launching process's folder, as a file manager or a shell gives them.
        done = launch("first.quillmar", "second board.quillmar", cwd=folder)
        self.assertEqual(done.returncode, 0, done.stderr)

        def boards_received():
            boards = [m for m in self.app.messages()[self.before:] if m["type"] == "board"]
            return boards if len(boards) >= 2 else None
        boards = wait_until(boards_received, timeout=15)
        self.assertIsNotNone(boards)
        self.assertEqual([b["data"]["clips"][0]["t"] for b in boards],
                         ["from the first board", "from the second board"])
        shown = self.later(lambda m: m["type"] == "show")
        self.assertEqual((shown["reason"], shown.get("view")), ("menu", "home"))
        self.assertTrue(wait_until(panel_visible))

    def test_an_unreadable_board_gets_a_null_board(self):
        done = launch(os.path.join(self.app.root, "missing.quillmar"))
        self.assertEqual(done.returncode, 0, done.stderr)
        board = self.later(lambda m: m["type"] == "board")
        self.assertIsNotNone(board)
        self.assertIsNone(board["data"])

    def test_show_and_a_plain_launch_show_the_panel(self):
        for arguments in (["--show"], [], ["--unknown-switch"]):
            with self.subTest(arguments=arguments):
                self.setUp()
                done = launch(*arguments)
                self.assertEqual(done.returncode, 0, done.stderr)
                shown = self.later(lambda m: m["type"] == "show")
                self.assertEqual(shown and shown["reason"], "menu")
                self.assertNotIn("view", shown)
                self.assertTrue(wait_until(panel_visible))

    def test_a_self_check_runs_on_its_own(self):
        # A data folder with a history: the self-check refuses it, in its own process.
        data = tempfile.mkdtemp(dir=self.app.root)
        with open(os.path.join(data, "state.json"), "w", encoding="utf-8") as state:
            state.write('{"clips":[{"t":"a real history"}]}')
        done = launch("--selftest", os.path.join(data, "result.json"),
                      env=dict(os.environ, QUILLMAR_DATA=data))
        self.assertEqual(done.returncode, 1)
        self.assertIn("self-check", done.stderr)
        self.assertIsNone(self.later(lambda m: m["type"] in ("show", "board"), timeout=2))

    def test_informational_switches_need_neither_display_nor_bus(self):
        bare = {k: v for k, v in os.environ.items()
                if k not in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        version = launch("--version", env=bare)
        self.assertEqual((version.returncode, version.stdout), (0, VERSION + "\n"))
        usage = launch("board.quillmar", "--help", env=bare)
        self.assertEqual(usage.returncode, 0)
        for name in ("--show", "--selftest", "--help", "--version"):
            self.assertIn(name, usage.stdout)
        self.assertIsNone(self.later(lambda m: m["type"] in ("show", "board"), timeout=1))

    def test_without_a_session_bus_a_launch_runs_alone_and_imports_its_boards(self):
        board = os.path.join(self.app.root, "at-launch.quillmar")
        with open(board, "w", encoding="utf-8") as out:
            json.dump({"clips": [{"t": "named at launch"}]}, out)
        alone = Quillmar(PROGRAM, arguments=[board],
                         environment={"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent"})
        self.addCleanup(alone.stop)
        # Opened before the page was ready, the board waits for it.
        got = alone.wait_for(lambda m: m["type"] == "board", timeout=60)
        self.assertEqual(got and got["data"]["clips"], [{"t": "named at launch"}])
        types = [m["type"] for m in alone.messages()]
        self.assertLess(types.index("init"), types.index("board"))
        self.assertIsNone(alone.process.poll())
        self.assertIsNone(self.later(lambda m: m["type"] in ("show", "board"), timeout=0))

if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--project-version", required=True)
    options, rest = parser.parse_known_args()
    PROGRAM = os.path.abspath(options.program)
    VERSION = options.project_version
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
