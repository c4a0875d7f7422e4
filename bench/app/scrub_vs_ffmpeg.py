#!/usr/bin/env python3
"""Seeking a 12 s 3840x2160 HEVC movie (30 fps, a closed group of 60 pictures, made here with ffmpeg and libx265) in the
running application, against ffmpeg seeking the same movie cold.

    bench/app/scrub_vs_ffmpeg.py [path/to/vorn_scrub_probe] [--runs N] [--mode agent|drag|both] [--steps N]
                                 [--interval MS] [--resolution WxH] [--base path/to/other/probe] [--busy N]

Build the probe first (configure with -DVORN_BUILD_BENCH=ON, target vorn_scrub_probe). Each run opens the project
afresh in a process of its own (vorn_scrub_probe agent or drag, see ScrubProbe.cpp): three isolated seeks through the
agent's playhead_set, each timed from the request to its exact frame on the monitor; then the playhead moved across
the clip in 40 steps 150 ms apart, by playhead_set (agent) or by a pointer dragging along the ruler (drag, the
editor's scrub mode), counting the steps that showed a picture within a group of pictures of where they asked, and
timing the exact frame after the last step; then the memory the application holds. ffmpeg's side is the whole
process `ffmpeg -ss T -i movie -frames:v 1 -f null -` for the same three times, cold each time (the sides alternate).
Medians with the smallest and largest value, the ratios, and the load before and after are printed, and in how many
runs the drag kept up (at least half its steps showed a picture). With --base, a second probe (another build's) runs
the same in every round, the order turning each run. With --busy N, N processes that only spin run beside every side
(ours and ffmpeg's alike) for as long as it runs, as on a machine whose every core other work keeps busy.
"""
import contextlib
import multiprocessing
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from peer_timing import spread  # noqa: E402

SEEKS = (3.9, 7.9, 11.4)


def make_movie(path):
    # The frame's number as nine blocks across the middle, most significant bit on the left (test::frameNumberOf).
    boxes = ["drawbox=x=0:y=ih/2-120:w=iw:h=240:color=black:t=fill"]
    for bit in range(9):
        shift = 2 ** (8 - bit)
        boxes.append(f"drawbox=x=iw*{bit}/9:y=ih/2-120:w=iw/9+2:h=240:color=white:t=fill:"
                     f"enable='eq(mod(floor(n/{shift}),2),1)'")
    subprocess.run(["ffmpeg", "-y", "-v", "error", "-f", "lavfi", "-i",
                    "testsrc2=size=3840x2160:rate=30:duration=12", "-vf", ",".join(boxes), "-c:v", "libx265",
                    "-preset", "ultrafast", "-x265-params", "keyint=60:min-keyint=60:scenecut=0:open-gop=0:log-level=error",
                    "-pix_fmt", "yuv420p", "-tag:v", "hvc1", path], check=True)


def spin():
    while True:
        pass


@contextlib.contextmanager
def busy(count):
    spinners = [multiprocessing.Process(target=spin, daemon=True) for _ in range(count)]
    for spinner in spinners:
        spinner.start()
    try:
        yield
    finally:
        for spinner in spinners:
            spinner.terminate()
        for spinner in spinners:
            spinner.join()


def ours(probe, folder, mode, steps, interval):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    output = subprocess.run([probe, mode, folder, str(steps), str(interval)], capture_output=True, text=True, env=env,
                            timeout=600)
    if output.returncode != 0:
        sys.exit(f"the probe failed: {output.stdout}{output.stderr[-2000:]}")
    text = output.stdout
    isolated = [int(m) for m in re.findall(r"isolated [\d.]+ s: (-?\d+) ms", text)]
    steps_line = re.search(r"steps (\d+) shown (\d+) pictures (\d+) exact (-?\d+) ms", text)
    memory = re.search(r"memory (\d+) MiB resident, (\d+) MiB at most", text)
    rest = re.search(r"memory at rest (\d+) MiB resident", text)
    return {"isolated": statistics.median(isolated) / 1000.0, "steps": int(steps_line.group(1)),
            "shown": int(steps_line.group(2)), "pictures": int(steps_line.group(3)),
            "exact": int(steps_line.group(4)) / 1000.0, "rss": int(memory.group(1)), "peak": int(memory.group(2)),
            "rest": int(rest.group(1))}


def ffmpeg_seek(movie):
    times = []
    for seconds in SEEKS:
        start = time.monotonic()
        subprocess.run(["ffmpeg", "-v", "quiet", "-ss", str(seconds), "-i", movie, "-frames:v", "1", "-f", "null", "-"],
                       check=True)
        times.append(time.monotonic() - start)
    return statistics.median(times)


def option(args, name, default):
    if name in args:
        at = args.index(name)
        value = args[at + 1]
        del args[at:at + 2]
        return value
    return default


def main():
    args = sys.argv[1:]
    runs = int(option(args, "--runs", "5"))
    modes = option(args, "--mode", "both")
    steps = int(option(args, "--steps", "40"))
    interval = int(option(args, "--interval", "150"))
    resolution = option(args, "--resolution", "1920x1080")
    base = option(args, "--base", None)
    spinners = int(option(args, "--busy", "0"))
    here = os.path.dirname(os.path.abspath(__file__))
    probe = args[0] if args else os.path.join(here, "..", "..", "build", "bin", "vorn_scrub_probe")
    modes = ["agent", "drag"] if modes == "both" else [modes]
    with tempfile.TemporaryDirectory() as folder:
        movie = os.path.join(folder, "scrub.mp4")
        make_movie(movie)
        subprocess.run([probe, "make", folder, movie, resolution], check=True, env=dict(os.environ,
                                                                                       QT_QPA_PLATFORM="offscreen"))
        load_before = os.getloadavg()[0]
        results = {(side, mode): [] for side in ("vorn", "base") for mode in modes}
        peer = []
        sides = [("vorn", probe), ("ffmpeg", None)] + ([("base", base)] if base else [])
        for run in range(runs):
            turn = run % len(sides)
            for side, program in sides[turn:] + sides[:turn]:
                if side == "ffmpeg":
                    with busy(spinners):
                        peer.append(ffmpeg_seek(movie))
                    continue
                for mode in modes:
                    with busy(spinners):
                        results[(side, mode)].append(ours(program, folder, mode, steps, interval))
        load_after = os.getloadavg()[0]
    print(f"{runs} runs each, alternating, a {resolution} timeline, {steps} steps {interval} ms apart; "
          f"median [min-max]; load {load_before:.1f} before, {load_after:.1f} after"
          + (f"; {spinners} spinning processes beside every side" if spinners else ""))
    print(f"{'ffmpeg cold seek s':28}{spread(peer)}")
    for (side, mode), values in results.items():
        if not values:
            continue
        isolated = [v["isolated"] for v in values]
        print(f"{side} {mode}")
        print(f"{'  isolated seek s':28}{spread(isolated)}")
        print(f"{'  isolated / ffmpeg':28}{spread([a / b for a, b in zip(isolated, peer)])}")
        print(f"{'  steps shown of ' + str(steps):28}{spread([v['shown'] for v in values])}")
        print(f"{'  pictures while moving':28}{spread([v['pictures'] for v in values])}")
        print(f"{'  exact after last step s':28}{spread([v['exact'] for v in values])}")
        print(f"{'  exact / isolated':28}{spread([v['exact'] / v['isolated'] for v in values])}")
        kept_up = sum(1 for v in values if 2 * v["shown"] >= v["steps"])
        print(f"{'  runs keeping up':28}{kept_up} of {len(values)} (half the steps or more shown)")
        print(f"{'  resident at rest MiB':28}{spread([v['rest'] for v in values])}")
        print(f"{'  resident after MiB':28}{spread([v['rss'] for v in values])}")
        print(f"{'  peak resident MiB':28}{spread([v['peak'] for v in values])}")


if __name__ == "__main__":
    main()
