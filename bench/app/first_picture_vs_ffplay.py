#!/usr/bin/env python3
"""The time from launch to the first picture of the edited project (bench::editedProject, 15,600 clips, about 28 MB of
compact JSON) in the program monitor, as a person sees it on the screen, against ffplay opening the movie the
timeline starts with and showing its first frame, timed the same way.

    bench/app/first_picture_vs_ffplay.py [path/to/vorn_first_picture_probe] [--runs N] [--cards N]
                                         [--base path/to/other/probe] [--large [--modified]] [--grabs FOLDER]
                                         [--studio path/to/vorn-studio] [--base-studio path/to/other/vorn-studio]
                                         [--busy N] [--size WIDTHxHEIGHT]

Build the probe and the screen watcher first (configure with -DVORN_BUILD_BENCH=ON, targets vorn_first_picture_probe
and vorn_screen_picture_watch, which is taken from beside the probe). The script starts an X server of its own
(Xvfb, whose screen it reads as a file: -fbdir), with no window manager, and runs every command on it. The bundle is
made once; then the two commands run in turn, N times each, the first side alternating. Each run is timed from
outside both: from the moment the command is started to the first reading of the screen that shows the picture,
a rectangle of at least half the movie's size in each direction (of a movie larger than 320x180, half of that
size in its shape) all of the colour that picture has (the watcher
reads the whole screen several times a millisecond), after which the command is ended. Our picture is the frame of
the first clip of the first track at the playhead (its source start); ffplay's the first frame of the movie it
shows (it plays the movie without sound, and drops the frames it is late for while it starts, so its first picture
on screen is any of the movie's first frames; the movie's frames are each one solid colour).

Besides that, our probe says when, in its own clock from its start, its player had the first picture ("player")
and the program monitor first painted it ("painted"): the gap between "painted" and the screen is the time a
painted picture takes to reach the screen.

Medians with the smallest and largest value, the ratio pair by pair (each open's too, and how many are over 2x), and
the load before and after are printed.
With --base, a second probe (another build's, say the one a change started from) opens the same bundle in each run
too, the three in turn with the order turning each run, and its figures and its ratio to ours are printed as well.
With --large the bundle is vorn_large_project_bundle's instead (5,000 cards, 20 tracks of 1,000 clips over 2,000 real
movies with sound, 2,000 dissolves; the tool is taken from beside the probe); with --modified as well, its first clip
draws through two modifiers (opacity 0.6, brightness -0.2), and the picture watched for is the colour the probe's
player draws that frame in, read in an untimed open before the runs (the run stops when that is the frame's own colour
within the tolerance: the modifiers would not be seen). It is the picture as the monitor shows it at rest; the same
picture under anything drawn over it (a fading card, a dimmed window) is not it yet. With --grabs, the screen each run was found showing
is written into that folder (PPM), to see what was timed.

With --studio, the application itself (vorn-studio, in a home of its own each run so that every open is its first,
in verification mode so that it starts without an account) opens the bundle from the command line in place of the
probe, as a person opens it; the probe's own clock is then not read. --base-studio adds another build's vorn-studio
the same way as --base adds a probe. With --size (for --large), the large bundle's movies are of that size (320x180 unless told; 1920x1080
makes it the heavy one, whose first picture is a full-size frame through the modifiers). With --busy, N loops that only spin (one process each) run beside every run, from
before the bundle is made to the end, so that the opens are timed on a machine whose every core is wanted.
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


def drawn_colour(probe, folder, name, env):
    """The colour of the middle of the first picture the probe's player draws (over black, as the monitor shows it),
    from an untimed open without a screen."""
    lines = subprocess.run([probe, "open", folder] + name, check=True, capture_output=True, text=True,
                           env=dict(env, QT_QPA_PLATFORM="offscreen"), timeout=TIMEOUT).stdout.splitlines()
    for line in lines:
        words = line.split()
        if line.startswith("first picture") and len(words) > 4:
            return tuple(int(part) for part in words[4].split(","))
    sys.exit("the probe said no colour of its first picture")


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
    # Half the movie's size, at most half of 320x180 in its shape: the monitor shows a large movie smaller than that.
    scale = min(1.0, 320 / size[0], 180 / size[1])
    width, height = int(size[0] * scale) // 2, int(size[1] * scale) // 2
    watch = subprocess.Popen([watcher, screen.file, str(TOLERANCE), str(width), str(height), str(TIMEOUT),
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
    busy, movie_size = 0, None
    for option in ("--runs", "--cards", "--base", "--grabs", "--busy", "--size"):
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
            elif option == "--busy":
                busy = int(value)
            elif option == "--size":
                movie_size = value
            else:
                grabs = os.path.abspath(value)
                os.makedirs(grabs, exist_ok=True)
    studio, base_studio = None, None
    for option in ("--studio", "--base-studio"):
        if option in args:
            at = args.index(option)
            if option == "--studio":
                studio = os.path.abspath(args[at + 1])
            else:
                base_studio = os.path.abspath(args[at + 1])
            del args[at:at + 2]
    large = "--large" in args
    if large:
        args.remove("--large")
    modifiers = "--modified" in args
    if modifiers:
        args.remove("--modified")
        if not large:
            sys.exit("--modified is for the large bundle (--large)")
    here = os.path.dirname(os.path.abspath(__file__))
    probe = args[0] if args else os.path.join(here, "..", "..", "build", "bin", "vorn_first_picture_probe")
    watcher = os.path.join(os.path.dirname(os.path.abspath(probe)), "vorn_screen_picture_watch")
    loops = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(busy)]
    try:
        figures, inside, load_before, load_after = measure_all(args, probe, watcher, runs, cards, base, grabs, large,
                                                               modifiers, studio, base_studio, movie_size)
    finally:
        for loop in loops:
            loop.kill()
            loop.wait()
    report(runs, large, modifiers, studio, cards, busy, movie_size, load_before, load_after, figures, inside, base or base_studio)


def measure_all(args, probe, watcher, runs, cards, base, grabs, large, modifiers, studio, base_studio, movie_size):
    with tempfile.TemporaryDirectory() as folder:
        bundle = os.path.join(folder, "projects", "Long edit.vornproj")
        if large:
            tool = os.path.join(os.path.dirname(os.path.abspath(probe)), "vorn_large_project_bundle")
            os.makedirs(os.path.dirname(bundle), exist_ok=True)
            shape = ["2000", "4", movie_size] if movie_size else []
            subprocess.run([tool, bundle] + shape + (["--modified-first-clip"] if modifiers else []), check=True,
                           capture_output=True)
        else:
            subprocess.run([probe, "make", folder, str(cards)], check=True, capture_output=True)
        movie, start_time = first_clip(bundle)
        ours_colour, size = frame_colours(movie, start_time)
        name = ["Large Project"] if large else []
        if modifiers:
            plain = ours_colour[0]
            drawn = drawn_colour(probe, folder, name, os.environ)
            if all(abs(a - b) <= TOLERANCE for a, b in zip(drawn, plain)):
                sys.exit(f"the first picture {drawn} is the frame's own colour {plain}: no modifier was drawn")
            print(f"the first frame is {plain}; through its modifiers {drawn}")
            ours_colour = [drawn]
        # ffplay drops the frames it is late for while it starts: the first it shows is any of the movie's first.
        movie_colours, _ = frame_colours(movie, 0, 60)
        screen = Screen(folder)
        env = dict(os.environ, DISPLAY=screen.display, QT_QPA_PLATFORM="xcb")
        env.pop("WAYLAND_DISPLAY", None)

        def ours(binary, side, run):
            grab = os.path.join(grabs, f"{side}-{run}.ppm") if grabs else None
            seconds, lines = timed(screen, watcher, [binary, "show", folder] + name, ours_colour, size, env, grab)
            said = {}
            for line in lines:
                for key, label in (("first picture", "player"), ("first painted", "painted")):
                    if line.startswith(key) and label not in said:
                        said[label] = float(line.split()[2]) / 1000
            return seconds, said

        def application(binary, side, run):
            # A home of its own: no settings, caches or running instance of an earlier run.
            home = tempfile.mkdtemp(prefix="home-", dir=folder)
            os.makedirs(os.path.join(home, "run"), mode=0o700)
            home_env = dict(env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                            XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_DATA_HOME=os.path.join(home, ".local/share"),
                            XDG_RUNTIME_DIR=os.path.join(home, "run"))
            grab = os.path.join(grabs, f"{side}-{run}.ppm") if grabs else None
            seconds, _ = timed(screen, watcher, [binary, "--vorn-verification-mode", bundle], ours_colour, size,
                               home_env, grab)
            return seconds, {}

        def ffplay(run):
            grab = os.path.join(grabs, f"ffplay-{run}.ppm") if grabs else None
            seconds, _ = timed(screen, watcher, ["ffplay", "-an", "-loglevel", "quiet", movie], movie_colours, size,
                               env, grab)
            return seconds, {}

        try:
            load_before = os.getloadavg()[0]
            figures = {"vorn": [], "ffplay": []}
            inside = {"vorn": [], "base": []}
            if studio:
                sides = [("vorn", lambda run: application(studio, "vorn", run)), ("ffplay", ffplay)]
            else:
                sides = [("vorn", lambda run: ours(probe, "vorn", run)), ("ffplay", ffplay)]
            if base_studio:
                base = base_studio
                sides.insert(1, ("base", lambda run: application(base_studio, "base", run)))
            elif base:
                sides.insert(1, ("base", lambda run: ours(base, "base", run)))
            if base:
                figures["base"] = []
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
    return figures, inside, load_before, load_after


def report(runs, large, modifiers, studio, cards, busy, movie_size, load_before, load_after, figures, inside, base):
    project = ("the large bundle" + (" with its first clip's two modifiers" if modifiers else "")) if large \
        else f"{cards} cards"
    if large and movie_size:
        project += f" of {movie_size} movies"
    if studio:
        project += ", opened by vorn-studio"
    if busy:
        project += f", beside {busy} busy loops"
    print(f"{runs} runs each, alternating, {project}, on a {SCREEN[0]}x{SCREEN[1]} Xvfb screen; seconds from launch "
          f"to the first screen reading that shows the picture, median [min-max]; load {load_before:.1f} before, "
          f"{load_after:.1f} after")
    for side, values in figures.items():
        print(f"{side:10}{spread(values)}")
    ratios = [a / b for a, b in zip(figures["vorn"], figures["ffplay"])]
    print(f"{'ratio':10}{spread(ratios)}")
    print(f"{'each':10}{' '.join(f'{ratio:.2f}' for ratio in ratios)}; {sum(ratio > 2 for ratio in ratios)} of "
          f"{len(ratios)} over 2x")
    if base:
        base_ratios = [a / b for a, b in zip(figures['base'], figures['ffplay'])]
        print(f"{'base/ff':10}{spread(base_ratios)}")
        print(f"{'each':10}{' '.join(f'{ratio:.2f}' for ratio in base_ratios)}; "
              f"{sum(ratio > 2 for ratio in base_ratios)} of {len(base_ratios)} over 2x")
        print(f"{'vorn/base':10}{spread([a / b for a, b in zip(figures['vorn'], figures['base'])])}")
    # Inside the probe, by its own clock from its start: what the last rounds measured.
    for side in ("vorn", "base") if base else ("vorn",):
        for label in ("painted", "player"):
            values = [said[label] for said in inside[side] if label in said]
            if values:
                print(f"{side[0]} {label:8}{spread(values)}  (inside the process)")


if __name__ == "__main__":
    main()
