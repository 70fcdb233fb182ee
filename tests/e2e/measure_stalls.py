"""Prints how long the program's main loop stalls (longest and 99th percentile, in ms) while it
deals with input it does not control, one JSON line per scenario:
  idle         five seconds of nothing, the floor the machine's own load sets
  owners       hostile clipboard owners (never answers, TARGETS only, INCR stalled, trickling, a
               million targets, a 100 MB picture, 100 MB of text), each followed by an ordinary copy
  pictures     7700x7700 pictures offered on the clipboard (PNG, TIFF, JPEG)
               and dropped into the screenshots folder (JPEG, TIFF)
  board        a board of about 100 MB handed over by a second launch
  screenshots  a burst of 20 new screenshots (1920x1080 PNG)
The program records its own main-loop lateness every 10 ms (QUILLMAR_STALL_PROBE); each
scenario's figures come from two readings of that record, taken before and after it. Asserts
nothing. Run under tests/support/with-display:
  tests/support/with-display python3 tests/e2e/measure_stalls.py --program build/quillmar \\
      --peers build/tests [scenario ...]"""

import argparse
import base64
import json
import os
import shutil
import subprocess
import tempfile
import time

from harness import Quillmar, noise_png, wait_until, xclip_copy

RECORD_INTERVAL = 1.2  # the program rewrites its record once a second
OWNERS = [
    ("never answers", ["--stall", "UTF8_STRING=x"]),
    ("answers TARGETS only", ["--targets-only", "UTF8_STRING=x"]),
    ("starts INCR and stalls", ["--incr-stall", "UTF8_STRING=#5000"]),
    ("trickles a byte every 0.3 s", ["--trickle=0.3", "UTF8_STRING=#100"]),
    ("offers a million targets", ["--junk-targets=1000000", "UTF8_STRING=x"]),
    ("offers a 100 MB picture", ["image/png=#100000000"]),
    ("offers 100 MB of text", ["UTF8_STRING=#100000000"]),
]


def lateness(record):
    try:
        with open(record) as figures:
            return {int(late): count for late, count in json.load(figures)["histogram"].items()}
    except (OSError, ValueError, KeyError):
        return {}


def stalls(before, after):
    """Longest and 99th-percentile lateness of the runs recorded between two readings."""
    counts = {late: after[late] - before.get(late, 0) for late in after
              if after[late] > before.get(late, 0)}
    total = sum(counts.values())
    if not total:
        return {"samples": 0}
    wanted, seen, p99 = int(0.99 * (total - 1)), 0, 0
    for late in sorted(counts):
        seen += counts[late]
        if seen > wanted:
            p99 = late
            break
    return {"stall_max_ms": max(counts), "stall_p99_ms": p99, "samples": total}


class Measurer:
    def __init__(self, options, folder):
        self.options, self.folder = options, folder
        self.record = os.path.join(folder, "stalls.json")
        self.pictures = os.path.join(folder, "pictures")
        self.shots = os.path.join(self.pictures, "Screenshots")
        os.makedirs(self.shots)
        # The program finds the pictures folder the desktop's way: user-dirs.dirs.
        config = os.environ.get("XDG_CONFIG_HOME") or os.path.expanduser("~/.config")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "user-dirs.dirs"), "w") as dirs:
            dirs.write(f'XDG_PICTURES_DIR="{self.pictures}"\n')
        self.app = Quillmar(options.program, environment={"QUILLMAR_STALL_PROBE": self.record})
        if not self.app.wait_ready(60):
            raise SystemExit("the page never became ready")

    def measure(self, name, act):
        time.sleep(RECORD_INTERVAL)
        before = lateness(self.record)
        started = time.monotonic()
        outcome = act() or {}
        took = time.monotonic() - started
        time.sleep(RECORD_INTERVAL)
        print(json.dumps({"scenario": name, **stalls(before, lateness(self.record)),
                          "took_s": round(took, 2), **outcome}), flush=True)

    def picture(self, kind, width, height):
        path = os.path.join(self.folder, f"{kind}-{width}x{height}.{kind}")
        if not os.path.exists(path):
            subprocess.run([os.path.join(self.options.peers, "e2e", "picture_file"), kind,
                            str(width), str(height), path], check=True)
        return path

    def clip_after(self, before, predicate, timeout):
        return self.app.wait_for(lambda m: m["type"] == "clip" and predicate(m), timeout,
                                 after=before)

    def copy_and_wait(self, text, timeout=20):
        before = len(self.app.messages())
        xclip_copy(text)
        return self.clip_after(before, lambda m: m.get("t") == text, timeout) is not None

    # ---- scenarios ----

    def idle(self):
        self.measure("idle", lambda: time.sleep(5))

    def owners(self):
        for name, options in OWNERS:
            def act():
                owner = subprocess.Popen([os.path.join(self.options.peers, "gtk", "x_peer"), "own",
                                          *options], stdout=subprocess.PIPE,
                                         stderr=subprocess.DEVNULL)
                owner.stdout.readline()  # "ready"
                time.sleep(3)  # past every read deadline
                recorded = self.copy_and_wait(f"after the owner that {name}")
                owner.kill()
                owner.wait()
                owner.stdout.close()
                return {"later_copy_recorded": recorded}
            self.measure(f"owner: {name}", act)

    def pictures_offered(self):
        for kind, target in (("png", "image/png"), ("tiff", "image/tiff"), ("jpeg", "image/jpeg")):
            path = self.picture(kind, 7700, 7700)

            def act():
                before = len(self.app.messages())
                with open(path, "rb") as picture:
                    xclip_copy(picture.read(), target)
                stored = self.clip_after(before, lambda m: "img" in m, 60)
                return {"file_MB": round(os.path.getsize(path) / 1e6, 1),
                        "stored": bool(stored), "later_copy_recorded":
                            self.copy_and_wait(f"after the {kind} picture", 60)}
            self.measure(f"clipboard: 7700x7700 {kind.upper()}", act)
        self.set_screenshots(True)
        for kind in ("jpeg", "tiff"):
            path = self.picture(kind, 7700, 7700)

            def act():
                before = len(self.app.messages())
                self.drop_screenshot(path, f"Screenshot from 7700.{kind}")
                return {"stored": bool(self.clip_after(before, lambda m: m.get("shot"), 120))}
            self.measure(f"screenshot: 7700x7700 {kind.upper()}", act)
        self.set_screenshots(False)

    def board(self):
        board = os.path.join(self.folder, "large.quillmar")
        picture = base64.b64encode(noise_png(2400, 1700)).decode()
        with open(board, "w") as out:
            json.dump({"name": "Large", "clips": [
                {"img": {"f": f"p{n}.png", "w": 2400, "h": 1700, "data": picture}}
                for n in range(6)]}, out)

        def act():
            before = len(self.app.messages())
            started = time.monotonic()
            subprocess.run([self.options.program, board], timeout=300, env=dict(
                os.environ, QUILLMAR_DATA=self.app.data, QUILLMAR_WEB=self.app.page))
            answered = time.monotonic() - started
            arrived = self.app.wait_for(lambda m: m["type"] == "board", 300, after=before)
            clips = (arrived or {}).get("data", {}).get("clips", [])
            return {"board_MB": round(os.path.getsize(board) / 1e6, 1),
                    "second_launch_answered_s": round(answered, 2),
                    "board_message_after_s": round(time.monotonic() - started, 2),
                    "pictures_restored": sum(1 for clip in clips if clip.get("img"))}
        self.measure("board import: 100 MB", act)

    def screenshots(self):
        path = self.picture("png", 1920, 1080)
        self.set_screenshots(True)

        def act():
            before = len(self.app.messages())
            for n in range(20):
                self.drop_screenshot(path, f"Screenshot from burst {n:02}.png")
            arrived = wait_until(lambda: sum(1 for m in self.app.messages()[before:]
                                             if m["type"] == "clip" and m.get("shot")) >= 20, 180)
            return {"file_MB": round(os.path.getsize(path) / 1e6, 1),
                    "recorded": sum(1 for m in self.app.messages()[before:]
                                    if m["type"] == "clip" and m.get("shot")),
                    "all_arrived": bool(arrived)}
        self.measure("screenshots: burst of 20", act)
        self.set_screenshots(False)

    # ---- helpers ----

    def set_screenshots(self, on):
        self.app.command(cmd="settings", shortcut="shift-cmd-v", nextShortcut="opt-cmd-v",
                         hideOnBlur=False, record=True, recordImages=True, skipPasswords=True,
                         shots=on, startAtLogin=False)
        time.sleep(1)

    def drop_screenshot(self, source, name):
        """A capture as screenshot tools save one: written beside, then renamed into place."""
        hidden = os.path.join(self.shots, "." + name)
        shutil.copyfile(source, hidden)
        os.replace(hidden, os.path.join(self.shots, name))


SCENARIOS = {"idle": Measurer.idle, "owners": Measurer.owners, "pictures": Measurer.pictures_offered,
             "board": Measurer.board, "screenshots": Measurer.screenshots}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--peers", required=True, help="the build's tests folder")
    parser.add_argument("scenarios", nargs="*", help=" ".join(SCENARIOS) + " (all by default)")
    options = parser.parse_args()
    unknown = set(options.scenarios) - set(SCENARIOS)
    if unknown:
        parser.error(f"no scenario {', '.join(sorted(unknown))}")
    folder = tempfile.mkdtemp(prefix="quillmar-stalls-")
    measurer = None
    try:
        measurer = Measurer(options, folder)
        for scenario in options.scenarios or SCENARIOS:
            SCENARIOS[scenario](measurer)
    finally:
        if measurer:
            measurer.app.stop()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
