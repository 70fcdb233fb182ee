"""Prints how long the program's main loop stalls while it imports a large board (about 100 MB of
pictures, handed over by a second launch): another X client asks for the program's own clipboard
every 10 ms and times each answer, which only the main loop gives. Works the same on any build,
so it compares builds; asserts nothing. Run under tests/support/with-display."""

import argparse
import base64
import json
import os
import struct
import subprocess
import tempfile
import threading
import time
import zlib

from harness import Quillmar, wait_until, xclip_paste


def noise_png(width, height):
    """A PNG of random pixels: it compresses to about its raw size."""
    rows = b"".join(b"\x00" + os.urandom(width * 3) for _ in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 1)) + chunk(b"IEND", b""))


def percentile(values, share):
    ordered = sorted(values)
    return ordered[int(share * (len(ordered) - 1))] if ordered else 0.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--pictures", type=int, default=6)
    options = parser.parse_args()

    folder = tempfile.mkdtemp(prefix="quillmar-stalls-")
    board = os.path.join(folder, "large.quillmar")
    picture = base64.b64encode(noise_png(2400, 1700)).decode()
    clips = [{"img": {"f": f"p{i}.png", "w": 2400, "h": 1700, "data": picture}}
             for i in range(options.pictures)]
    with open(board, "w") as out:
        json.dump({"name": "Large", "clips": clips}, out)
    size = os.path.getsize(board) / 1e6

    app = Quillmar(options.program)
    try:
        if not app.wait_ready():
            raise SystemExit("the page never became ready")
        app.command(cmd="copy", t="probe")
        if not wait_until(lambda: xclip_paste() == b"probe", 10):
            raise SystemExit("the program's own copy never reached the clipboard")

        latencies, running = [], [True]

        def sample():
            while running[0]:
                start = time.monotonic()
                xclip_paste()
                latencies.append((time.monotonic() - start) * 1000)
                time.sleep(0.01)

        idle = []
        for _ in range(30):
            start = time.monotonic()
            xclip_paste()
            idle.append((time.monotonic() - start) * 1000)
        sampler = threading.Thread(target=sample)
        sampler.start()
        before = len(app.messages())
        started = time.monotonic()
        subprocess.run([options.program, board], env=dict(os.environ, QUILLMAR_DATA=app.data,
                                                          QUILLMAR_WEB=app.page), timeout=300)
        answered = time.monotonic() - started
        arrived = app.wait_for(lambda m: m["type"] == "board", 300, after=before)
        took = time.monotonic() - started
        running[0] = False
        sampler.join()
        base = percentile(idle, 0.5)
        print(json.dumps({
            "board_MB": round(size, 1),
            "second_launch_answered_s": round(answered, 2),
            "board_message_after_s": round(took, 2) if arrived else None,
            "pictures_restored": sum(1 for c in (arrived or {}).get("data", {}).get("clips", [])
                                     if c.get("img")) if arrived else None,
            "clipboard_answer_idle_median_ms": round(base, 1),
            "stall_max_ms": round(max(latencies) - base, 1),
            "stall_p99_ms": round(percentile(latencies, 0.99) - base, 1),
            "samples": len(latencies),
        }))
    finally:
        app.stop()
        subprocess.run(["rm", "-rf", folder])


if __name__ == "__main__":
    main()
