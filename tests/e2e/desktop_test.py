"""The whole program under the conditions of a real desktop (run by tests/support/with-display):
the real page with its default settings, hide-on-blur on, under a window manager that grabs the
keyboard while it moves a window; shortcuts held down; a window class that is not UTF-8."""

import argparse
import os
import subprocess
import sys
import time
import unittest

from harness import Quillmar, wait_until, xclip_copy, xdotool

PROGRAM = ""
PEERS = ""
TRIES = 5


def visible_panel():
    """The id of the panel while it is shown, else None."""
    found = xdotool("search", "--onlyvisible", "--name", "^Quillmar$").split()
    return found[0] if found else None


def geometry(window):
    values = dict(line.split("=", 1) for line in
                  xdotool("getwindowgeometry", "--shell", window).split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def active_window():
    return xdotool("getactivewindow").strip()


def stays(predicate, seconds):
    """True when `predicate` holds now and all through the next `seconds`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not predicate():
            return False
        time.sleep(0.05)
    return predicate()


class RealPageWithItsDefaults(unittest.TestCase):
    """Toggles, drags by the top bar and drop-downs, each tried TRIES times with hide-on-blur on;
    prints how many behaved, then asserts that all did."""

    @classmethod
    def setUpClass(cls):
        cls.peer = subprocess.Popen(["xterm", "-title", "front-peer"], stderr=subprocess.DEVNULL)
        xdotool("search", "--sync", "--name", "front-peer")
        cls.app = Quillmar(PROGRAM, page=None)
        # The shortcut works once the page has sent its settings.
        if not wait_until(cls.press_until_shown, timeout=40, step=0.5):
            cls.tearDownClass()
            raise RuntimeError("the panel never showed")
        cls.hide()

    @classmethod
    def tearDownClass(cls):
        cls.app.stop()
        cls.peer.kill()
        cls.peer.wait()

    @staticmethod
    def press_until_shown():
        if not visible_panel():
            xdotool("key", "super+shift+v")
        return wait_until(visible_panel, timeout=1.5)

    @classmethod
    def hide(cls):
        xdotool("search", "--name", "front-peer", "windowactivate", "--sync")
        wait_until(lambda: not visible_panel(), timeout=3)
        time.sleep(0.3)

    def show(self):
        if not visible_panel():
            xdotool("key", "super+shift+v")
        panel = wait_until(visible_panel, timeout=3)
        self.assertTrue(panel and wait_until(lambda: active_window() == panel, timeout=3),
                        "the panel did not show as the active window")
        time.sleep(0.3)
        return panel

    def toggle(self):
        self.hide()
        xdotool("key", "super+shift+v")
        panel = wait_until(visible_panel, timeout=3)
        if not panel or not wait_until(lambda: active_window() == panel, timeout=3):
            return False
        time.sleep(0.3)
        xdotool("key", "super+shift+v")
        return bool(wait_until(lambda: not visible_panel(), timeout=3)) and stays(
            lambda: not visible_panel(), 0.5)

    def drag(self):
        panel = self.show()
        x, y, width, height = geometry(panel)
        # The top bar's padding: part of the bar, on none of its controls.
        xdotool("mousemove", str(x + 5), str(y + 5), "mousedown", "1")
        for step in range(1, 11):
            xdotool("mousemove", str(x + 5 + 10 * step), str(y + 5 + 8 * step))
            time.sleep(0.03)
        xdotool("mouseup", "1")
        if not stays(lambda: visible_panel() == panel, 0.6):
            return False
        moved_x, moved_y, _, _ = geometry(panel)
        return abs(moved_x - x - 100) <= 4 and abs(moved_y - y - 80) <= 4

    def drop_down(self, attempt):
        """Opens a drop-down list of the settings (even attempts) or the page's context menu (odd
        ones), then closes it with Escape; the panel stays."""
        panel = self.show()
        x, y, width, height = geometry(panel)
        windows = len(xdotool("search", "--onlyvisible", "--class", "Quillmar").split())
        if attempt % 2 == 0:
            # The settings view's first control is the open shortcut's list.
            xdotool("mousemove", str(x + width - 40), str(y + 22), "click", "1")
            time.sleep(0.5)
            xdotool("key", "Tab", "space")
        else:
            xdotool("mousemove", str(x + width // 2), str(y + height // 2), "click", "3")
        opened = wait_until(lambda: len(xdotool("search", "--onlyvisible", "--class",
                                                "Quillmar").split()) > windows, timeout=3)
        stayed = stays(lambda: visible_panel() == panel, 1.0)
        xdotool("key", "Escape")
        time.sleep(0.3)
        stayed = stayed and visible_panel() == panel
        if attempt % 2 == 0:
            xdotool("key", "Escape")  # the page's Escape hides the panel
            wait_until(lambda: not visible_panel(), timeout=3)
        return bool(opened) and stayed

    def test_toggles_drags_and_drop_downs_with_hide_on_blur(self):
        behaved = {
            "toggles": sum(self.toggle() for _ in range(TRIES)),
            "drags by the top bar": sum(self.drag() for _ in range(TRIES)),
            "drop-downs and menus": sum(self.drop_down(attempt) for attempt in range(TRIES)),
        }
        for kind, count in behaved.items():
            print(f"FIGURE {kind} behaved: {count}/{TRIES}", file=sys.stderr)
        self.assertEqual(behaved, {kind: TRIES for kind in behaved})

    def test_using_another_window_still_hides_the_panel(self):
        panel = self.show()
        x, y, width, height = geometry(panel)
        xdotool("search", "--name", "front-peer", "windowactivate", "--sync")
        self.assertTrue(wait_until(lambda: not visible_panel(), timeout=3))


class TestPageUnderDesktopConditions(unittest.TestCase):
    """The tests' own page, which logs every message it receives."""

    def start(self, settings=None):
        app = Quillmar(PROGRAM)
        self.addCleanup(app.stop)
        self.assertTrue(app.wait_ready(), "the page never became ready")
        if settings:
            before = len(app.messages())
            app.command(cmd="settings", shortcut="shift-cmd-v", nextShortcut="opt-cmd-v",
                        **settings)
            self.assertTrue(app.wait_for(lambda m: m["type"] == "hotkeys", after=before))
        return app

    def background(self, argv):
        process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (process.kill(), process.wait()))
        return process

    def test_a_held_shortcut_is_one_press(self):
        app = self.start({"hideOnBlur": True})
        for keys, kind in (("super+alt+v", "next"), ("super+shift+v", "show")):
            before = len(app.messages())
            xdotool("keydown", keys)
            time.sleep(1.5)
            xdotool("keyup", keys)
            time.sleep(0.5)
            got = [m["type"] for m in app.messages()[before:] if m["type"] in ("next", "show")]
            self.assertEqual(got, [kind], keys)
            self.assertEqual(bool(visible_panel()), kind == "show")

    def test_a_window_class_that_is_not_utf8_reaches_the_page_repaired(self):
        # xterm writes its class as given, here in Latin-1, as X's STRING type says.
        self.background([b"xterm", b"-class", b"Caf\xe9", b"-title", b"latin-peer"])
        xdotool("search", "--sync", "--name", "latin-peer")
        app = self.start()  # the running applications are part of the page's start
        xdotool("search", "--name", "latin-peer", "windowactivate", "--sync")
        xclip_copy("copied in the Latin-1 window")
        clip = app.wait_for(lambda m: m["type"] == "clip" and m.get("t") ==
                            "copied in the Latin-1 window")
        self.assertIsNotNone(clip)
        self.assertEqual(clip["src"], "Caf\u00e9")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--peers", required=True, help="the build's tests folder")
    options, rest = parser.parse_known_args()
    PROGRAM, PEERS = options.program, options.peers
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
