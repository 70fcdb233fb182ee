"""The whole program under a private X display (run by tests/support/with-display), with xclip,
xdotool, xterm and a GTK entry as the other programs on the desktop."""

import os
import subprocess
import time
import unittest
import struct
import zlib

from harness import ProgramTestCase, run_tests, Quillmar, wait_until, xclip_copy, xclip_paste, xdotool, command_name, quit_while_recognising

PROGRAM = ""
PEERS = ""


def png(width, height):
    """A small valid PNG of one grey colour."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    rows = b"".join(b"\x00" + b"\x80\x80\x80" * width for _ in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows))
            + chunk(b"IEND", b""))


def read_file(path):
    try:
        with open(path, encoding="utf-8") as contents:
            return contents.read()
    except OSError:
        return ""


def clip_text(text):
    return lambda m: m["type"] == "clip" and m.get("t") == text


class WholeProgram(ProgramTestCase):
    def front_window(self, title, argv):
        self.background(argv)
        xdotool("search", "--sync", "--name", title, "windowactivate", "--sync")

    def test_text_copied_elsewhere_reaches_the_page(self):
        xclip_copy("copied in another program ✓")
        clip = self.app.wait_for(clip_text("copied in another program ✓"))
        self.assertIsNotNone(clip)
        self.assertIsInstance(clip["at"], int)

    def test_concealed_and_transient_copies_are_not_recorded(self):
        for marker in ("x-kde-passwordManagerHint", "org.nspasteboard.TransientType"):
            owner = self.background([os.path.join(PEERS, "gtk", "x_peer"), "own",
                                     f"UTF8_STRING=hidden by {marker}", f"{marker}=secret"])
            owner.stdout.readline()  # "ready"
            time.sleep(1.0)  # more than two polls
            xclip_copy(f"after {marker}")
            self.assertIsNotNone(self.app.wait_for(clip_text(f"after {marker}")))
            self.assertIsNone(self.app.wait_for(clip_text(f"hidden by {marker}"), timeout=0))

    def test_copies_in_quick_succession_are_each_recorded(self):
        for spacing in (0.2, 0.05):
            texts = [f"quick copy {spacing} #{n}" for n in range(10)]
            for text in texts:
                started = time.monotonic()
                xclip_copy(text)
                time.sleep(max(0.0, spacing - (time.monotonic() - started)))
            self.assertIsNotNone(self.app.wait_for(clip_text(texts[-1])), spacing)
            recorded = [t for t in texts if self.app.wait_for(clip_text(t), timeout=0)]
            self.assertEqual(recorded, texts, spacing)

    def test_copied_picture_is_stored_and_reported_with_its_size(self):
        before = len(self.app.messages())
        xclip_copy(png(37, 21), "image/png")
        clip = self.app.wait_for(lambda m: m["type"] == "clip" and "img" in m, after=before)
        self.assertIsNotNone(clip)
        self.assertEqual((clip["img"]["w"], clip["img"]["h"]), (37, 21))
        stored = os.path.join(self.app.data, "images", clip["img"]["f"])
        self.assertGreater(os.path.getsize(stored), 0)

    def test_a_copy_offering_only_jpeg_webp_or_gif_is_stored_as_png(self):
        # The GIF is an animation of two frames: its first is stored.
        for kind, width in (("jpeg", 43), ("webp", 44), ("gif", 45)):
            with self.subTest(kind):
                path = os.path.join(self.app.root, f"copied.{kind}")
                subprocess.run([os.path.join(PEERS, "e2e", "picture_file"), kind, str(width), "29",
                                path], check=True)
                with open(path, "rb") as picture:
                    xclip_copy(picture.read(), f"image/{kind}")
                clip = self.app.wait_for(
                    lambda m: m["type"] == "clip" and m.get("img", {}).get("w") == width)
                self.assertIsNotNone(clip)
                self.assertEqual(clip["img"]["h"], 29)
                with open(os.path.join(self.app.data, "images", clip["img"]["f"]), "rb") as stored:
                    self.assertEqual(stored.read(8), b"\x89PNG\r\n\x1a\n")

    def test_copy_from_the_page_reaches_the_clipboard_and_is_not_recorded(self):
        self.app.command(cmd="copy", t="copied by the page")
        self.assertTrue(wait_until(lambda: xclip_paste() == "copied by the page".encode()))
        time.sleep(1.0)
        xclip_copy("a later copy")
        self.assertIsNotNone(self.app.wait_for(clip_text("a later copy")))
        self.assertIsNone(self.app.wait_for(clip_text("copied by the page"), timeout=0))

    def test_open_shortcut_shows_and_hides_the_panel_and_focus_returns(self):
        def panel_visible():
            return xdotool("search", "--onlyvisible", "--class", "Quillmar").strip() != ""
        self.front_window("focus-peer", [os.path.join(PEERS, "e2e", "entry_peer"),
                                         os.path.join(self.app.root, "focus.txt"), "focus-peer"])
        before = len(self.app.messages())
        xdotool("key", "super+shift+v")
        shown = self.app.wait_for(lambda m: m["type"] == "show", after=before)
        self.assertEqual(shown and shown["reason"], "hotkey")
        self.assertTrue(wait_until(panel_visible))
        time.sleep(0.3)
        xdotool("key", "super+shift+v")
        self.assertTrue(wait_until(lambda: not panel_visible()))
        active = lambda: xdotool("getactivewindow", "getwindowname").strip() == "focus-peer"
        self.assertTrue(wait_until(active), xdotool("getactivewindow", "getwindowname"))

    def test_paste_lands_in_a_gtk_entry_also_after_the_paste_next_shortcut(self):
        out = os.path.join(self.app.root, "entry.txt")
        self.front_window("entry-peer", [os.path.join(PEERS, "e2e", "entry_peer"), out, "entry-peer"])
        read = lambda: read_file(out)
        self.app.command(cmd="paste", t="pasted once")
        self.assertTrue(wait_until(lambda: read() == "pasted once"), read())

        self.app.command(cmd="setNext", t=" and next")
        time.sleep(0.3)
        before = len(self.app.messages())
        # The shortcut's modifiers stay down while the paste happens.
        xdotool("keydown", "super+alt")
        self.addCleanup(xdotool, "keyup", "super+alt")
        xdotool("key", "super+alt+v")
        self.assertIsNotNone(self.app.wait_for(lambda m: m["type"] == "next", after=before))
        self.assertTrue(wait_until(lambda: read() == "pasted once and next"), read())

    def test_paste_lands_in_xterm(self):
        out = os.path.join(self.app.root, "xterm.txt")
        self.front_window("paste-xterm", ["xterm", "-title", "paste-xterm", "-e", "sh", "-c",
                                          f"stty -icanon; cat > {out}"])
        self.app.command(cmd="paste", t="into the terminal")
        read = lambda: read_file(out)
        self.assertTrue(wait_until(lambda: read() == "into the terminal"), read())

    def test_zz_killed_web_process_reloads_the_page_and_queued_messages_arrive(self):
        web = [p for p in self.app.pids() if command_name(p).startswith("WebKitWebProces")]
        self.assertTrue(web)
        inits = sum(1 for m in self.app.messages() if m["type"] == "init")
        os.kill(web[0], 9)
        # A copy at the moment of the crash may be handed to the dead page before the program
        # knows it is gone; one made after that waits for the next page.
        xclip_copy("copied as the page died")
        self.assertTrue(wait_until(
            lambda: "web content stopped" in read_file(os.path.join(self.app.data, "log.txt"))))
        xclip_copy("copied while the page was gone")
        reload = wait_until(lambda: [m for m in self.app.messages() if m["type"] == "init"][inits:], 30)
        self.assertTrue(reload)
        for text in ("copied as the page died", "copied while the page was gone"):
            clip = self.app.wait_for(clip_text(text))
            self.assertIsNotNone(clip, text)
            self.assertGreaterEqual(clip["pageAt"], reload[0]["pageAt"], text)
        arrived = [m.get("t") for m in self.app.messages() if m["type"] == "clip"]
        self.assertLess(arrived.index("copied as the page died"),
                        arrived.index("copied while the page was gone"))


class Quitting(unittest.TestCase):
    def test_the_last_copy_stays_with_the_clipboard_manager_after_quit(self):
        manager = subprocess.Popen([os.path.join(PEERS, "gtk", "x_peer"), "manager"],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (manager.kill(), manager.wait(), manager.stdout.close()))
        manager.stdout.readline()  # "ready"
        app = Quillmar(PROGRAM)
        self.addCleanup(app.stop)
        self.assertTrue(app.wait_ready())
        app.command(cmd="copy", t="copied before quitting")
        self.assertTrue(wait_until(lambda: xclip_paste() == b"copied before quitting"))
        app.command(cmd="quit")
        self.assertEqual(app.process.wait(10), 0)
        self.assertEqual(xclip_paste(), b"copied before quitting")

    def test_quit_while_recognising_a_large_noisy_picture_ends_within_its_bound(self):
        took, running, left = quit_while_recognising(PROGRAM)
        self.assertIn("quillmar-recogn", running)  # the recognition was under way
        self.assertLess(took, 2.0)
        self.assertEqual([name for name in left if name.startswith("quillmar")], [])


if __name__ == "__main__":
    run_tests(globals())
