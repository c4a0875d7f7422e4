#!/usr/bin/env python3
"""What a camera's raw photo costs the application's two paths to it, the canvas card's picture and the timeline's
frame (render_frame's, the monitor's and the export's), met in either order, and the frame holding the photo whole (a
clip zoomed into it, an export at its own size), against LibRaw's own dcraw_emu developing the same file: for DNGs of 25 and 50 megapixels made here, each path's CPU seconds (every thread) and wall
seconds, and the peak resident memory of the process after it.

    bench/app/raw_paths_vs_dcraw_emu.py [path/to/vorn_raw_paths_probe] [--runs N] [--sizes 25,50]

Build the probe first (configure with -DVORN_BUILD_BENCH=ON, target vorn_raw_paths_probe); dcraw_emu comes with
Debian's libraw-bin. The DNGs are uncompressed (a camera's are often compressed, which costs both the same more).
Each order runs in a process of its own, N times, alternating with dcraw_emu's full develop
(the frame's peer, -w -6 -g 2.4 12.92 -o 1, the reader's development) and its half-size one (-h, the card's peer);
medians with the smallest and largest value, and the load before and after, are printed; then the same two orders
for a PNG of 25 megapixels and a JPEG of them with a camera's fine grain.
"""
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from peer_timing import measure, spread  # noqa: E402

SIZES = {25: (6144, 4096), 50: (8704, 5760)}
DCRAW_EMU = "/usr/bin/dcraw_emu"


def load():
    with open("/proc/loadavg") as loadavg:
        return " ".join(loadavg.read().split()[:3])


def probe_run(probe, order, dng):
    run = measure([probe, order, dng])
    paths = {}
    for line in run["says"].splitlines():
        found = re.match(r"path (\w+) cpu=([0-9.]+) wall=([0-9.]+) peak_kib=([0-9]+)", line)
        if found:
            paths[found.group(1)] = (float(found.group(2)), float(found.group(3)), int(found.group(4)) / 1024.0)
    if set(paths) != ({"whole"} if order == "whole" else {"card", "frame"}):
        sys.exit(f"the probe did not time both paths: {run['says']}")
    return paths, run["peak_mb"]


def dcraw_emu(dng, half):
    """dcraw_emu's develop of the file, written to its standard output (thrown away, so that no disk is timed)."""
    command = [DCRAW_EMU, "-w", "-6", "-g", "2.4", "12.92", "-o", "1"] + (["-h"] if half else []) + ["-Z", "-", dng]
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        sys.exit(f"dcraw_emu failed with status {status}")
    return usage.ru_utime + usage.ru_stime, time.monotonic() - start, usage.ru_maxrss / 1024.0


def main():
    args = sys.argv[1:]
    runs = 3
    sizes = [25, 50]
    if "--runs" in args:
        at = args.index("--runs")
        runs = int(args[at + 1])
        del args[at:at + 2]
    if "--sizes" in args:
        at = args.index("--sizes")
        sizes = [int(size) for size in args[at + 1].split(",")]
        del args[at:at + 2]
    probe = args[0] if args else os.path.join(os.getcwd(), "build", "bin", "vorn_raw_paths_probe")
    if not os.path.exists(DCRAW_EMU):
        sys.exit("dcraw_emu is missing (Debian's libraw-bin; scripts/install-deps installs it)")
    print(f"load before: {load()}")
    # The DNGs lie in memory where the system has a place for it, so that no disk is timed.
    with tempfile.TemporaryDirectory(dir="/dev/shm" if os.path.isdir("/dev/shm") else None) as folder:
        for megapixels in sizes:
            width, height = SIZES[megapixels]
            dng = os.path.join(folder, f"raw{megapixels}.dng")
            measure([probe, "make", dng, str(width), str(height)])
            figures = {}
            for _ in range(runs):
                for order in ("card-first", "frame-first", "whole"):
                    paths, whole = probe_run(probe, order, dng)
                    for name, (cpu, wall, peak) in paths.items():
                        figures.setdefault((order, name), []).append((cpu, wall, peak))
                    figures.setdefault((order, "process"), []).append((0.0, 0.0, whole))
                for half in (False, True):
                    figures.setdefault(("dcraw_emu", "half" if half else "full"), []).append(
                        dcraw_emu(dng, half))
            print(f"\n{megapixels} MP DNG ({width} x {height}), {runs} runs, medians [min-max]")
            print(f"{'':28} {'CPU s':>22} {'wall s':>22} {'peak MB':>26}")
            for order in ("card-first", "frame-first"):
                steps = ["card", "frame"] if order == "card-first" else ["frame", "card"]
                for position, name in enumerate(steps):
                    values = figures[(order, name)]
                    label = f"{order}: {'first' if position == 0 else 'second'} {name}"
                    print(f"{label:28} {spread([v[0] for v in values]):>22} {spread([v[1] for v in values]):>22}"
                          f" {spread([v[2] for v in values]):>26}")
            values = figures[("whole", "whole")]
            print(f"{'whole frame (full size)':28} {spread([v[0] for v in values]):>22}"
                  f" {spread([v[1] for v in values]):>22} {spread([v[2] for v in values]):>26}")
            for kind in ("full", "half"):
                values = figures[("dcraw_emu", kind)]
                label = f"dcraw_emu {kind}{' (-h)' if kind == 'half' else ''}"
                print(f"{label:28} {spread([v[0] for v in values]):>22} {spread([v[1] for v in values]):>22}"
                      f" {spread([v[2] for v in values]):>26}")
            print(f"load now: {load()}")
        if 25 in sizes:
            # A PNG and a JPEG of the same 25 megapixels, each of which every path decoded again the same way.
            width, height = SIZES[25]
            for kind, suffix in (("PNG", "png"), ("JPEG", "jpg")):
                picture = os.path.join(folder, f"picture25.{suffix}")
                measure([probe, "make", picture, str(width), str(height)])
                figures = {}
                for _ in range(runs):
                    for order in ("card-first", "frame-first"):
                        paths, whole = probe_run(probe, order, picture)
                        for name, values in paths.items():
                            figures.setdefault((order, name), []).append(values)
                        figures.setdefault((order, "process"), []).append((0.0, 0.0, whole))
                print(f"\n25 MP {kind} ({width} x {height}), {runs} runs, medians [min-max]")
                print(f"{'':28} {'CPU s':>22} {'wall s':>22} {'peak MB':>26}")
                for order in ("card-first", "frame-first"):
                    steps = ["card", "frame"] if order == "card-first" else ["frame", "card"]
                    for position, name in enumerate(steps):
                        values = figures[(order, name)]
                        label = f"{order}: {'first' if position == 0 else 'second'} {name}"
                        print(f"{label:28} {spread([v[0] for v in values]):>22} {spread([v[1] for v in values]):>22}"
                              f" {spread([v[2] for v in values]):>26}")
                    values = figures[(order, "process")]
                    print(f"{order + ': whole process':28} {'':>22} {'':>22} {spread([v[2] for v in values]):>26}")
                print(f"load now: {load()}")
                os.remove(picture)
    print(f"\nload after: {load()}")


if __name__ == "__main__":
    main()
