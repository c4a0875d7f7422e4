#!/usr/bin/env python3
"""The time from launch to the first picture of the edited project (bench::editedProject, 15,600 clips, about 28 MB of
compact JSON) in the program monitor, as a person sees it on the screen, against ffplay opening the movie the
timeline starts with and showing its first frame, timed the same way.

    bench/app/first_picture_vs_ffplay.py [path/to/vorn_first_picture_probe] [--runs N] [--cards N]
                                         [--base path/to/other/probe] [--large] [--grabs FOLDER]

Build the probe and the screen watcher first (configure with -DVORN_BUILD_BENCH=ON, targets vorn_first_picture_probe
and vorn_screen_picture_watch, which is taken from beside the probe). The script starts an X server of its own
(Xvfb, whose screen it reads as a file: -fbdir), with no window manager, and runs every command on it. The bundle is
made once; then the two commands run in turn, N times each, the first side alternating. Each run is timed from
outside both: from the moment the command is started to the first reading of the screen that shows the picture,
a rectangle of at least half the movie's size in each direction all of the colour that picture has (the watcher
reads the whole screen several times a millisecond), after which the command is ended. Our picture is the frame of
the first clip of the first track at the playhead (its source start); ffplay's the first frame of the movie it
shows (it plays the movie without sound, and drops the frames it is late for while it starts, so its first picture
on screen is any of the movie's first frames; the movie's frames are each one solid colour).

Besides that, our probe says when, in its own clock from its start, its player had the first picture ("player")
and the program monitor first painted it ("painted"): the gap between "painted" and the screen is the time a
painted picture takes to reach the screen.

Medians with the smallest and largest value, the ratio pair by pair, and the load before and after are printed.
With --base, a second probe (another build's, say the one a change started from) opens the same bundle in each run
too, the three in turn with the order turning each run, and its figures and its ratio to ours are printed as well.
With --large the bundle is vorn_large_project_bundle's instead (5,000 cards, 20 tracks of 1,000 clips over 2,000 real
movies with sound, 2,000 dissolves; the tool is taken from beside the probe). With --grabs, the screen each run was
found showing is written into that folder (PPM), to see what was timed.
"""
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from peer_timing import spread  # noqa: E402

SCREEN = (1600, 1000)
# Each channel of a shown pixel within this of the decoded picture's (colour conversion and scaling move it a
# little; the movies' frames are solid colours at least 96 apart in some channel, the darkest 30 from black).
TOLERANCE = 16
TIMEOUT = 60


def first_clip(bundle):
    """The movie of the first track's first clip and the time in it the clip starts at."""
    with open(os.path.join(bundle, "project.json"), encoding="utf-8") as document:
        project = json.load(document)
    clip = project["timeline"]["tracks"][0]["clips"][0]
    url = next(asset["url"] for asset in project["assets"] if asset["id"] == clip["assetID"])
    movie = url[len("file://"):] if url.startswith("file:") else os.path.join(bundle, url)
    return movie, float(clip.get("sourceStartTime", 0))


def frame_colours(movie, seconds, count=1):
    """The colours of the middle of `count` frames of the movie from the one shown at that time (the last that starts
    by then) on, as ffmpeg decodes them, and the movie's picture size."""
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=width,height,r_frame_rate", "-of", "csv=p=0", movie], check=True,
                           capture_output=True, text=True).stdout.strip().split(",")
    width, height = int(probe[0]), int(probe[1])
    numerator, denominator = (int(part) for part in probe[2].split("/"))
    first = int(seconds * numerator / denominator + 1e-6)
    frames = subprocess.run(["ffmpeg", "-v", "error", "-i", movie, "-frames:v", str(first + count), "-f", "rawvideo",
                             "-pix_fmt", "rgb24", "-"], check=True, capture_output=True).stdout
    size = 3 * width * height
    at = 3 * ((height // 2) * width + width // 2)
    colours = []
    for index in range(first, first + count):
        colour = tuple(frames[index * size + at:index * size + at + 3])
        if colour not in colours:
            colours.append(colour)
    return colours, (width, height)


class Screen:
    """An Xvfb server whose screen is a file the watcher reads; without a pointer drawn on it, which would stand in
    the middle of a window placed there."""

    def __init__(self, folder):
        self.folder = os.path.join(folder, "screen")
        os.makedirs(self.folder)
        read, write = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0",
                                        f"{SCREEN[0]}x{SCREEN[1]}x24", "-fbdir", self.folder, "-br", "-nocursor",
                                        "-nolisten", "tcp", "-noreset"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as said:
            self.display = ":" + said.readline().strip()
        self.file = os.path.join(self.folder, "Xvfb_screen0")

    def close(self):
        self.server.terminate()
        self.server.wait()


def timed(screen, watcher, command, colours, size, env, grab=None):
    """Seconds from starting the command to the first reading of the screen that shows a picture of one of those
    colours, and what the command printed until it was ended."""
    watch = subprocess.Popen([watcher, screen.file, str(TOLERANCE), str(size[0] // 2), str(size[1] // 2), str(TIMEOUT),
                              "/".join(",".join(map(str, colour)) for colour in colours)] + ([grab] if grab else []),
                             stdout=subprocess.PIPE, text=True)
    ready = watch.stdout.readline().strip()
    if ready != "watching":
        sys.exit(f"the screen watcher could not watch the screen: {ready or 'it failed'}")
    output = tempfile.TemporaryFile(mode="w+")
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=output, stderr=subprocess.DEVNULL, env=env, start_new_session=True)
    said = watch.stdout.readline().split()
    watch.wait()
    # What it still does is not timed; a probe being ended does not quit in order, which it need not here.
    os.killpg(process.pid, signal.SIGKILL)
    process.wait()
    # The server drops the window of the ended client before the next run draws.
    time.sleep(0.3)
    output.seek(0)
    lines = output.read().splitlines()
    if not said or said[0] != "found":
        sys.exit(f"{os.path.basename(command[0])} showed no picture of the colours {colours} within {TIMEOUT} s")
    return float(said[1]) - start, lines


def main():
    args = sys.argv[1:]
    runs, cards, base, grabs = 5, 0, None, None
    for option in ("--runs", "--cards", "--base", "--grabs"):
        if option in args:
            at = args.index(option)
            value = args[at + 1]
            del args[at:at + 2]
            if option == "--runs":
                runs = int(value)
            elif option == "--cards":
                cards = int(value)
            elif option == "--base":
                base = value
            else:
                grabs = os.path.abspath(value)
                os.makedirs(grabs, exist_ok=True)
    large = "--large" in args
    if large:
        args.remove("--large")
    here = os.path.dirname(os.path.abspath(__file__))
    probe = args[0] if args else os.path.join(here, "..", "..", "build", "bin", "vorn_first_picture_probe")
    watcher = os.path.join(os.path.dirname(os.path.abspath(probe)), "vorn_screen_picture_watch")
    with tempfile.TemporaryDirectory() as folder:
        bundle = os.path.join(folder, "projects", "Long edit.vornproj")
        if large:
            tool = os.path.join(os.path.dirname(os.path.abspath(probe)), "vorn_large_project_bundle")
            os.makedirs(os.path.dirname(bundle), exist_ok=True)
            subprocess.run([tool, bundle], check=True, capture_output=True)
        else:
            subprocess.run([probe, "make", folder, str(cards)], check=True, capture_output=True)
        movie, start_time = first_clip(bundle)
        ours_colour, size = frame_colours(movie, start_time)
        # ffplay drops the frames it is late for while it starts: the first it shows is any of the movie's first.
        movie_colours, _ = frame_colours(movie, 0, 60)
        screen = Screen(folder)
        env = dict(os.environ, DISPLAY=screen.display, QT_QPA_PLATFORM="xcb")
        env.pop("WAYLAND_DISPLAY", None)
        name = ["Large Project"] if large else []

        def ours(binary, side, run):
            grab = os.path.join(grabs, f"{side}-{run}.ppm") if grabs else None
            seconds, lines = timed(screen, watcher, [binary, "show", folder] + name, ours_colour, size, env, grab)
            said = {}
            for line in lines:
                for key, label in (("first picture", "player"), ("first painted", "painted")):
                    if line.startswith(key) and label not in said:
                        said[label] = float(line.split()[2]) / 1000
            return seconds, said

        def ffplay(run):
            grab = os.path.join(grabs, f"ffplay-{run}.ppm") if grabs else None
            seconds, _ = timed(screen, watcher, ["ffplay", "-an", "-loglevel", "quiet", movie], movie_colours, size,
                               env, grab)
            return seconds, {}

        try:
            load_before = os.getloadavg()[0]
            figures = {"vorn": [], "ffplay": []}
            inside = {"vorn": [], "base": []}
            sides = [("vorn", lambda run: ours(probe, "vorn", run)), ("ffplay", ffplay)]
            if base:
                figures["base"] = []
                sides.insert(1, ("base", lambda run: ours(base, "base", run)))
            for run in range(runs):
                turn = run % len(sides)
                for side, measure in sides[turn:] + sides[:turn]:
                    value, said = measure(run)
                    figures[side].append(value)
                    if side in inside:
                        inside[side].append(said)
            load_after = os.getloadavg()[0]
        finally:
            screen.close()
    project = "the large bundle" if large else f"{cards} cards"
    print(f"{runs} runs each, alternating, {project}, on a {SCREEN[0]}x{SCREEN[1]} Xvfb screen; seconds from launch "
          f"to the first screen reading that shows the picture, median [min-max]; load {load_before:.1f} before, "
          f"{load_after:.1f} after")
    for side, values in figures.items():
        print(f"{side:10}{spread(values)}")
    ratios = [a / b for a, b in zip(figures["vorn"], figures["ffplay"])]
    print(f"{'ratio':10}{spread(ratios)}")
    if base:
        print(f"{'base/ff':10}{spread([a / b for a, b in zip(figures['base'], figures['ffplay'])])}")
        print(f"{'vorn/base':10}{spread([a / b for a, b in zip(figures['vorn'], figures['base'])])}")
    # Inside the probe, by its own clock from its start: what the last rounds measured.
    for side in ("vorn", "base") if base else ("vorn",):
        for label in ("painted", "player"):
            values = [said[label] for said in inside[side] if label in said]
            if values:
                print(f"{side[0]} {label:8}{spread(values)}  (inside the process)")


if __name__ == "__main__":
    main()
