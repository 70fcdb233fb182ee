"""SIGKILL during saves of growing documents (up to 10 MB): after each kill, "state.json" or its
backup is valid, no acknowledged save is lost, and the next start removes the temporaries the
kill left. Kills a stand-in that saves through the program's own writer as fast as it can
(`--saver`), and the program itself while its background writer saves what its page sends
(`--program`, under a display: a save counts as acknowledged once "state.json" holds it). Prints
the figures; exits 1 on any loss."""

import argparse
import glob
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from harness import Quillmar


def valid_number(path):
    try:
        with open(path, encoding="utf-8") as document:
            return json.load(document)["n"]
    except (OSError, ValueError, KeyError):
        return None


def document(number):
    """The page's save number `number`: growing by 512 KB a save, up to 10 MB."""
    padding = (number * 512 * 1024) % (10 * 1024 * 1024)
    return json.dumps({"n": number, "pad": "x" * padding})


def saved_number(path):
    """The number of the save a document of the program holds, read from its start alone."""
    try:
        with open(path, "rb") as document:
            found = re.match(rb'\{"n": (\d+),', document.read(32))
    except OSError:
        return None
    return int(found.group(1)) if found else None


def kill_program(program, data):
    """Starts the program on `data`, has its page save growing documents and kills it while its
    background writer writes one (its temporary file is there), after a random moment: the highest
    number "state.json" was seen to hold before the kill."""
    state = os.path.join(data, "state.json")
    acknowledged = number = saved_number(state) or 0  # numbers go on from the last round's
    # The page's messages are read from the log: the last round's must not count as this one's.
    if os.path.exists(os.path.join(data, "log.txt")):
        os.remove(os.path.join(data, "log.txt"))
    app = Quillmar(program, data=data)
    try:
        if not app.wait_ready():
            raise RuntimeError("the page never became ready")
        app.command(cmd="keepSaves")
        kill_from = time.monotonic() + random.uniform(0.3, 2.0)
        while True:
            acknowledged = max(acknowledged, saved_number(state) or 0)
            writing = glob.glob(os.path.join(data, ".state.json.*"))
            now = time.monotonic()
            if (now > kill_from and writing) or now > kill_from + 10:
                break
            if number - acknowledged < 3:  # a few saves in flight
                number += 1
                app.command(cmd="save", data=document(number))
            time.sleep(0.002)
        app.process.send_signal(signal.SIGKILL)
        app.process.wait()
    finally:
        if app.process.poll() is None:
            app.stop()
        else:  # killed as planned: nothing to report
            app.output.close()
            shutil.rmtree(app.root, ignore_errors=True)
    return acknowledged


def kill_saver(saver, data):
    """Kills the stand-in after a random moment: the last number it printed as saved."""
    process = subprocess.Popen([saver, data], stdout=subprocess.PIPE)
    output = b""
    deadline = time.monotonic() + random.uniform(0.05, 1.5)
    os.set_blocking(process.stdout.fileno(), False)
    while time.monotonic() < deadline:
        output += process.stdout.read() or b""
        time.sleep(0.005)
    process.send_signal(signal.SIGKILL)
    process.wait()
    output += process.stdout.read() or b""
    process.stdout.close()
    # Only whole lines were printed after a save returned.
    lines = output.split(b"\n")[:-1]
    return int(lines[-1]) if lines else 0


def kill_rounds(name, rounds, kill):
    """`rounds` kills by `kill(data)` on one data folder; the number of faults found."""
    data = tempfile.mkdtemp(prefix="quillmar-kill-")
    lost = invalid = leftovers_seen = leftovers_kept = 0
    try:
        for round_number in range(rounds):
            temporaries = glob.glob(os.path.join(data, ".state*.json.*"))
            leftovers_seen += len(temporaries)
            acknowledged = kill(data)
            # Whatever the start-up of this round did, its temporaries from earlier rounds are gone.
            kept = [t for t in temporaries if os.path.exists(t)]
            if kept:
                print(f"{name} round {round_number}: kept past the start: {kept}")
            leftovers_kept += len(kept)
            state = valid_number(os.path.join(data, "state.json"))
            backup = valid_number(os.path.join(data, "state.backup.json"))
            if state is None and backup is None and acknowledged:
                invalid += 1
            if acknowledged and (state or 0) < acknowledged:
                lost += 1
                print(f"{name} round {round_number}: acknowledged {acknowledged}, stored {state}")
    finally:
        shutil.rmtree(data, ignore_errors=True)
    print(f"{name}: kills: {rounds}, invalid documents: {invalid}, acknowledged saves lost: {lost}, "
          f"temporaries left by kills: {leftovers_seen}, kept past the next start: {leftovers_kept}")
    return lost + invalid + leftovers_kept


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--saver", required=True)
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--program", help="the built program, killed too")
    parser.add_argument("--program-rounds", type=int, default=5)
    options = parser.parse_args()

    faults = kill_rounds("stand-in", options.rounds, lambda data: kill_saver(options.saver, data))
    if options.program:
        faults += kill_rounds("program", options.program_rounds,
                              lambda data: kill_program(options.program, data))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
