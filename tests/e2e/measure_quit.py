"""Prints how long the program takes to quit while it recognises the text of a large noisy
picture (2600 x 2400), over a few runs, and whether any of its processes stayed behind. Asserts
nothing. Run under tests/support/with-display:
  tests/support/with-display python3 tests/e2e/measure_quit.py --program build/quillmar"""

import argparse
import json

from harness import quit_while_recognising


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--runs", type=int, default=5)
    options = parser.parse_args()
    for run in range(options.runs):
        took, running, left = quit_while_recognising(options.program)
        print(json.dumps({"run": run + 1, "quit_seconds": round(took, 2),
                          "running_at_quit": running, "left_running": left}))


if __name__ == "__main__":
    main()
