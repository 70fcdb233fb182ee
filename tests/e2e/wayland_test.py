"""The whole program in a Wayland session (run by tests/support/with-sway): native Wayland peers
(wl-copy, wl-paste, foot, a data-control owner of several types) on one side, the program's
panel on XWayland on the other."""

import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from harness import ProgramTestCase, run_tests, Quillmar, wait_until, xdotool
from e2e_test import png, read_file, clip_text

PROGRAM = ""
PEERS = ""
FAKE_PORTAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gtk", "support",
                           "fake_portal.py")


def wl_copy(data, mime_type=None):
    if isinstance(data, str):
        data = data.encode()
    subprocess.run(["wl-copy", *(["--type", mime_type] if mime_type else [])], input=data,
                   stdout=subprocess.DEVNULL, check=True, timeout=10)


def wl_paste(mime_type="text/plain;charset=utf-8"):
    result = subprocess.run(["wl-paste", "--no-newline", "--type", mime_type],
                            capture_output=True, timeout=20)
    return result.stdout if result.returncode == 0 else None


def focused_app():
    """The app id (or X11 class) of the window sway gives the keyboard to."""
    tree = json.loads(subprocess.run(["swaymsg", "-t", "get_tree"], capture_output=True,
                                     text=True, timeout=10).stdout)
    todo = [tree]
    while todo:
        node = todo.pop()
        if node.get("focused") and node.get("type") in ("con", "floating_con"):
            return node.get("app_id") or (node.get("window_properties") or {}).get("class")
        todo.extend(node.get("nodes", []) + node.get("floating_nodes", []))
    return None


class WaylandSession(ProgramTestCase):
    def launch(self, *arguments):
        """A later launch of the program, which hands its switches to the running one."""
        return subprocess.run([PROGRAM, *arguments], capture_output=True, timeout=30,
                              env=dict(os.environ, QUILLMAR_DATA=self.app.data)).returncode

    def panel_visible(self):
        return xdotool("search", "--onlyvisible", "--class", "Quillmar").strip() != ""

    def test_choices_are_logged(self):
        output = lambda: read_file(os.path.join(self.app.root, "output.txt"))
        self.assertIn("clipboard through zwlr_data_control_manager_v1", output())
        self.assertIn("paste through zwp_virtual_keyboard_manager_v1", output())
        self.assertIn("applications through zwlr_foreign_toplevel_manager_v1", output())

    def test_wl_copy_text_reaches_the_page(self):
        wl_copy("copied by a Wayland client ✓")
        clip = self.app.wait_for(clip_text("copied by a Wayland client ✓"))
        self.assertIsNotNone(clip)

    def test_copy_with_the_password_hint_is_skipped(self):
        owner = self.background([os.path.join(PEERS, "e2e", "wl_offer_peer"),
                                 "text/plain;charset=utf-8", "hidden by the hint",
                                 "x-kde-passwordManagerHint", "secret"])
        self.assertEqual(owner.stdout.readline().strip(), b"ready")
        time.sleep(1.0)  # more than two polls
        wl_copy("after the hint")
        self.assertIsNotNone(self.app.wait_for(clip_text("after the hint")))
        self.assertIsNone(self.app.wait_for(clip_text("hidden by the hint"), timeout=0))

    def test_png_is_stored_byte_for_byte(self):
        picture = png(41, 23)
        wl_copy(picture, "image/png")
        clip = self.app.wait_for(lambda m: m["type"] == "clip" and "img" in m)
        self.assertIsNotNone(clip)
        self.assertEqual((clip["img"]["w"], clip["img"]["h"]), (41, 23))
        with open(os.path.join(self.app.data, "images", clip["img"]["f"]), "rb") as stored:
            self.assertEqual(stored.read(), picture)

    def test_copy_from_the_page_is_readable_by_wl_paste_and_not_recorded(self):
        large = "twenty megabytes " * (20 * 1024 * 1024 // 17)
        for text in ("copied by the page", large):
            self.app.command(cmd="copy", t=text)
            self.assertTrue(wait_until(lambda t=text: wl_paste() == t.encode(), timeout=30))
        time.sleep(1.0)
        wl_copy("a later Wayland copy")
        self.assertIsNotNone(self.app.wait_for(clip_text("a later Wayland copy")))
        self.assertIsNone(self.app.wait_for(clip_text("copied by the page"), timeout=0))

    def test_paste_types_the_clip_into_foot(self):
        out = os.path.join(self.app.root, "foot.txt")
        self.background(["foot", "--app-id", "paste-foot", "sh", "-c", f"stty -icanon; cat > {out}"])
        self.assertTrue(wait_until(lambda: focused_app() == "paste-foot"), focused_app())
        self.app.command(cmd="paste", t="typed into foot")
        self.assertTrue(wait_until(lambda: read_file(out) == "typed into foot"), read_file(out))

    def test_a_native_application_in_front_is_named_as_the_source(self):
        self.background(["foot", "--app-id", "foot", "sleep", "60"])
        self.assertTrue(wait_until(lambda: focused_app() == "foot"), focused_app())
        wl_copy("copied with foot in front")
        clip = self.app.wait_for(clip_text("copied with foot in front"))
        self.assertEqual(clip and clip["src"], "Foot")  # the name of its desktop entry

    def test_toggle_and_next_are_forwarded_to_the_running_program(self):
        before = len(self.app.messages())
        self.assertEqual(self.launch("--toggle"), 0)
        shown = self.app.wait_for(lambda m: m["type"] == "show", after=before)
        self.assertEqual(shown and shown["reason"], "hotkey")
        self.assertTrue(wait_until(self.panel_visible))
        self.assertTrue(wait_until(lambda: focused_app() == "Quillmar"), focused_app())
        self.assertEqual(self.launch("--toggle"), 0)
        self.assertTrue(wait_until(lambda: not self.panel_visible()))

        before = len(self.app.messages())
        self.assertEqual(self.launch("--next"), 0)
        self.assertIsNotNone(self.app.wait_for(lambda m: m["type"] == "next", after=before))
        self.assertFalse(self.panel_visible())


class ForcedBackends(unittest.TestCase):
    """QUILLMAR_BACKENDS picks the X11 clipboard and a paste left to the user, though the
    compositor offers data-control and a virtual keyboard; a candidate it does not know changes
    nothing."""

    def test_the_named_backends_are_used_and_logged(self):
        app = Quillmar(PROGRAM, environment={
            "QUILLMAR_BACKENDS": "clipboard=x11,paste=clipboard,applications=telepathy"})
        self.addCleanup(app.stop)
        self.assertTrue(app.wait_ready())
        output = read_file(os.path.join(app.root, "output.txt"))
        self.assertIn("clipboard: x11, as QUILLMAR_BACKENDS asks", output)
        self.assertIn("paste: clipboard, as QUILLMAR_BACKENDS asks", output)
        self.assertNotIn("zwp_virtual_keyboard_manager_v1", output)
        self.assertIn('applications has no candidate "telepathy"', output)
        self.assertIn("applications through zwlr_foreign_toplevel_manager_v1", output)


class ShortcutsThroughThePortal(unittest.TestCase):
    """The whole program with a GlobalShortcuts portal on the session bus (the fake one of the
    backend tests): the portal's own labels reach the page once it has answered, and its
    activations act as the shortcuts."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="quillmar-portal-")
        cls.portal_log = os.path.join(cls.scratch, "portal.log")
        cls.portal = subprocess.Popen([FAKE_PORTAL, cls.portal_log])
        if not wait_until(lambda: "ready" in read_file(cls.portal_log)):
            cls.tearDownClass()
            raise RuntimeError("the fake portal did not start")
        cls.app = Quillmar(PROGRAM)
        if not cls.app.wait_ready():
            cls.tearDownClass()
            raise RuntimeError("the page never became ready")

    @classmethod
    def tearDownClass(cls):
        if getattr(cls, "app", None):
            cls.app.stop()
        cls.portal.terminate()
        cls.portal.wait()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_the_portals_labels_reach_the_page_and_its_activations_act(self):
        self.assertIn("shortcuts through the GlobalShortcuts portal",
                      read_file(os.path.join(self.app.root, "output.txt")))
        table = self.app.wait_for(lambda m: m["type"] == "shortcuts"
                                  and m["shortcuts"][1]["label"] == "Portal ALT+LOGO+v")
        self.assertIsNotNone(table)
        self.assertEqual(table["shortcuts"][0]["label"], "Portal SHIFT+LOGO+v")
        self.assertEqual(table["shortcuts"][2]["label"], "Ctrl+Super+V")  # not bound: ours

        before = len(self.app.messages())
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.portal.Desktop",
                        "--object-path", "/org/freedesktop/portal/desktop",
                        "--method", "org.quillmar.FakePortal.Press", "slot2"],
                       stdout=subprocess.DEVNULL, check=True, timeout=10)
        self.assertIsNotNone(self.app.wait_for(lambda m: m["type"] == "next", after=before))


if __name__ == "__main__":
    run_tests(globals())
