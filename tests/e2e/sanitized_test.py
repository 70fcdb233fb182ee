"""Runs end-to-end suites against the program built with AddressSanitizer and
UndefinedBehaviorSanitizer, and fails on any report the sanitizers write: also one written at exit,
after the suite's own checks passed, or by a second launch. Run under tests/support/with-display.
Usage: sanitized_test.py --program P --peers DIR --suppressions FILE suite.py [suite.py ...]"""

import argparse
import glob
import os
import subprocess
import sys
import tempfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--peers", required=True)
    parser.add_argument("--suppressions", required=True, help="leaks that are not the program's")
    parser.add_argument("suites", nargs="+")
    options = parser.parse_args()

    reports = tempfile.mkdtemp(prefix="quillmar-sanitizers-")
    # Each process writes its reports into a file of its own, so none is lost among the suite's
    # output; the first error ends the process. Allocations are traced through the libraries'
    # frames too (they keep no frame pointers), so a leak shows whose it is.
    environment = dict(
        os.environ,
        ASAN_OPTIONS=f"log_path={reports}/asan:halt_on_error=1:detect_leaks=1:"
                     "fast_unwind_on_malloc=0",
        LSAN_OPTIONS=f"suppressions={options.suppressions}:print_suppressions=0",
        UBSAN_OPTIONS=f"log_path={reports}/ubsan:halt_on_error=1:print_stacktrace=1")
    status = 0
    for suite in options.suites:
        print(f"== {os.path.basename(suite)}", flush=True)
        run = subprocess.run([sys.executable, suite, "--program", options.program,
                              "--peers", options.peers], env=environment)
        status = status or run.returncode
    found = sorted(glob.glob(os.path.join(reports, "*")))
    for report in found:
        with open(report, errors="replace") as text:
            print(f"== sanitizer report {os.path.basename(report)}\n{text.read()}")
    print(f"sanitizer reports: {len(found)}")
    for report in found:
        os.remove(report)
    os.rmdir(reports)
    return 1 if found else status


if __name__ == "__main__":
    sys.exit(main())
