#!/usr/bin/env python3
"""Whole-process comparison of the export of a 10 s 1080p30 timeline with a dissolve against the ffmpeg
command that makes the same movie (xfade, libx264 High at 16 Mbit/s, default preset).

    bench/render/export_vs_ffmpeg.py [path/to/vorn_export_probe] [--runs N] [--bt601] [--base path/to/other/probe]
                                     [--floor] [--cores N]

The sources are coded in BT.709, as HD cameras write them; with --bt601 they are BT.601, which the export
turns into BT.709, and the ffmpeg command is given the same change of matrix.

Build the probe first (configure with -DVORN_BUILD_BENCH=ON, target vorn_export_probe). Each side runs
N times (alternating); the medians of wall time, CPU time (user + system) and peak resident memory are
printed with our figure's ratio to ffmpeg's. Run it on a quiet machine: other work skews both sides.

With --base, a second probe (another build's, say the one a change started from) exports the same timeline in
the same run: each run times all three, the order turning from run to run, and both builds' ratios to ffmpeg are
given pair by pair.

With --floor, x264 alone joins the sides: ffmpeg encoding the already-composited frames (the same command reading
them raw from a file, ~930 MB in the temporary folder), the least any export of this movie costs; our figures are
then given against it too. With --cores N every side runs on the machine's first N cores only (taskset).
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def measure(command):
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    if status != 0:
        sys.exit(f"{command[0]} failed with status {status}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def main():
    args = [a for a in sys.argv[1:]]
    runs = 3
    matrix = []
    if "--bt601" in args:
        args.remove("--bt601")
        matrix = ["bt601"]
    if "--runs" in args:
        at = args.index("--runs")
        runs = int(args[at + 1])
        del args[at:at + 2]
    base = None
    if "--base" in args:
        at = args.index("--base")
        base = args[at + 1]
        del args[at:at + 2]
    floor = "--floor" in args
    if floor:
        args.remove("--floor")
    pinned = []
    if "--cores" in args:
        at = args.index("--cores")
        pinned = ["taskset", "-c", f"0-{int(args[at + 1]) - 1}"]
        del args[at:at + 2]
    here = os.path.dirname(os.path.abspath(__file__))
    probe = args[0] if args else os.path.join(here, "..", "..", "build", "bin", "vorn_export_probe")
    with tempfile.TemporaryDirectory() as folder:
        first, second = os.path.join(folder, "first.mp4"), os.path.join(folder, "second.mp4")
        subprocess.run([probe, "sources", first, second] + matrix, check=True)
        ffmpeg = ["ffmpeg"] + subprocess.run([probe, "ffmpeg", first, second, os.path.join(folder, "ffmpeg.mp4")]
                                             + matrix, check=True, capture_output=True, text=True).stdout.split("\n")[:-1]
        ours = [probe, "export", first, second, os.path.join(folder, "export.mp4")]
        sides = [("export", ours), ("ffmpeg", ffmpeg)]
        if base:
            sides.insert(1, ("base", [base, "export", first, second, os.path.join(folder, "base.mp4")]))
        if floor:
            # The same arguments, writing the composited pictures raw, then encoding only those.
            at = ffmpeg.index("-c:v")
            raw = os.path.join(folder, "composited.yuv")
            subprocess.run(ffmpeg[:at] + ["-f", "rawvideo", raw], check=True)
            sides.append(("x264", ["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s",
                                   "1920x1080", "-r", "30", "-i", raw] + ffmpeg[at:-1]
                          + [os.path.join(folder, "alone.mp4")]))
        sides = [(side, pinned + command) for side, command in sides]
        figures = {side: [] for side, _ in sides}
        loads = [os.getloadavg()[0]]
        for run in range(runs):
            # The order turns, so no side always runs on the machine another has just warmed.
            turned = sides[run % len(sides):] + sides[:run % len(sides)]
            for side, command in turned:
                figures[side].append(measure(command))
            loads.append(os.getloadavg()[0])
        load_before, load_after = loads[0], loads[-1]
    medians = {side: [statistics.median(run[i] for run in values) for i in range(3)]
               for side, values in figures.items()}
    sources = "BT.601" if matrix else "BT.709"
    cores = f", on cores {pinned[-1]}" if pinned else ""
    print(f"{'':8}{'wall s':>10}{'CPU s':>10}{'peak MB':>10}   ({runs} runs, medians, {sources} sources{cores})")
    for side, (wall, cpu, peak) in medians.items():
        print(f"{side:8}{wall:10.2f}{cpu:10.2f}{peak:10.0f}")
    f = medians["ffmpeg"]
    for side in [s for s in ("export", "base") if s in medians]:
        e = medians[side]
        label = "ratio" if side == "export" else "base/ff"
        print(f"{label:8}{e[0] / f[0]:10.2f}{e[1] / f[1]:10.2f}{e[2] / f[2]:10.2f}")
    if "x264" in medians:
        x = medians["x264"]
        for side in [s for s in ("export", "base", "ffmpeg") if s in medians]:
            e = medians[side]
            print(f"{side + '/x264':8}{e[0] / x[0]:10.2f}{e[1] / x[1]:10.2f}{e[2] / x[2]:10.2f}")
    print(f"memory over ffmpeg's peak: {medians['export'][2] - f[2]:.0f} MB")
    for side in [s for s in ("export", "base") if s in medians]:
        for peer in [p for p in ("ffmpeg", "x264") if p in medians]:
            for i, name in ((0, "wall"), (1, "CPU")):
                pairs = [a[i] / b[i] for a, b in zip(figures[side], figures[peer])]
                print(f"{side} {name} / {peer} pair by pair: median {statistics.median(pairs):.3f} "
                      f"[{min(pairs):.3f}-{max(pairs):.3f}]")
    print(f"load {load_before:.1f} before, {load_after:.1f} after, "
          f"{min(loads):.1f}-{max(loads):.1f} between runs")


if __name__ == "__main__":
    main()
