"""SIGKILL during saves of growing documents (up to 10 MB): after each kill, "state.json" or its
backup is valid, no acknowledged save is lost, and the next start removes the temporaries the
kill left. Prints the figures; exits 1 on any loss."""

import argparse
import glob
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def valid_number(path):
    try:
        with open(path, encoding="utf-8") as document:
            return json.load(document)["n"]
    except (OSError, ValueError, KeyError):
        return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--saver", required=True)
    parser.add_argument("--rounds", type=int, default=20)
    options = parser.parse_args()

    data = tempfile.mkdtemp(prefix="quillmar-kill-")
    lost = invalid = leftovers_seen = leftovers_kept = 0
    try:
        for round_number in range(options.rounds):
            temporaries = glob.glob(os.path.join(data, ".state*.json.*"))
            leftovers_seen += len(temporaries)
            saver = subprocess.Popen([options.saver, data], stdout=subprocess.PIPE)
            output = b""
            deadline = time.monotonic() + random.uniform(0.05, 1.5)
            os.set_blocking(saver.stdout.fileno(), False)
            while time.monotonic() < deadline:
                output += saver.stdout.read() or b""
                time.sleep(0.005)
            saver.send_signal(signal.SIGKILL)
            saver.wait()
            output += saver.stdout.read() or b""
            saver.stdout.close()
            # Only whole lines were printed after a save returned.
            lines = output.split(b"\n")[:-1]
            acknowledged = int(lines[-1]) if lines else 0
            # Whatever the start-up of this round did, its temporaries from earlier rounds are gone.
            leftovers_kept += len([t for t in temporaries if os.path.exists(t)])
            state = valid_number(os.path.join(data, "state.json"))
            backup = valid_number(os.path.join(data, "state.backup.json"))
            if state is None and backup is None and acknowledged:
                invalid += 1
            if acknowledged and (state or 0) < acknowledged:
                lost += 1
                print(f"round {round_number}: acknowledged {acknowledged}, stored {state}")
    finally:
        shutil.rmtree(data, ignore_errors=True)
    print(f"kills: {options.rounds}, invalid documents: {invalid}, acknowledged saves lost: {lost}, "
          f"temporaries left by kills: {leftovers_seen}, kept past the next start: {leftovers_kept}")
    return 1 if lost or invalid or leftovers_kept else 0


if __name__ == "__main__":
    sys.exit(main())
