"""The whole program under a real desktop shell with the real portals (run by
tests/support/with-shell): GNOME Shell 43 with its custom keybindings run by gsd-media-keys, or
KWin 5.27 with its GlobalShortcuts portal; on both, a paste through the RemoteDesktop portal into a
native Wayland text field and what a restart does to the grant. Prints the paste latency through
the portal and how long the portal's session stays open per paste (figures, not asserted)."""

import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from harness import Quillmar, run_tests, wait_until, xdotool
from e2e_test import read_file
from shell_input import GLib, MutterRemoteDesktop, PortalKeyboard

PROGRAM = ""
PEERS = ""
# "gnome" or "kde": the shell the suite runs under, from --shell=NAME (read before the classes,
# which are skipped by it).
SHELL = next((a.split("=", 1)[1] for a in sys.argv if a.startswith("--shell=")), "")
sys.argv = [a for a in sys.argv if not a.startswith("--shell=")]
# Where GNOME's remote desktop dialog puts its switch and its button on a 1280×800 screen.
ALLOW_SWITCH = (820, 340)
SHARE_BUTTON = (842, 289)
STARTED = "paste through the RemoteDesktop portal's keyboard"
MEDIA_KEYS = "org.gnome.settings-daemon.plugins.media-keys"


def gsettings(*arguments):
    """A value read with `gsettings get`."""
    text = subprocess.run(["gsettings", "get", *arguments], capture_output=True, text=True,
                          timeout=10).stdout
    return GLib.Variant.parse(None, text, None, None).unpack()


def panel_visible():
    return xdotool("search", "--onlyvisible", "--class", "Quillmar").strip() != ""


def portal_version():
    reply = subprocess.run(
        ["gdbus", "call", "--session", "--dest", "org.freedesktop.portal.Desktop",
         "--object-path", "/org/freedesktop/portal/desktop", "--method",
         "org.freedesktop.DBus.Properties.Get", "org.freedesktop.portal.RemoteDesktop", "version"],
        capture_output=True, text=True, timeout=10).stdout
    return int(reply.split("uint32")[1].split(">")[0])


class Entry:
    """A native Wayland GTK entry (entry_peer with GDK_BACKEND=wayland): its text, and the focus
    lines it prints, read as they come."""

    def __init__(self, name):
        self.folder = tempfile.mkdtemp(prefix="quillmar-entry-")
        self.path = os.path.join(self.folder, "text")
        self.process = subprocess.Popen([os.path.join(PEERS, "e2e", "entry_peer"), self.path, name],
                                        env=dict(os.environ, GDK_BACKEND="wayland"),
                                        stdout=subprocess.PIPE, text=True)
        self.lines = []
        threading.Thread(target=lambda: self.lines.extend(self.process.stdout), daemon=True).start()

    def text(self):
        return read_file(self.path)

    def wait_focus(self, line, after=0, timeout=15):
        """Whether `line` ("focused", "unfocused") came after the first `after` lines."""
        return wait_until(lambda: f"{line}\n" in self.lines[after:], timeout=timeout)

    def close(self):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()
        shutil.rmtree(self.folder, ignore_errors=True)


KEYBOARD = None


def keyboard():
    """The test's own keyboard, one for the whole run as a seat's would be: Mutter's remote
    desktop under GNOME (it also gives the headless seat its keyboard, and a pointer for the
    portal's dialog), a portal session under KDE. Headless Mutter 43 takes no input from a second
    remote-desktop session once a first one has closed: windows opened after get no focus, even
    when clicked."""
    global KEYBOARD
    if KEYBOARD is None:
        KEYBOARD = MutterRemoteDesktop() if SHELL == "gnome" else PortalKeyboard()
    return KEYBOARD


def tearDownModule():
    if KEYBOARD is not None:
        KEYBOARD.close()


class ShellSession(unittest.TestCase):
    """One program run per class, in the shell the suite runs under, with the test's keyboard."""

    @classmethod
    def setUpClass(cls):
        cls.keyboard = keyboard()
        if SHELL == "gnome" and not cls.keyboard.leave_overview():
            raise RuntimeError("GNOME Shell's overview does not close")
        cls.app = cls.start()
        cls.pastes = []  # seconds from each paste command to the text in the entry
        cls.session_open = None  # when the program's portal session started

    @classmethod
    def tearDownClass(cls):
        cls.stop()

    @classmethod
    def start(cls):
        app = Quillmar(PROGRAM)
        if not app.wait_ready():
            app.stop()
            raise RuntimeError("the page never became ready")
        return app

    @classmethod
    def stop(cls):
        """Stops the program and prints how long its portal session was open per paste."""
        if cls.session_open is not None and cls.pastes:
            open_for = time.monotonic() - cls.session_open
            print(f"\n{SHELL}: the RemoteDesktop session was open {open_for:.1f} s for "
                  f"{len(cls.pastes)} pastes: {open_for / len(cls.pastes):.2f} s per paste")
        cls.app.stop()
        cls.session_open = None
        cls.pastes = []

    def output(self):
        return read_file(os.path.join(self.app.root, "output.txt"))

    def entry(self, name):
        """A native entry in front, closed when the case ends. A Super let go alone opens GNOME's
        overview, where a new window gets no focus: the overview is left first."""
        if SHELL == "gnome":
            self.assertTrue(self.keyboard.leave_overview(), "GNOME's overview stays open")
        entry = Entry(name)
        self.addCleanup(entry.close)
        self.assertTrue(entry.wait_focus("focused"), f"the entry {name!r} was never given the focus")
        return entry

    def paste(self, entry, text, timeout=10):
        """Pastes `text`, which must arrive at the end of the entry; returns the seconds it took."""
        before = entry.text()
        started = time.monotonic()
        self.app.command(cmd="paste", t=text)
        self.assertTrue(wait_until(lambda: entry.text() == before + text, timeout=timeout),
                        entry.text())
        return time.monotonic() - started

    def grant(self, entry, seen):
        """Accepts GNOME's remote desktop dialog as a user would, once it has taken the focus from
        the entry (after its first `seen` focus lines): the switch, then the button, clicked. The
        session does not start before. The dialog may not take clicks before its first frames: the
        button (which takes none until the switch is on) is tried first on each round, so that a
        round that missed the switch or the button is mended by the next."""
        self.assertTrue(entry.wait_focus("unfocused", after=seen), entry.lines)
        self.assertNotIn(STARTED, self.output())
        for _ in range(5):
            self.keyboard.click(*SHARE_BUTTON)
            if wait_until(lambda: STARTED in self.output(), timeout=0.5):
                return
            self.keyboard.click(*ALLOW_SWITCH)
            time.sleep(0.3)
            self.keyboard.click(*SHARE_BUTTON)
            if wait_until(lambda: STARTED in self.output(), timeout=1.5):
                return
        self.fail("the remote desktop dialog took none of the clicks")

    def first_paste(self, entry, text):
        """The first paste of a run opens the program's portal session (GNOME asks first, KDE
        shows nothing that takes the focus); the text lands once it is up and the entry has the
        focus back. Returns the seconds it took."""
        seen = len(entry.lines)
        before = entry.text()
        started = time.monotonic()
        self.app.command(cmd="paste", t=text)
        if SHELL == "gnome":
            self.grant(entry, seen)
        self.assertTrue(wait_until(lambda: STARTED in self.output(), timeout=15), self.output())
        type(self).session_open = time.monotonic()
        self.assertTrue(wait_until(lambda: entry.text() == before + text),
                        (entry.text(), entry.lines))
        if SHELL == "kde":
            self.assertNotIn("unfocused\n", entry.lines[seen:])
        return time.monotonic() - started


class NativePaste(ShellSession):
    def test_paste_into_a_native_entry_after_one_grant_and_after_a_restart(self):
        entry = self.entry("native-entry")
        opening = self.first_paste(entry, "first")
        if SHELL == "kde":
            print(f"\n{SHELL}: the first paste, which opens the session: {opening * 1000:.0f} ms")
        for number in range(5):
            time.sleep(0.2)  # a user's pace
            self.pastes.append(self.paste(entry, f" {number}"))
        print(f"\n{SHELL}: paste command → text in the native entry, after the grant: median "
              f"{statistics.median(self.pastes) * 1000:.0f} ms, "
              f"max {max(self.pastes) * 1000:.0f} ms over {len(self.pastes)} pastes")

        # A restart: where the portal has no restore token (version 1) the grant is not kept.
        version = portal_version()
        type(self).stop()
        type(self).app = self.start()
        self.first_paste(entry, " again")
        self.assertEqual(entry.text(), "first 0 1 2 3 4 again")
        asked = "asks again (its dialog, accepted as before)" if SHELL == "gnome" else \
            "asks nothing of an unsandboxed program"
        print(f"\n{SHELL}: RemoteDesktop version {version}: after a restart the portal {asked}")
        if SHELL == "gnome":
            self.assertEqual(version, 1)


@unittest.skipUnless(SHELL == "gnome", "GNOME Shell only")
class GnomeCustomShortcuts(ShellSession):
    def keybinding(self, slot, key):
        path = f"/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/quillmar{slot}/"
        return gsettings(f"{MEDIA_KEYS}.custom-keybinding:{path}", key)

    def shell_grabs(self):
        """The serial numbers of the shell's answers to key grabs asked of it, as they come: a
        binding of gsd-media-keys works once the shell has answered its grab."""
        monitor = subprocess.Popen(
            ["dbus-monitor", "--session", "type='method_call',interface='org.gnome.Shell'",
             "type='method_return'"], stdout=subprocess.PIPE, text=True)
        self.addCleanup(lambda: (monitor.kill(), monitor.wait(), monitor.stdout.close()))
        asked, answered = set(), []

        def read():
            for line in monitor.stdout:
                if "member=GrabAccelerator" in line:
                    asked.add(re.search(r" serial=(\d+)", line).group(1))
                elif "reply_serial=" in line:
                    if re.search(r"reply_serial=(\d+)", line).group(1) in asked:
                        answered.append(line)
        threading.Thread(target=read, daemon=True).start()
        return answered

    def test_shortcuts_are_written_once_agreed_and_pressing_one_shows_the_panel(self):
        self.assertNotIn("quillmar", str(gsettings(MEDIA_KEYS, "custom-keybindings")))
        grabs = self.shell_grabs()
        before = len(self.app.messages())
        self.app.command(cmd="settings", shortcut="shift-cmd-v", nextShortcut="opt-cmd-v",
                         record=True, desktopShortcuts="on")
        answer = self.app.wait_for(lambda m: m["type"] == "hotkeys", after=before)
        self.assertTrue(answer and answer.get("desktop"), answer)
        self.assertIn("quillmar", str(gsettings(MEDIA_KEYS, "custom-keybindings")))
        commands = [self.keybinding(slot, "command") for slot in (1, 2)]
        self.assertEqual(commands, [f"'{os.path.abspath(PROGRAM)}' --toggle",
                                    f"'{os.path.abspath(PROGRAM)}' --next"])
        self.assertEqual(self.keybinding(1, "binding"), "<Shift><Super>v")

        # gsd-media-keys runs "quillmar --toggle", which hands over to the running program.
        self.assertTrue(wait_until(lambda: grabs), "gsd-media-keys grabbed no keys")
        before = len(self.app.messages())
        self.keyboard.chord("Shift", "Super", "v")
        shown = self.app.wait_for(lambda m: m["type"] == "show", after=before, timeout=15)
        self.assertEqual(shown and shown["reason"], "hotkey")
        self.assertTrue(wait_until(panel_visible))

        self.app.command(cmd="settings", shortcut="shift-cmd-v", nextShortcut="opt-cmd-v",
                         record=True, desktopShortcuts="off")
        self.assertTrue(wait_until(
            lambda: "quillmar" not in str(gsettings(MEDIA_KEYS, "custom-keybindings"))))


@unittest.skipUnless(SHELL == "kde", "KWin only")
class KdePortalShortcuts(ShellSession):
    def test_the_portal_binds_the_shortcuts_and_pressing_one_shows_the_panel(self):
        self.assertTrue(wait_until(
            lambda: "global shortcuts bound through the GlobalShortcuts portal" in self.output()),
            self.output())
        before = len(self.app.messages())
        self.keyboard.chord("Shift", "Super", "v")
        shown = self.app.wait_for(lambda m: m["type"] == "show", after=before)
        self.assertEqual(shown and shown["reason"], "hotkey")
        self.assertTrue(wait_until(panel_visible))


if __name__ == "__main__":
    run_tests(globals())
