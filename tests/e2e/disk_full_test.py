"""The whole program on a full disk: its data folder is a small tmpfs of its own, filled up by the
test. Saves, picture stores, board imports and the log fail cleanly, each cause is logged once,
the last saved state document and its backup stay intact with no partial files beside them, and
work resumes once space returns.

The tmpfs needs a mount namespace of its own: the script starts itself again under `unshare`
(as root, or as any user where user namespaces are allowed) with a session bus of its own, and
exits with status 77 (skipped) where neither is possible. Run under tests/support/with-display."""

import argparse
import base64
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from harness import Quillmar, noise_png, wait_until, xclip_copy, xclip_paste

PROGRAM = ""
SKIPPED = 77
TMPFS_BYTES = 8 << 20
# Room left on the "nearly full" disk: enough for log lines, too little for a save, a large
# picture or a whole board.
ROOM = 96 << 10
LOG_LINE = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ \S+ ")
NO_SPACE = os.strerror(28)  # ENOSPC


def document(name, size=0):
    return json.dumps({"name": name, "padding": "x" * size})


def room(folder):
    info = os.statvfs(folder)
    return info.f_bavail * info.f_frsize


def fill(path, leave):
    """Writes `path` until only `leave` bytes of its file system are free (none: until ENOSPC)."""
    want = max(0, room(os.path.dirname(path)) - leave) if leave else None
    block = b"\xa5" * (1 << 20)
    written = 0
    with open(path, "wb", buffering=0) as filler:
        while want is None or written < want:
            chunk = block if want is None else block[:want - written]
            try:
                written += filler.write(chunk)
            except OSError:
                break


def temporaries(folder):
    """Files of the folder (and its images folder) that a write left half done."""
    names = []
    for place in (folder, os.path.join(folder, "images")):
        names += [os.path.join(place, n) for n in os.listdir(place) if n.startswith(".")]
    return names


class FullDisk(unittest.TestCase):
    def setUp(self):
        self.data = tempfile.mkdtemp(prefix="quillmar-full-")
        subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={TMPFS_BYTES},mode=0700", "tmpfs",
                        self.data], check=True)
        self.addCleanup(shutil.rmtree, self.data, True)
        self.addCleanup(subprocess.run, ["umount", self.data])
        self.first = document("first")
        with open(os.path.join(self.data, "state.json"), "w") as state:
            state.write(self.first)  # becomes the backup once the page has started
        self.app = Quillmar(PROGRAM, data=self.data)
        self.addCleanup(self.app.stop)
        self.assertTrue(self.app.wait_ready(), "the page never became ready")
        self.app.command(cmd="keepSaves")  # every save below is the test's own
        self.fillers = [os.path.join(self.data, "filler-1"), os.path.join(self.data, "filler-2")]
        self.probes = 0

    def read(self, name):
        with open(os.path.join(self.data, name), encoding="utf-8") as contents:
            return contents.read()

    def log_lines(self):
        return self.read("log.txt").splitlines()

    def logged(self, start):
        return [line for line in self.log_lines() if line.split(" ", 2)[-1].startswith(start)]

    def images(self):
        return sorted(os.listdir(os.path.join(self.data, "images")))

    def save(self, text):
        self.app.command(cmd="save", data=text)

    def handled(self):
        """Waits until the program has handled every command given so far: a copy asked for last
        reaches the clipboard once everything before it is done."""
        self.probes += 1
        probe = f"probe {self.probes}"
        self.app.command(cmd="copy", t=probe)
        self.assertTrue(wait_until(lambda: xclip_paste() == probe.encode(), 20), probe)

    def import_board(self, board):
        """Hands a board file to the running program through a second launch."""
        before = len(self.app.messages())
        subprocess.run([PROGRAM, board], timeout=60, check=True,
                       env=dict(os.environ, QUILLMAR_DATA=self.data, QUILLMAR_WEB=self.app.page))
        return self.app.wait_for(lambda m: m["type"] == "board", 60, after=before)

    def copy_picture(self, picture):
        """The stored picture's clip message."""
        before = len(self.app.messages())
        xclip_copy(picture, "image/png")
        return self.app.wait_for(lambda m: m["type"] == "clip" and "img" in m, after=before)

    def assert_state_intact(self, saved):
        self.assertEqual(self.read("state.json"), saved, "the last save that was written")
        self.assertEqual(self.read("state.backup.json"), self.first)
        self.assertEqual(temporaries(self.data), [])

    def test_nothing_saved_is_lost_and_work_resumes_when_space_returns(self):
        board = os.path.join(self.app.root, "three.quillmar")
        with open(board, "w") as out:
            json.dump({"name": "Three", "clips": [
                {"img": {"f": f"p{n}.png", "w": 150, "h": 150,
                         "data": base64.b64encode(noise_png(150, 150)).decode()}}
                for n in range(3)]}, out)
        large_picture = noise_png(400, 300)

        # Before the disk fills: a save and a picture are written.
        acknowledged = document("acknowledged")
        self.save(acknowledged)
        self.assertTrue(wait_until(lambda: self.read("state.json") == acknowledged))
        self.assertIsNotNone(self.copy_picture(noise_png(20, 20)))
        pictures = self.images()

        # Nearly full: room for log lines only.
        fill(self.fillers[0], ROOM)
        # A failing save fills the room for a moment: the next waits until the notice is logged.
        self.save(document("not saved", 200_000))
        self.assertIsNotNone(self.app.wait_for(lambda m: m["type"] == "saveFailed"))
        for n in range(2):
            self.save(document(f"not saved again {n}", 200_000))
        self.handled()
        for n in range(2):
            xclip_copy(large_picture, "image/png")
            time.sleep(1)  # read before the next copy replaces it
            # A later copy's clip waits for the picture before it: the picture is done with.
            xclip_copy(f"text copied while the disk is full {n}")
            self.assertIsNotNone(self.app.wait_for(
                lambda m: m["type"] == "clip" and m.get("t") == f"text copied while the disk is full {n}"))
        self.assertEqual(len(self.logged("picture not stored")), 1)
        refused = self.import_board(board)
        self.assertEqual(refused and refused["data"], None)
        self.assertEqual(self.images(), pictures, "a board's pictures are stored all or none")
        self.assert_state_intact(acknowledged)

        # Full: not even the log has room. Lines longer than a page's remainder cannot fit.
        fill(self.fillers[1], 0)
        for n in range(4):
            self.app.command(cmd="log", text=f"line {n} on a full disk " + "y" * 1900)
        self.save(document("not saved on a full disk", 200_000))
        self.handled()
        time.sleep(1)  # the save's write off the main loop
        self.assertIsNone(self.app.process.poll(), "the program still runs")
        for line in self.log_lines():
            self.assertRegex(line, LOG_LINE, "every line of the log is whole")
        self.assert_state_intact(acknowledged)

        # Space returns.
        for filler in self.fillers:
            os.remove(filler)
        resumed = document("resumed", 200_000)
        self.save(resumed)
        self.assertTrue(wait_until(lambda: self.read("state.json") == resumed, 20))
        stored = self.copy_picture(large_picture)
        self.assertIsNotNone(stored)
        self.assertEqual(os.path.getsize(os.path.join(self.data, "images", stored["img"]["f"])),
                         len(large_picture))
        imported = self.import_board(board)
        self.assertTrue(imported and imported["data"])
        for clip in imported["data"]["clips"]:
            self.assertIn(clip["img"]["f"], self.images())

        saved_failures = [m for m in self.app.messages() if m["type"] == "saveFailed"]
        self.assertEqual([m["error"] for m in saved_failures], [NO_SPACE])
        self.assertEqual(len(self.logged("state not saved: " + NO_SPACE)), 1)
        self.assertEqual(len(self.logged("picture not stored: " + NO_SPACE)), 1)
        self.assertEqual(len(self.logged("board not imported: " + NO_SPACE)), 1)
        self.app.command(cmd="quit")
        self.assertEqual(self.app.process.wait(20), 0)
        self.assertEqual(self.read("state.json"), resumed)
        self.assertEqual(temporaries(self.data), [])


def in_private_mounts():
    """This script again, in a mount namespace of its own (and, as a user other than root, a user
    namespace) with a session bus of its own; None where the system allows neither."""
    flags = ["--mount"] if os.geteuid() == 0 else ["--map-root-user", "--mount"]
    probe = subprocess.run(["unshare", *flags, "true"], capture_output=True, text=True)
    if probe.returncode != 0:
        print(f"skipped: no private mount namespace for a tmpfs ({probe.stderr.strip()})")
        return None
    return ["unshare", *flags, "dbus-run-session", "--", sys.executable,
            os.path.abspath(__file__), "--inside", *sys.argv[1:]]


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--inside", action="store_true", help="already in a namespace of its own")
    options, rest = parser.parse_known_args()
    if not options.inside:
        command = in_private_mounts()
        sys.exit(subprocess.run(command).returncode if command else SKIPPED)
    PROGRAM = options.program
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
