#!/usr/bin/env python3
"""Seeking a 3840x2160 HEVC movie (30 fps, closed groups of pictures, made here with ffmpeg and libx265) in the running
application, against ffmpeg seeking the same movie cold.

    bench/app/scrub_vs_ffmpeg.py [path/to/vorn_scrub_probe] [--runs N] [--mode agent|drag|both] [--steps N]
                                 [--interval MS] [--resolution WxH] [--base path/to/other/probe] [--busy N]
                                 [--movie short|long] [--warm]

--movie short (the default) is 12 s in groups of 60 pictures of the test pattern; long is 17 s in groups of 250 over
grain, heavy to decode, as a camera's long-GOP movie is. The movie is made once and kept in the temporary folder
(vorn-scrub-bench there), so later runs of the script start at once.

Build the probe first (configure with -DVORN_BUILD_BENCH=ON, target vorn_scrub_probe). Each run opens the project
afresh in a process of its own (vorn_scrub_probe agent or drag, see ScrubProbe.cpp): the playhead moved across the
clip in 40 steps 150 ms apart on the movie as it opened (with --warm, after the isolated seeks), by playhead_set
(agent) or by a pointer dragging along the ruler (drag, the editor's scrub mode), counting the steps whose own group
of pictures the monitor showed (its keyframe, or a frame decoded on from it up to the step), and timing the exact
frame after the last step; then three isolated seeks through the agent's playhead_set, each timed from the request to
its exact frame on the monitor, deep inside groups of pictures, and one to the frame before the one the drag let go on,
from another group (the release's own yardstick: the decode from that group's keyframe); then the memory the
application holds.
ffmpeg's side is the whole process `ffmpeg -ss T -i movie -frames:v 1 -f null -` for the same three times and for the
time the drag let go at, cold each time (the sides alternate).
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

# Each movie: its length in seconds, its group of pictures in frames, whether grain covers the pattern, and the
# isolated seeks (deep inside groups of pictures).
MOVIES = {
    "short": {"seconds": 12, "gop": 60, "grain": False, "seeks": (3.9, 7.9, 11.4)},
    # 510 frames: the nine blocks count to 511.
    "long": {"seconds": 17, "gop": 250, "grain": True, "seeks": (4.0, 7.9, 15.9)},
}


def make_movie(path, movie):
    # The frame's number as nine blocks across the middle, most significant bit on the left (test::frameNumberOf),
    # drawn over the grain so that it stays readable.
    filters = ["noise=alls=24:allf=t"] if movie["grain"] else []
    filters.append("drawbox=x=0:y=ih/2-120:w=iw:h=240:color=black:t=fill")
    for bit in range(9):
        shift = 2 ** (8 - bit)
        filters.append(f"drawbox=x=iw*{bit}/9:y=ih/2-120:w=iw/9+2:h=240:color=white:t=fill:"
                       f"enable='eq(mod(floor(n/{shift}),2),1)'")
    gop = movie["gop"]
    partial = path + ".partial.mp4"
    subprocess.run(["ffmpeg", "-y", "-v", "error", "-f", "lavfi", "-i",
                    f"testsrc2=size=3840x2160:rate=30:duration={movie['seconds']}", "-vf", ",".join(filters),
                    "-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                    f"keyint={gop}:min-keyint={gop}:scenecut=0:open-gop=0:log-level=error", "-pix_fmt", "yuv420p",
                    "-tag:v", "hvc1", partial], check=True)
    os.replace(partial, path)


def cached_movie(name):
    folder = os.path.join(tempfile.gettempdir(), "vorn-scrub-bench")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, f"scrub-{name}.mp4")
    if not os.path.exists(path):
        make_movie(path, MOVIES[name])
    return path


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


def ours(probe, folder, mode, steps, interval, movie, warm):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    command = [probe, mode, folder, str(steps), str(interval), str(movie["gop"]), "warm" if warm else "cold"]
    output = subprocess.run(command + [str(s) for s in movie["seeks"]], capture_output=True, text=True, env=env,
                            timeout=600)
    if output.returncode != 0:
        sys.exit(f"the probe failed: {output.stdout}{output.stderr[-2000:]}")
    text = output.stdout
    isolated = [int(m) for m in re.findall(r"isolated [\d.]+ s: (-?\d+) ms", text)]
    steps_line = re.search(r"steps (\d+) shown (\d+) pictures (\d+) exact (-?\d+) ms", text)
    memory = re.search(r"memory (\d+) MiB resident, (\d+) MiB at most", text)
    rest = re.search(r"memory at rest (\d+) MiB resident", text)
    moving = re.search(r"memory while moving (\d+) MiB at most", text)
    release = re.search(r"release seek (-?\d+) ms", text)
    return {"isolated": statistics.median(isolated) / 1000.0, "steps": int(steps_line.group(1)),
            "shown": int(steps_line.group(2)), "pictures": int(steps_line.group(3)),
            "exact": int(steps_line.group(4)) / 1000.0, "rss": int(memory.group(1)), "peak": int(memory.group(2)),
            "rest": int(rest.group(1)), "moving": int(moving.group(1)),
            "release": int(release.group(1)) / 1000.0 if release else None}


def cold_seek(path, seconds):
    start = time.monotonic()
    subprocess.run(["ffmpeg", "-v", "quiet", "-ss", str(seconds), "-i", path, "-frames:v", "1", "-f", "null", "-"],
                   check=True)
    return time.monotonic() - start


def ffmpeg_seek(path, movie):
    """The median of the isolated seeks, and the seek to where the drag lets go."""
    return statistics.median(cold_seek(path, s) for s in movie["seeks"]), cold_seek(path, movie["seconds"] - 0.75)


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
    name = option(args, "--movie", "short")
    warm = "--warm" in args
    if warm:
        args.remove("--warm")
    movie = MOVIES[name]
    here = os.path.dirname(os.path.abspath(__file__))
    probe = args[0] if args else os.path.join(here, "..", "..", "build", "bin", "vorn_scrub_probe")
    modes = ["agent", "drag"] if modes == "both" else [modes]
    with tempfile.TemporaryDirectory() as folder:
        path = cached_movie(name)
        subprocess.run([probe, "make", folder, path, resolution], check=True, env=dict(os.environ,
                                                                                       QT_QPA_PLATFORM="offscreen"))
        load_before = os.getloadavg()[0]
        results = {(side, mode): [] for side in ("vorn", "base") for mode in modes}
        peer = []
        peer_release = []
        sides = [("vorn", probe), ("ffmpeg", None)] + ([("base", base)] if base else [])
        for run in range(runs):
            turn = run % len(sides)
            for side, program in sides[turn:] + sides[:turn]:
                if side == "ffmpeg":
                    with busy(spinners):
                        isolated, release = ffmpeg_seek(path, movie)
                    peer.append(isolated)
                    peer_release.append(release)
                    continue
                for mode in modes:
                    with busy(spinners):
                        results[(side, mode)].append(ours(program, folder, mode, steps, interval, movie, warm))
        load_after = os.getloadavg()[0]
    print(f"{runs} runs each, alternating, the {name} movie ({movie['seconds']} s, groups of {movie['gop']}), "
          f"{'warm' if warm else 'cold'}, a {resolution} timeline, {steps} steps {interval} ms apart; "
          f"median [min-max]; load {load_before:.1f} before, {load_after:.1f} after"
          + (f"; {spinners} spinning processes beside every side" if spinners else ""))
    print(f"{'ffmpeg cold seek s':28}{spread(peer)}")
    print(f"{'ffmpeg cold seek release s':28}{spread(peer_release)}")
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
        print(f"{'  exact / ffmpeg release':28}{spread([v['exact'] / b for v, b in zip(values, peer_release)])}")
        within = sum(1 for v in values if 0 <= v["exact"] <= v["isolated"])
        print(f"{'  exact within isolated':28}{within} of {len(values)}")
        timed = [v for v in values if v["release"] and v["release"] > 0]
        if timed:
            print(f"{'  isolated seek to release s':28}{spread([v['release'] for v in timed])}")
            print(f"{'  exact / that seek':28}{spread([v['exact'] / v['release'] for v in timed])}")
            within = sum(1 for v in timed if 0 <= v["exact"] <= v["release"])
            print(f"{'  exact within that seek':28}{within} of {len(timed)}")
        kept_up = sum(1 for v in values if 2 * v["shown"] >= v["steps"])
        print(f"{'  runs keeping up':28}{kept_up} of {len(values)} (half the steps or more shown)")
        print(f"{'  resident at rest MiB':28}{spread([v['rest'] for v in values])}")
        print(f"{'  resident after MiB':28}{spread([v['rss'] for v in values])}")
        print(f"{'  peak resident moving MiB':28}{spread([v['moving'] for v in values])}")
        print(f"{'  peak resident MiB':28}{spread([v['peak'] for v in values])}")


if __name__ == "__main__":
    main()
