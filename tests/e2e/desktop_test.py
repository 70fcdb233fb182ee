"""The whole program under the conditions of a real desktop (run by tests/support/with-display):
the real page with its default settings, hide-on-blur on, under a window manager that grabs the
keyboard while it moves a window; shortcuts held down; a window class that is not UTF-8."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from harness import run_tests, Quillmar, wait_until, xclip_copy, xdotool

PROGRAM = ""
PEERS = ""
TRIES = 5


def shown_windows():
    """The program's windows on screen: the panel, and its pop-ups while they are open."""
    return xdotool("search", "--onlyvisible", "--name", "^Quillmar$").split()


def mapped(window):
    """Whether `window` is on screen, asked of that window alone: a search over the whole tree can
    miss a window while pop-ups come and go."""
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    return "IsViewable" in info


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
        shown = wait_until(cls.press_until_shown, timeout=40, step=0.5)
        if not shown:
            cls.tearDownClass()
            raise RuntimeError("the panel never showed")
        cls.panel = shown[0]
        cls.hide()

    @classmethod
    def tearDownClass(cls):
        cls.app.stop()
        cls.peer.kill()
        cls.peer.wait()

    @staticmethod
    def press_until_shown():
        if not shown_windows():
            xdotool("key", "super+shift+v")
        return wait_until(shown_windows, timeout=1.5)

    @classmethod
    def visible(cls):
        return mapped(cls.panel)

    @classmethod
    def hide(cls):
        xdotool("search", "--name", "front-peer", "windowactivate", "--sync")
        wait_until(lambda: not cls.visible(), timeout=3)
        time.sleep(0.3)

    def shows_active(self):
        return wait_until(self.visible, timeout=3) and wait_until(
            lambda: active_window() == self.panel, timeout=3)

    def show(self):
        if not self.visible():
            xdotool("key", "super+shift+v")
        self.assertTrue(self.shows_active(), "the panel did not show as the active window")
        time.sleep(0.3)

    def toggle(self):
        self.hide()
        xdotool("key", "super+shift+v")
        if not self.shows_active():
            return False
        time.sleep(0.3)
        xdotool("key", "super+shift+v")
        hidden = lambda: not self.visible()
        return bool(wait_until(hidden, timeout=3)) and stays(hidden, 0.5)

    def drag(self, attempt):
        """Drags the panel by its top bar 100 pixels right and 80 down, or back."""
        self.show()
        x, y, _, _ = geometry(self.panel)
        sign = 1 if attempt % 2 == 0 else -1
        # The top bar's padding: part of the bar, on none of its controls.
        xdotool("mousemove", str(x + 5), str(y + 5), "mousedown", "1")
        for step in range(1, 11):
            xdotool("mousemove", str(x + 5 + sign * 10 * step), str(y + 5 + sign * 8 * step))
            time.sleep(0.03)
        xdotool("mouseup", "1")
        if not stays(self.visible, 0.6):
            return False
        moved_x, moved_y, _, _ = geometry(self.panel)
        return abs(moved_x - x - sign * 100) <= 4 and abs(moved_y - y - sign * 80) <= 4

    def drop_down(self, attempt):
        """Opens a drop-down list of the settings (even attempts) or the page's context menu (odd
        ones), then closes it with Escape; the panel stays."""
        self.show()
        x, y, width, height = geometry(self.panel)
        if attempt % 2 == 0:
            # The Settings button at the top bar's end; the view's first control is a list.
            xdotool("mousemove", str(x + width - 40), str(y + 22), "click", "1")
            time.sleep(0.5)
            xdotool("key", "Tab", "space")
        else:
            xdotool("mousemove", str(x + width // 2), str(y + height // 2), "click", "3")
        opened = wait_until(lambda: len(shown_windows()) > 1, timeout=3)
        stayed = stays(self.visible, 1.0)
        xdotool("key", "Escape")
        time.sleep(0.3)
        return bool(opened) and stayed and self.visible()

    def test_toggles_drags_and_drop_downs_with_hide_on_blur(self):
        behaved = {
            "toggles": sum(self.toggle() for _ in range(TRIES)),
            "drags by the top bar": sum(self.drag(attempt) for attempt in range(TRIES)),
            "drop-downs and menus": sum(self.drop_down(attempt) for attempt in range(TRIES)),
        }
        for kind, count in behaved.items():
            print(f"FIGURE {kind} behaved: {count}/{TRIES}", file=sys.stderr)
        self.assertEqual(behaved, {kind: TRIES for kind in behaved})

    def test_using_another_window_still_hides_the_panel(self):
        self.show()
        xdotool("search", "--name", "front-peer", "windowactivate", "--sync")
        self.assertTrue(wait_until(lambda: not self.visible(), timeout=3))


class RealPageWithALargeStoredHistory(unittest.TestCase):
    """A stored history too large to travel inside the page's start message, which the page then
    fetches (its characters beyond ASCII escaped on the way): it opens whole, and the next save
    keeps it."""

    CLIPS = 4000

    def test_the_page_opens_it_whole_and_keeps_it(self):
        data = tempfile.mkdtemp(prefix="quillmar-large-")
        self.addCleanup(shutil.rmtree, data, True)
        now = int(time.time() * 1000)
        clips = [{"id": i + 1, "src": "Editor", "at": now - i * 1000,
                  "t": f"stored clip {i}: “quoted” نص, " + "copied from the editor " * 10}
                 for i in range(self.CLIPS)]
        state = os.path.join(data, "state.json")
        with open(state, "w", encoding="utf-8") as out:
            json.dump({"v": 1, "nextId": self.CLIPS + 1, "settings": {}, "clips": clips}, out,
                      ensure_ascii=False)
        self.assertGreater(os.path.getsize(state), 1 << 20)
        app = Quillmar(PROGRAM, page=None, data=data)
        self.addCleanup(app.stop)

        def saved_texts():
            try:
                with open(state, encoding="utf-8") as stored:
                    return [clip.get("t") for clip in json.load(stored)["clips"]]
            except (OSError, ValueError, KeyError):
                return None

        # Copies until one is saved: the clipboard is watched once the program is up.
        copied = lambda: xclip_copy("copied after the start") or "copied after the start" in (
            saved_texts() or [])
        self.assertTrue(wait_until(copied, timeout=40, step=1), "no save held the new copy")
        texts = saved_texts()
        self.assertEqual(len(texts), self.CLIPS + 1)
        self.assertEqual(texts[1:], [clip["t"] for clip in clips])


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
            self.assertEqual(bool(shown_windows()), kind == "show")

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
    run_tests(globals())
