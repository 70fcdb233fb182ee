"""Runs the whole program on the current X display, with the tests' own page or the real one, and
reads back what the tests' page received (it writes every message into the program's log as
"got <json>")."""

import argparse
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def wait_until(predicate, timeout=10.0, step=0.02):
    """The predicate's first true value, or None when `timeout` seconds pass."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() > deadline:
            return value or None
        time.sleep(step)


def noise_png(width, height):
    """A PNG of random pixels: it compresses to about its raw size."""
    rows = b"".join(b"\x00" + os.urandom(width * 3) for _ in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 1)) + chunk(b"IEND", b""))


def xclip_copy(data, target="UTF8_STRING"):
    if isinstance(data, str):
        data = data.encode()
    subprocess.run(["xclip", "-selection", "clipboard", "-t", target, "-i"], input=data,
                   stdout=subprocess.DEVNULL, check=True)


def xclip_paste(target="UTF8_STRING"):
    result = subprocess.run(["xclip", "-selection", "clipboard", "-t", target, "-o"],
                            capture_output=True, timeout=10)
    return result.stdout if result.returncode == 0 else None


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=20).stdout


def descendants(pid):
    """`pid` and every process below it."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        current = todo.pop()
        found.append(current)
        todo.extend(children.get(current, []))
    return found


def command_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as comm:
            return comm.read().strip()
    except OSError:
        return ""


class Quillmar:
    """One run of the program with a private data folder and a copy of the test page; with
    `page=None`, the program's own page (the built one beside the program). A `data` folder given
    is the caller's to remove."""

    def __init__(self, program, page=os.path.join(HERE, "page"), arguments=(), environment=None,
                 data=None):
        self.root = tempfile.mkdtemp(prefix="quillmar-e2e-")
        self.page = os.path.join(self.root, "page")
        self.data = data or os.path.join(self.root, "data")
        self.commands = 0
        environment = dict(os.environ, QUILLMAR_DATA=self.data, **(environment or {}))
        environment.pop("QUILLMAR_WEB", None)
        if page:
            shutil.copytree(page, self.page)
            environment["QUILLMAR_WEB"] = self.page
        self.output = open(os.path.join(self.root, "output.txt"), "wb")
        self.started = time.time()
        self.process = subprocess.Popen([program, *arguments], env=environment,
                                        stdout=self.output, stderr=subprocess.STDOUT)

    def messages(self):
        """Every message the page received so far, in order, each with the page's "pageAt"."""
        try:
            with open(os.path.join(self.data, "log.txt"), encoding="utf-8") as log:
                # A line still being appended is read on the next call.
                lines = log.read().split("\n")[:-1]
        except OSError:
            return []
        found = []
        for line in lines:
            parts = line.split(" ", 2)
            if len(parts) == 3 and parts[2].startswith("got "):
                try:
                    found.append(json.loads(parts[2][4:]))
                except ValueError:  # longer than a log line keeps: its start tells what it was
                    found.append({"type": None, "cut": parts[2][4:200]})
        return found

    def wait_for(self, predicate, timeout=10.0, after=0):
        """The first message from index `after` on that satisfies `predicate`."""
        def search():
            return next((m for m in self.messages()[after:] if predicate(m)), None)
        return wait_until(search, timeout)

    def wait_ready(self, timeout=30.0):
        return self.wait_for(lambda m: m["type"] == "hotkeys", timeout)

    def command(self, **command):
        """Hands the page one command to post."""
        self.commands += 1
        path = os.path.join(self.page, f"cmd-{self.commands}.json")
        with open(path + ".tmp", "w", encoding="utf-8") as out:
            json.dump(command, out)
        os.replace(path + ".tmp", path)

    def pids(self):
        return descendants(self.process.pid) if self.process.poll() is None else []

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.output.close()
        if self.process.returncode not in (0, -signal.SIGTERM):
            # The program ended on its own: what it printed tells why.
            with open(os.path.join(self.root, "output.txt"), errors="replace") as output:
                print(f"quillmar ended with {self.process.returncode}:\n{output.read()[-4000:]}")
        shutil.rmtree(self.root, ignore_errors=True)


def quit_while_recognising(program, width=2600, height=2400, recognising=2.0):
    """Starts the program, has it recognise the text of a noisy picture of `width` × `height` (its
    layout analysis alone takes the engine minutes), asks it to quit `recognising` seconds later:
    the seconds from the quit command to the program's end, and the names of its processes
    (beside itself) when it was asked and a second after it ended."""
    app = Quillmar(program)
    try:
        if not app.wait_ready():
            raise RuntimeError("the page never became ready")
        name = "00000000-0000-4000-8000-000000000002.png"
        with open(os.path.join(app.data, "images", name), "wb") as out:
            out.write(noise_png(width, height))
        app.command(cmd="ocr", f=name, id=1)
        time.sleep(recognising)
        pids = [pid for pid in app.pids() if pid != app.process.pid]
        running = [command_name(pid) for pid in pids]
        started = time.monotonic()
        app.command(cmd="quit")
        try:
            app.process.wait(120)
        except subprocess.TimeoutExpired:
            pass
        took = time.monotonic() - started
        time.sleep(1)
        return took, running, [name for name in map(command_name, pids) if name]
    finally:
        app.stop()


class ProgramTestCase(unittest.TestCase):
    """Cases sharing one run of the program with the tests' page, started once for the class."""

    program = ""  # set by run_tests

    @classmethod
    def setUpClass(cls):
        cls.app = Quillmar(cls.program)
        if not cls.app.wait_ready():
            cls.app.stop()
            raise RuntimeError("the page never became ready")

    @classmethod
    def tearDownClass(cls):
        cls.app.stop()

    def background(self, argv):
        """A peer that runs until the case ends."""
        process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (process.kill(), process.wait(), process.stdout.close()))
        return process


def run_tests(script_globals):
    """Runs a test script's cases: --program is the program under test and --peers the build's
    tests folder; both also become the script's PROGRAM and PEERS."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--peers", required=True, help="the build's tests folder")
    options, rest = parser.parse_known_args()
    script_globals.update(PROGRAM=options.program, PEERS=options.peers)
    ProgramTestCase.program = options.program
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
