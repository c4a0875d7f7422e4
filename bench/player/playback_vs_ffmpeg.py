#!/usr/bin/env python3
"""Whole-process CPU of real-time playback of three 320x180 clips fitted to a 1080p30 timeline, against the
ffmpeg command that scales the same three clips to 1080p and overlays them in real time (-re).

    bench/player/playback_vs_ffmpeg.py [path/to/vorn_playback_probe] [--runs N]

Build the probe first (configure with -DVORN_BUILD_BENCH=ON, target vorn_playback_probe). The two commands run
in turn, N times each, over the same clips (5 s each); for each run the CPU seconds (user + system) of the whole
process, its wall seconds and its cores (CPU over wall) are taken, and the ratio of our cores to ffmpeg's pair by
pair. Medians with the smallest and largest value are printed, and the load average before and after.
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from peer_timing import measure, spread  # noqa: E402


def ffmpeg_command(clips):
    inputs = []
    for clip in clips:
        inputs += ["-re", "-i", clip]
    graph = ("[0:v]scale=1920:1080[a];[1:v]scale=1920:1080[b];[2:v]scale=1920:1080[c];"
             "[a][b]overlay[ab];[ab][c]overlay[out]")
    return ["ffmpeg", "-hide_banner", "-nostats", "-loglevel", "error"] + inputs + [
        "-filter_complex", graph, "-map", "[out]", "-f", "null", "-"]


def main():
    args = sys.argv[1:]
    runs = 5
    if "--runs" in args:
        at = args.index("--runs")
        runs = int(args[at + 1])
        del args[at:at + 2]
    here = os.path.dirname(os.path.abspath(__file__))
    probe = args[0] if args else os.path.join(here, "..", "..", "build", "bin", "vorn_playback_probe")
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([probe, "clips", folder], check=True)
        clips = [os.path.join(folder, f"small-{layer}.mp4") for layer in range(3)]
        ours, peer = [probe, "play", folder], ffmpeg_command(clips)
        load_before = os.getloadavg()
        figures = {"vorn": [], "ffmpeg": []}
        for _ in range(runs):
            figures["vorn"].append(measure(ours))
            figures["ffmpeg"].append(measure(peer))
        load_after = os.getloadavg()
    print(f"{runs} runs each, alternating; median [min-max]; load {load_before[0]:.1f} before, "
          f"{load_after[0]:.1f} after")
    print(f"{'':8}{'CPU s':>22}{'wall s':>22}{'cores':>22}")
    for side, values in figures.items():
        print(f"{side:8}" + "".join(f"{spread([v[key] for v in values]):>22}" for key in ("cpu", "wall", "cores")))
    ratios = [a["cores"] / b["cores"] for a, b in zip(figures["vorn"], figures["ffmpeg"])]
    print(f"{'ratio':8}{'':44}{spread(ratios):>22}")
    print("while playing, as the probe counts it:", "; ".join(v["says"] for v in figures["vorn"]))


if __name__ == "__main__":
    main()
