#!/usr/bin/env python3
"""The save a person waits for, timed from outside the process, against a synced bare write of the same bytes timed
the same way: the edited project (bench::editedProject with a canvas of 5,000 cards, about 28 MB of compact JSON),
opened in the running application by vorn_save_probe, and saved as Ctrl+S saves it.

    bench/app/save_vs_bare_write.py [path/to/vorn_save_probe] [--runs N] [--edits N] [--cards N] [--base PROBE]

Build the probe first (configure with -DVORN_BUILD_BENCH=ON, target vorn_save_probe). Each probe runs under strace,
which records every call of the process and its threads that reaches the file system (opening, syncing, renaming),
with the time each began and how long it took. The probe creates a file "save-begins" as it makes the save and
"save-quiet" a second after the save has answered. The save, as a person waits for it, runs from that first mark to
the end of the last call that makes something of it durable (a sync or a rename, of any file, by any thread) before
the second mark: the document, its listing, the folder, and whatever else the save still writes after it has
answered. The bare write, in the same process right after (or right before), runs from the opening of its temporary
file to the end of the sync of its folder (a new file written whole, synced, renamed over a copy of the same bytes,
the folder synced).

"fresh" runs: N probes, each making one save right after the project opened (nothing of the document's text kept
from before). "edits": one probe making N saves of one trim each, once the project has settled (an autosave after
one edit writes the same). Medians with the smallest and largest value, the ratio save/bare pair by pair, and the
load before and after are printed, with the in-process figures the probe prints beside them. With --base, the probe
of another build (the one a change is measured against) runs as well, each fresh run and the edits run right after
the same run of the first probe, so that both see the machine of the same minutes; the figures of both are printed.
"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from peer_timing import spread  # noqa: E402

TRACED = "openat,fsync,fdatasync,rename,renameat,renameat2,sync_file_range"
DURABLE = {"fsync", "fdatasync", "rename", "renameat", "renameat2", "sync_file_range"}
LINE = re.compile(r"^(\d+)\s+(\d+\.\d+)\s+(.*)$")
CALL = re.compile(r"^(\w+)\((.*)")
RESUMED = re.compile(r"^<\.\.\. (\w+) resumed>")
DURATION = re.compile(r"<(\d+\.\d+)>\s*$")


def calls(log):
    """Every finished call in the log: (name, first argument text, start, end)."""
    pending = {}
    found = []
    with open(log, encoding="utf-8", errors="replace") as text:
        for raw in text:
            match = LINE.match(raw.rstrip("\n"))
            if not match:
                continue
            pid, when, rest = match.group(1), float(match.group(2)), match.group(3)
            resumed = RESUMED.match(rest)
            if resumed:
                name, start, args = pending.pop((pid, resumed.group(1)), (resumed.group(1), when, ""))
                found.append((name, args, start, when))
                continue
            call = CALL.match(rest)
            if not call:
                continue
            name, args = call.group(1), call.group(2)
            if rest.endswith("<unfinished ...>"):
                pending[(pid, name)] = (name, when, args)
                continue
            duration = DURATION.search(rest)
            found.append((name, args, when, when + (float(duration.group(1)) if duration else 0)))
    found.sort(key=lambda c: c[2])
    return found


def figures(log):
    """The (save, bare) seconds of each save in the log, in order."""
    found = calls(log)
    marks = [(c[2], c[3], "begins" if "save-begins" in c[1] else "quiet")
             for c in found if c[0] == "openat" and ("save-begins" in c[1] or "save-quiet" in c[1])]
    pairs = []
    for index, (_, begun, kind) in enumerate(marks):
        if kind != "begins":
            continue
        quiet = next((m[0] for m in marks[index + 1:] if m[2] == "quiet"), None)
        if quiet is None:
            continue
        ends = [c[3] for c in found if c[0] in DURABLE and begun <= c[2] < quiet and "/bare" not in c[1]]
        save = max(ends) - begun if ends else None
        # The timed bare write of this save: the last one between the quiet mark and the next save (the first, when
        # the copy it replaces is made then, is not timed), or, when it came first, the last one before this save.
        bares = []
        for opened in (c for c in found if c[0] == "openat" and ".bare.tmp" in c[1]):
            renamed = next((c for c in found if c[2] > opened[2] and c[0] == "rename" and ".bare.tmp" in c[1]), None)
            synced = next((c for c in found if renamed and c[2] > renamed[3] and c[0] == "fsync"), None)
            if synced is not None:
                bares.append((opened[2], synced[3] - opened[2]))
        following = next((m[0] for m in marks[index + 1:] if m[2] == "begins"), float("inf"))
        previous = max((m[0] for m in marks[:index] if m[2] == "quiet"), default=float("-inf"))
        after = [b for b in bares if quiet < b[0] < following]
        before = [b for b in bares if previous < b[0] < begun]
        bare = after[-1][1] if after else (before[-1][1] if before else None)
        if save is not None and bare is not None:
            pairs.append((save, bare))
    return pairs


def run(probe, arguments, folder, index):
    log = os.path.join(folder, f"trace-{index}.log")
    done = subprocess.run(["strace", "-f", "--seccomp-bpf", "-ttt", "-T", "-e", f"trace={TRACED}", "-o", log, probe]
                          + arguments, capture_output=True, text=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    if done.returncode != 0:
        sys.exit(f"the probe failed: {done.stderr[-2000:]}")
    inside = [line for line in done.stdout.splitlines() if "ratio" in line]
    return figures(log), inside


def measure(probe, runs, edits, cards, folder, tag):
    """The fresh and edits runs of one probe: (fresh pairs, fresh lines, edited pairs, edited lines)."""
    fresh, fresh_inside = [], []
    for index in range(runs):
        pairs, inside = run(probe, ["fresh", str(cards)], folder, f"{tag}{index}")
        fresh += pairs
        fresh_inside += inside
    edited, edited_inside = run(probe, ["edits", str(edits), str(cards)], folder, f"{tag}edits")
    return fresh, fresh_inside, edited, edited_inside


def report(label, fresh, fresh_inside, edited, edited_inside):
    for name, pairs, inside in (("fresh", fresh, fresh_inside), ("edits", edited, edited_inside[-1:])):
        name = f"{label}{name}"
        if not pairs:
            print(f"{name}: no save was timed")
            continue
        print(f"{name:6} save  {spread([p[0] for p in pairs])}")
        print(f"{name:6} bare  {spread([p[1] for p in pairs])}")
        print(f"{name:6} ratio {spread([p[0] / p[1] for p in pairs])}")
        for line in inside:
            print(f"{name:6} inside the process: {line}")


def main():
    args = sys.argv[1:]
    runs, edits, cards, base = 5, 9, 5000, None
    for option in ("--runs", "--edits", "--cards", "--base"):
        if option in args:
            at = args.index(option)
            value = args[at + 1]
            del args[at:at + 2]
            if option == "--runs":
                runs = int(value)
            elif option == "--edits":
                edits = int(value)
            elif option == "--cards":
                cards = int(value)
            else:
                base = value
    here = os.path.dirname(os.path.abspath(__file__))
    probe = args[0] if args else os.path.join(here, "..", "..", "build", "bin", "vorn_save_probe")
    load_before = os.getloadavg()[0]
    with tempfile.TemporaryDirectory() as folder:
        if base is None:
            figures_of = {"": measure(probe, runs, edits, cards, folder, "")}
        else:
            # Interleaved: each run of this build is followed by the same run of the base build.
            merged = {"": ([], [], [], []), "base ": ([], [], [], [])}
            for index in range(runs):
                for label, which in (("", probe), ("base ", base)):
                    pairs, inside = run(which, ["fresh", str(cards)], folder, f"{label.strip()}{index}")
                    merged[label][0].extend(pairs)
                    merged[label][1].extend(inside)
            for label, which in (("", probe), ("base ", base)):
                edited, edited_inside = run(which, ["edits", str(edits), str(cards)], folder, f"{label.strip()}edits")
                merged[label][2].extend(edited)
                merged[label][3].extend(edited_inside)
            figures_of = merged
    load_after = os.getloadavg()[0]
    print(f"{cards} cards; seconds from the save's start to the end of its last sync or rename, and of a synced bare "
          f"write of the same bytes, from outside (strace), median [min-max]; load {load_before:.1f} before, "
          f"{load_after:.1f} after")
    for label, found in figures_of.items():
        report(label, *found)


if __name__ == "__main__":
    main()
