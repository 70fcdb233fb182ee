"""Prints, for each large or hostile command the page can post, the worst stall of the program's
main loop while it took the command: saves of a 10 MB and a 50 MB state document (posted whole in
one message, in parts as the page posts them, each once the one before was taken, and in parts all
in one turn), a 20 MB log text, a settings record nested 10,000 levels deep, a menu of 20,000 items, a
10 MB address to open, text recognition of a 2000×1500 picture. For the saves it also prints the
time from the page starting the save to "state.json" holding the document. The program's own stall
probe (QUILLMAR_STALL_PROBE) times the loop; after each command a marker goes into the log, so the
probe's lines ("stall N ms after <command>", from 50 ms) and, where the figures file has one, its
histogram of lateness are told apart per command. Works on any build, so it compares builds
(`--cases` picks cases by the start of their names: a build from before saves in parts only takes
"save 10 MB whole"...); asserts nothing. Run under tests/support/with-display."""

import argparse
import json
import os
import re
import shutil
import tempfile
import time

from harness import HERE, Quillmar, wait_until
from measure_stalls import noise_png

BRIDGE_MODULE = os.path.join(HERE, "..", "..", "web", "src", "bridge.js")

def nested(depth):
    return '{"cmd": "settings", "theme": ' + "[" * depth + "]" * depth + "}"


def post_text(app, text):
    """Hands the page one command written out already (Python cannot write one this deep)."""
    app.commands += 1
    path = os.path.join(app.page, f"cmd-{app.commands}.json")
    with open(path + ".tmp", "w", encoding="utf-8") as out:
        out.write(text)
    os.replace(path + ".tmp", path)


def cases(images):
    with open(os.path.join(images, "00000000-0000-4000-8000-000000000001.png"), "wb") as out:
        out.write(noise_png(2000, 1500))
    saves = [(f"save {size} MB {mode}", {"cmd": "saveAsPage", "megabytes": size, "mode": mode})
             for size in (10, 50) for mode in ("whole", "in parts", "in parts at once")]
    return saves + [
        ("log 20 MB", {"cmd": "log", "text": "x" * 20_000_000}),
        ("settings nested 10000", nested(10_000)),
        ("menu 20000 items", {"cmd": "menu", "recent": [{"t": f"clip {i}", "i": i}
                                                         for i in range(20_000)]}),
        ("open 10 MB address", {"cmd": "open", "url": "https://example.org/" + "a" * 10_000_000}),
        ("ocr 2000x1500", {"cmd": "ocr", "f": "00000000-0000-4000-8000-000000000001.png", "id": 1}),
    ]


STALL = re.compile(r" stall (\d+) ms after (\S+)")
SAVING = re.compile(r" saving (\d+) (\d+)$")


def log_lines(app):
    try:
        with open(os.path.join(app.data, "log.txt"), encoding="utf-8", errors="replace") as log:
            return log.read().splitlines()
    except OSError:
        return []


def histogram(path):
    try:
        with open(path) as figures:
            return {int(k): v for k, v in json.load(figures).get("histogram", {}).items()}
    except (OSError, ValueError):
        return None


def worst_between(before, after):
    """The largest lateness counted in `after` and not in `before`."""
    if before is None or after is None:
        return None
    grown = [late for late, count in after.items() if count > before.get(late, 0)]
    return max(grown, default=0)


def save_to_written(app, seen, previous, timeout=300):
    """Seconds from the page starting its save (its log line says when, and how many bytes) to
    "state.json" being a new file of that size (a save replaces it whole); None when never."""
    path = os.path.join(app.data, "state.json")
    started = wait_until(lambda: next((m for line in log_lines(app)[seen:]
                                       if (m := SAVING.search(line))), None), timeout)
    if not started:
        return None
    began, size = int(started.group(1)) / 1000, int(started.group(2))

    def replaced():
        try:
            info = os.stat(path)
        except OSError:
            return False
        return info.st_ino != previous and info.st_size == size

    return time.time() - began if wait_until(replaced, timeout, step=0.005) else None


def state_inode(app):
    try:
        return os.stat(os.path.join(app.data, "state.json")).st_ino
    except OSError:
        return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--cases", nargs="*", help="only the cases whose names start so")
    options = parser.parse_args()

    figures = os.path.join(tempfile.mkdtemp(prefix="quillmar-bridge-"), "stalls.json")
    app = Quillmar(options.program, environment={"QUILLMAR_STALL_PROBE": figures})
    results = {}
    try:
        if not app.wait_ready():
            raise SystemExit("the page never became ready")
        shutil.copy(BRIDGE_MODULE, app.page)
        time.sleep(3)  # start-up settles
        for number, (name, command) in enumerate(cases(os.path.join(app.data, "images"))):
            if options.cases and not any(name.startswith(start) for start in options.cases):
                continue
            seen = len(log_lines(app))
            wait_until(lambda: histogram(figures) is not None, 3)
            time.sleep(1.2)  # the figures file is rewritten every second
            start = histogram(figures)
            previous = state_inode(app)
            post_text(app, command if isinstance(command, str) else json.dumps(command))
            saved = save_to_written(app, seen, previous) if name.startswith("save") else None
            marker = f"marker {number}"
            app.command(cmd="log", text=marker)
            if not wait_until(lambda: any(line.endswith(marker) for line in log_lines(app)[seen:]),
                              300):
                results[name] = "never taken"
                continue
            if name.startswith("ocr"):
                app.wait_for(lambda m: m["type"] == "ocr", 60)
            time.sleep(1.5)
            found = [m for line in log_lines(app)[seen:] if (m := STALL.search(line))]
            stalls = [int(m.group(1)) for m in found]
            results[name] = {"stall_max_ms": max(stalls, default=0),
                             "stalls_from_50ms": len(stalls),
                             "stalled_after": sorted({m.group(2) for m in found}),
                             "probe_max_ms": worst_between(start, histogram(figures))}
            if name.startswith("save"):
                results[name]["save_to_written_ms"] = round(saved * 1000) if saved else "never"
        print(json.dumps(results, indent=1))
    finally:
        app.stop()
        shutil.rmtree(os.path.dirname(figures), ignore_errors=True)


if __name__ == "__main__":
    main()
