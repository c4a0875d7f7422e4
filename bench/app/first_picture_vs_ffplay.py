#!/usr/bin/env python3
"""The time from launch to the first picture of the edited project (bench::editedProject, 15,600 clips, about 28 MB of
JSON) in the program monitor, against ffplay opening the movie the timeline starts with and showing its first frame.

    bench/app/first_picture_vs_ffplay.py [path/to/vorn_first_picture_probe] [--runs N] [--cards N] [--window]
                                         [--base path/to/other/probe] [--large]

Build the probe first (configure with -DVORN_BUILD_BENCH=ON, target vorn_first_picture_probe). The bundle is made
once; then the two commands run in turn, N times each, the first side alternating. Ours is timed from its launch
until the program monitor first draws a picture of the project, the player's or the paused still over it (it then
quits; its quit is not counted), and to the moment its player has its first frame ("player"); ffplay's is the whole
process, told to play 0.04 s of the movie without sound and to exit (so it includes ffplay's own quit, a few
milliseconds). Without --window both draw offscreen (Qt's offscreen platform, SDL's offscreen video driver); with
--window both use the X display the script runs under (run it under xvfb-run). Medians with the smallest and
largest value, the ratio pair by pair, and the load before and after are printed. With --base, a second probe
(another build's, say the one a change started from) opens the same bundle in each run too, the three in turn with
the order turning each run, and its figures and its ratio to ours are printed as well. With --large the bundle is
vorn_large_project_bundle's instead (5,000 cards, 20 tracks of 1,000 clips over 2,000 real movies with sound, 2,000
dissolves; the tool is taken from beside the probe), and ffplay opens the movie its first track starts with.
"""
import json
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from peer_timing import spread  # noqa: E402


def make_large(probe, folder):
    tool = os.path.join(os.path.dirname(os.path.abspath(probe)), "vorn_large_project_bundle")
    bundle = os.path.join(folder, "projects", "Long edit.vornproj")
    os.makedirs(os.path.dirname(bundle), exist_ok=True)
    subprocess.run([tool, bundle], check=True, capture_output=True)
    with open(os.path.join(bundle, "project.json"), encoding="utf-8") as document:
        project = json.load(document)
    first = project["timeline"]["tracks"][0]["clips"][0]["assetID"]
    url = next(asset["url"] for asset in project["assets"] if asset["id"] == first)
    return os.path.join(bundle, url) if not url.startswith("file:") else url[len("file://"):]


def ours(probe, folder, window, name=None):
    env = dict(os.environ)
    if not window:
        env["QT_QPA_PLATFORM"] = "offscreen"
    start = time.monotonic()
    process = subprocess.Popen([probe, "open", folder] + ([name] if name else []), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                               env=env)
    # The probe says when the player had its first picture and when the monitor first drew a picture (the player's
    # or the paused still over it), each as it happens.
    figures = {}
    for line in process.stdout:
        for name in ("first picture", "first painted"):
            if line.startswith(name) and name not in figures:
                figures[name] = time.monotonic() - start
        if len(figures) == 2:
            break
    process.stdout.read()
    if process.wait() != 0 or len(figures) != 2:
        sys.exit("the probe showed no picture")
    return figures["first painted"], figures["first picture"]


def ffplay(movie, window):
    env = dict(os.environ)
    if not window:
        env["SDL_VIDEODRIVER"] = "offscreen"
    start = time.monotonic()
    subprocess.run(["ffplay", "-autoexit", "-an", "-t", "0.04", "-loglevel", "quiet", movie], check=True, env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.monotonic() - start


def main():
    args = sys.argv[1:]
    runs, cards, window, base = 5, 0, False, None
    if "--runs" in args:
        at = args.index("--runs")
        runs = int(args[at + 1])
        del args[at:at + 2]
    if "--cards" in args:
        at = args.index("--cards")
        cards = int(args[at + 1])
        del args[at:at + 2]
    if "--base" in args:
        at = args.index("--base")
        base = args[at + 1]
        del args[at:at + 2]
    large = "--large" in args
    if large:
        args.remove("--large")
    if "--window" in args:
        args.remove("--window")
        window = True
    here = os.path.dirname(os.path.abspath(__file__))
    probe = args[0] if args else os.path.join(here, "..", "..", "build", "bin", "vorn_first_picture_probe")
    with tempfile.TemporaryDirectory() as folder:
        if large:
            movie = make_large(probe, folder)
        else:
            movie = subprocess.run([probe, "make", folder, str(cards)], check=True, capture_output=True,
                                   text=True).stdout.strip().splitlines()[-1]
        name = "Large Project" if large else None
        load_before = os.getloadavg()[0]
        figures = {"vorn": [], "ffplay": []}
        players = {"vorn": [], "base": []}
        sides = [("vorn", lambda: ours(probe, folder, window, name)), ("ffplay", lambda: (ffplay(movie, window), None))]
        if base:
            figures["base"] = []
            sides.insert(1, ("base", lambda: ours(base, folder, window, name)))
        for run in range(runs):
            turn = run % len(sides)
            for side, measure in sides[turn:] + sides[:turn]:
                value, player = measure()
                figures[side].append(value)
                if side in players:
                    players[side].append(player)
        load_after = os.getloadavg()[0]
    project = "the large bundle" if large else f"{cards} cards"
    print(f"{runs} runs each, alternating, {project}, {'in a window' if window else 'offscreen'}; "
          f"seconds to the first picture, median [min-max]; load {load_before:.1f} before, {load_after:.1f} after")
    for side, values in figures.items():
        print(f"{side:8}{spread(values)}")
    ratios = [a / b for a, b in zip(figures["vorn"], figures["ffplay"])]
    print(f"{'ratio':8}{spread(ratios)}")
    if base:
        print(f"{'base/ff':8}{spread([a / b for a, b in zip(figures['base'], figures['ffplay'])])}")
        print(f"{'vorn/base':8}{spread([a / b for a, b in zip(figures['vorn'], figures['base'])])}")
    # The player's own first frame, which may come before the monitor can draw it.
    print(f"{'player':8}{spread(players['vorn'])}")
    print(f"{'ratio':8}{spread([a / b for a, b in zip(players['vorn'], figures['ffplay'])])}")
    if base:
        print(f"{'b player':8}{spread(players['base'])}")


if __name__ == "__main__":
    main()
