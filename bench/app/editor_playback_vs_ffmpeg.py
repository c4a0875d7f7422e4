#!/usr/bin/env python3
"""CPU per second of content of real-time playback of three 320x180 clips fitted to a 1080p30 timeline in the running
application (its window shown, the Montage's transport run to the timeline's end), against the ffmpeg command that
scales the same three clips to 1080p and overlays them in real time (-re), as bench/player/playback_vs_ffmpeg.py runs
it against the player alone.

    bench/app/editor_playback_vs_ffmpeg.py [path/to/vorn_editor_playback_probe] [--runs N]

Build the probe first (configure with -DVORN_BUILD_BENCH=ON, target vorn_editor_playback_probe). The two commands run
in turn, N times each, over the same clips (5 s each). Ours is the CPU seconds (user + system, every thread) the
probe counts from the press of play to the end, leaving out the launch and the opening of the project; ffmpeg's is
its whole process. Both are divided by the seconds of content; medians with the smallest and largest value, the
ratio pair by pair, and the load before and after are printed, with what the probe counts of the resampling along x
each frame took (1.00x when each of the shown clip's 180 rows, and the transparent row beyond each edge, is
resampled once at the frame's 1920 columns), and the share of the frame's pixels drawn in floats before their bytes
(the top clip's soft edges alone when it goes straight to its bytes).
"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from peer_timing import measure, spread  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "player"))
from playback_vs_ffmpeg import ffmpeg_command  # noqa: E402

CONTENT_SECONDS = 5.0


def ours(probe, folder):
    run = measure([probe, "play", folder])
    found = re.search(r"playing: ([0-9.]+) CPU s", run["says"])
    if not found:
        sys.exit("the probe did not say what playing took")
    resampled = re.search(r"resampled along x: ([0-9]+) pixels", run["says"])
    shown = run["says"].splitlines()[0]
    if resampled:
        shown += f", {int(resampled.group(1)) / (182 * 1920):.2f}x a clip's rows resampled per frame"
    floats = re.search(r"drawn in floats: ([0-9]+) pixels", run["says"])
    if floats:
        shown += f", {100 * int(floats.group(1)) / (1920 * 1080):.1f}% of the frame drawn in floats"
    return float(found.group(1)) / CONTENT_SECONDS, shown


def main():
    args = sys.argv[1:]
    runs = 5
    if "--runs" in args:
        at = args.index("--runs")
        runs = int(args[at + 1])
        del args[at:at + 2]
    here = os.path.dirname(os.path.abspath(__file__))
    probe = args[0] if args else os.path.join(here, "..", "..", "build", "bin", "vorn_editor_playback_probe")
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([probe, "clips", folder], check=True)
        clips = [os.path.join(folder, f"small-{layer}.mp4") for layer in range(3)]
        load_before = os.getloadavg()
        vorn, ffmpeg, shown = [], [], []
        for _ in range(runs):
            cpu, says = ours(probe, folder)
            vorn.append(cpu)
            shown.append(says)
            ffmpeg.append(measure(ffmpeg_command(clips))["cpu"] / CONTENT_SECONDS)
        load_after = os.getloadavg()
    print(f"{runs} runs each, alternating; median [min-max]; load {load_before[0]:.1f} before, "
          f"{load_after[0]:.1f} after")
    print(f"{'':8}{'CPU s per s of content':>26}")
    print(f"{'vorn':8}{spread(vorn):>26}")
    print(f"{'ffmpeg':8}{spread(ffmpeg):>26}")
    print(f"{'ratio':8}{spread([a / b for a, b in zip(vorn, ffmpeg)]):>26}")
    print("while playing:", "; ".join(shown))


if __name__ == "__main__":
    main()
