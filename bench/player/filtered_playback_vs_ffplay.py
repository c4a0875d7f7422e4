#!/usr/bin/env python3
"""Whole-process CPU of real-time playback of one 1080p30 clip blurred and colour adjusted on a 1080p30 timeline,
against ffplay showing the same clip through the same two filters (gblur, then eq) in real time.

    bench/player/filtered_playback_vs_ffplay.py [path/to/vorn_playback_probe] [--runs N] [--window]

Build the probe first (configure with -DVORN_BUILD_BENCH=ON, target vorn_playback_probe). The two commands run in
turn, N times each, the first side alternating, over the same 10 s clip; for each run the CPU seconds (user +
system) of the whole process, its wall seconds and its cores (CPU over wall) are taken, and the ratio of our cores
to ffplay's pair by pair. ffplay shows each frame through SDL's offscreen video driver unless --window (then the
X display the script runs under, e.g. under xvfb-run); the probe plays through the program monitor's player
without a window. Medians with the smallest and largest value are printed, and the load average before and after.
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from peer_timing import measure, spread  # noqa: E402


def main():
    args = sys.argv[1:]
    runs, window = 5, False
    if "--runs" in args:
        at = args.index("--runs")
        runs = int(args[at + 1])
        del args[at:at + 2]
    if "--window" in args:
        args.remove("--window")
        window = True
    here = os.path.dirname(os.path.abspath(__file__))
    probe = args[0] if args else os.path.join(here, "..", "..", "build", "bin", "vorn_playback_probe")
    env = dict(os.environ)
    if not window:
        env["SDL_VIDEODRIVER"] = "offscreen"
    with tempfile.TemporaryDirectory() as folder:
        filters = subprocess.run([probe, "filtered-clip", folder], check=True, capture_output=True,
                                 text=True).stdout.strip().splitlines()[-1]
        clip = os.path.join(folder, "full-hd.mp4")
        ours = [probe, "play-filtered", folder]
        peer = ["ffplay", "-autoexit", "-an", "-loglevel", "quiet", "-vf", filters, clip]
        load_before = os.getloadavg()
        figures = {"vorn": [], "ffplay": []}
        for run in range(runs):
            sides = [("vorn", lambda: measure(ours)), ("ffplay", lambda: measure(peer, env))]
            for side, run_side in sides if run % 2 == 0 else reversed(sides):
                figures[side].append(run_side())
        load_after = os.getloadavg()
    print(f"{runs} runs each, alternating; median [min-max]; load {load_before[0]:.1f} before, "
          f"{load_after[0]:.1f} after; ffplay filters {filters}")
    print(f"{'':8}{'CPU s':>22}{'wall s':>22}{'cores':>22}")
    for side, values in figures.items():
        print(f"{side:8}" + "".join(f"{spread([v[key] for v in values]):>22}" for key in ("cpu", "wall", "cores")))
    ratios = [a["cores"] / b["cores"] for a, b in zip(figures["vorn"], figures["ffplay"])]
    print(f"{'ratio':8}{'':44}{spread(ratios):>22}")
    print("while playing, as the probe counts it:", "; ".join(v["says"] for v in figures["vorn"]))


if __name__ == "__main__":
    main()
