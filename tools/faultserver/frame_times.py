#!/usr/bin/env python3
"""Wall time per stepped frame of the real binary (headless, driven) with a
well-behaved promotion server and under each fault kind, in one run.

  tools/faultserver/frame_times.py [--binary build/release/toytown] [--seconds 300] [--render]

For each kind it starts tools/faultserver/faultserver.py with that fault, launches the
game on a fresh writable folder, waits for the title, then steps --seconds
simulated seconds on the title and as many on the more-games screen, in steps
of 10 s (600 frames each), and prints the wall milliseconds per frame of each
phase (median of the steps) with its ratio to the clean server's. A measurement,
not a test: the machine is shared, so compare the ratios of one run.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tools", "driver"))
sys.path.insert(0, HERE)

from toytown_driver import Game  # noqa: E402
import faultserver  # noqa: E402

STEP = 10.0
FRAMES_PER_STEP = int(round(STEP * 60))


def start_server(kind):
    process = subprocess.Popen([sys.executable, os.path.join(HERE, "faultserver.py"), "--port", "0", "--fault", kind],
                               stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
    first = process.stdout.readline()
    port = int(first.rsplit(":", 1)[1])
    # Keep reading its log so that it never blocks on a full pipe.
    threading.Thread(target=lambda: [None for _ in process.stdout], daemon=True).start()
    return process, "http://127.0.0.1:%d/" % port


def phase(game, seconds):
    per_frame = []
    for _ in range(max(1, int(seconds / STEP))):
        start = time.perf_counter()
        game.step(STEP)
        per_frame.append((time.perf_counter() - start) * 1000.0 / FRAMES_PER_STEP)
    return statistics.median(per_frame), max(per_frame)


def measure(binary, kind, seconds, render):
    server, url = start_server(kind)
    try:
        with tempfile.TemporaryDirectory() as data:
            args = ["--promotion-server", url] + (["--render"] if render else [])
            game = Game.launch(binary=binary, args=args, data_dir=data, seed=5)
            try:
                game.wait_for_scene("IntroScene", timeout=15)
                title = phase(game, seconds)
                game.tap_node(game.wait_for_picture("kw_intro_new_btn_more.png"))
                game.wait_for_picture("plcollect/main/plmg_btn_close.png")
                more = phase(game, seconds)
            finally:
                status = game.close(timeout=120)
            if status != 0:
                print("%s: the game exited with %s" % (kind, status), file=sys.stderr)
        return title, more
    finally:
        server.terminate()
        server.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", default=os.path.join(ROOT, "build", "release", "toytown"))
    parser.add_argument("--seconds", type=float, default=300.0, help="simulated seconds per phase (300: past one update check)")
    parser.add_argument("--render", action="store_true", help="draw every frame (software renderer)")
    args = parser.parse_args()
    results = {}
    for kind in ["none"] + faultserver.KINDS:
        results[kind] = measure(args.binary, kind, args.seconds, args.render)
    clean_title, clean_more = results["none"][0][0], results["none"][1][0]
    print("%-9s %14s %7s %14s %7s %12s" % ("fault", "title ms/frame", "ratio", "more ms/frame", "ratio", "slowest step"))
    for kind, ((title, title_max), (more, more_max)) in results.items():
        print("%-9s %14.4f %7.2f %14.4f %7.2f %12.4f" % (kind, title, title / clean_title, more, more / clean_more,
                                                         max(title_max, more_max)))


if __name__ == "__main__":
    main()
