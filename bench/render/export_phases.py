#!/usr/bin/env python3
"""Phase timeline of the export of the 10 s 1080p dissolve, of the ffmpeg command that makes the same movie, and of
x264 alone encoding the already-composited frames (ffmpeg reading them raw from a file), each a process of its own.

    sudo bench/render/export_phases.py [path/to/vorn_export_probe] [--runs N] [--base path/to/other/probe]

Nothing in the probe or the product is timed from inside: uprobes on the shared libraries every side uses (libx264,
libavformat, libavcodec, libc) and on the probe's own ExportEngine::run mark each phase, recorded with `perf record`
(linux-perf; needs root for the probes, which are added at the start and removed at the end). Times are seconds from
the process's exec:

    probing       the first file opened (the export reads its sources while the project is built)
    run           ExportEngine::run entered: project, composition and frame plan built (the probe only)
    x264 open     the encoder opened (x264_encoder_open)
    first frame   the first picture handed to x264 (x264_encoder_encode with a picture)
    last frame    the last picture handed to x264
    drain end     x264 flushed (the last x264_encoder_encode returns)
    trailer       the file's trailer written (av_write_trailer returns; the faststart rewrite included)
    run returns   ExportEngine::run returned: file synced and renamed (the probe only)
    exit          exit() called
    gone          the process's last thread ended

and of the thread that feeds x264, the time spent inside x264_encoder_encode between the first and the last frame
(x264 copies each picture, makes its low-resolution copy and adaptive-quantisation offsets there, then waits for a
free frame thread) and outside it (waiting for the next frame, converting, muxing). A feeding thread that is inside
x264 nearly all the time is never the bottleneck. Medians over the runs, sides alternating, order turning.

The raw frames for x264 alone take ~930 MB in the temporary folder while it runs.
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile

PHASES = ["probing", "run", "x264 open", "first frame", "last frame", "drain end", "trailer", "run returns", "exit",
          "gone"]


def library(binary, name):
    for line in subprocess.run(["ldd", binary], capture_output=True, text=True, check=True).stdout.splitlines():
        if name in line and "=>" in line:
            return os.path.realpath(line.split("=>")[1].split()[0])
    sys.exit(f"{binary} does not link {name}")


def add_probes(group, probe_binaries, first):
    libraries = {name: library(first, name) for name in ("libx264", "libavformat", "libavcodec", "libc.so")}
    # x264 of API 164 (Debian 12); the picture is x264_encoder_encode's fourth argument, in rcx on x86-64, and none
    # while it is flushed.
    definitions = [
        (libraries["libx264"], "open=x264_encoder_open_164"),
        (libraries["libx264"], "encode=x264_encoder_encode pic=%cx:u64"),
        (libraries["libx264"], "encoded=x264_encoder_encode%return"),
        (libraries["libavformat"], "input=avformat_open_input"),
        (libraries["libavformat"], "trailer=av_write_trailer%return"),
        (libraries["libc.so"], "exit=exit"),
    ]
    for binary in probe_binaries:
        for event, suffix in (("run", ""), ("ran", "%return")):
            definitions.append((binary, f"{event}=_ZN4vorn12ExportEngine3runERKNS_13ExportRequestE{suffix}"))
    added = []
    for index, (binary, definition) in enumerate(definitions):
        event, rest = definition.split("=", 1)
        # Events of the same name on different binaries need names of their own.
        name = f"{event}{index}" if event in ("run", "ran") else event
        # -f: another tool may have a probe on the same function.
        result = subprocess.run(["perf", "probe", "-q", "-f", "-x", binary, "--no-demangle", "--add",
                                 f"{group}:{name}={rest}"], capture_output=True, text=True)
        if result.returncode != 0:
            sys.exit(f"perf probe failed for {definition} in {binary}: {result.stderr.strip()}")
        added.append(name)
    return added


def timeline(group, command, data):
    record = ["perf", "record", "-q", "-o", data, "-e", "sched:sched_process_exec", "-e", "sched:sched_process_exit",
              "-e", f"{group}:*", "--"]
    subprocess.run(record + command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    text = subprocess.run(["perf", "script", "-i", data, "-F", "tid,time,event,trace"], capture_output=True,
                          text=True, check=True).stdout
    start = None
    marks = {}
    pictures = []
    feeding_in = feeding_out = 0.0
    entered = left = None
    flushing = False
    for line in text.splitlines():
        match = re.match(r"\s*(\d+)\s+([\d.]+):\s+(\S+?):?\s+(.*)", line)
        if not match:
            continue
        t, event, rest = float(match.group(2)), match.group(3).split(":")[-1], match.group(4)
        event = event.removesuffix("__return")
        if event == "sched_process_exec":
            start = start if start is not None else t
            continue
        if start is None:
            continue
        t -= start
        if event == "sched_process_exit":
            marks["gone"] = t
        elif event == "input":
            marks.setdefault("probing", t)
        elif event.startswith("run"):
            marks.setdefault("run", t)
        elif event.startswith("ran"):
            marks["run returns"] = t
        elif event == "open":
            marks.setdefault("x264 open", t)
        elif event == "encode":
            picture = re.search(r"pic=(\S+)", rest)
            if picture and int(picture.group(1), 0) != 0:
                pictures.append(t)
                if left is not None:
                    feeding_out += t - left
                entered = t
            else:
                flushing = True
        elif event == "encoded":
            marks["drain end"] = t
            if not flushing and entered is not None:
                feeding_in += t - entered
                left = t
        elif event == "trailer":
            marks["trailer"] = t
        elif event == "exit":
            marks.setdefault("exit", t)
    if pictures:
        marks["first frame"], marks["last frame"] = pictures[0], pictures[-1]
    marks["inside x264"], marks["outside x264"] = feeding_in, feeding_out
    marks["frames"] = len(pictures)
    return marks


def main():
    args = sys.argv[1:]
    runs = 3
    base = None
    if "--runs" in args:
        at = args.index("--runs")
        runs = int(args[at + 1])
        del args[at:at + 2]
    if "--base" in args:
        at = args.index("--base")
        base = os.path.realpath(args[at + 1])
        del args[at:at + 2]
    here = os.path.dirname(os.path.abspath(__file__))
    probe = os.path.realpath(args[0] if args else os.path.join(here, "..", "..", "build", "bin", "vorn_export_probe"))
    group = f"vornphase{os.getpid()}"
    with tempfile.TemporaryDirectory() as folder:
        first, second = os.path.join(folder, "first.mp4"), os.path.join(folder, "second.mp4")
        subprocess.run([probe, "sources", first, second], check=True)
        ffmpeg = ["ffmpeg"] + subprocess.run([probe, "ffmpeg", first, second, os.path.join(folder, "ffmpeg.mp4")],
                                             check=True, capture_output=True, text=True).stdout.split("\n")[:-1]
        # The same arguments, writing the composited pictures raw instead of encoding them.
        at = ffmpeg.index("-c:v")
        raw = os.path.join(folder, "composited.yuv")
        subprocess.run(ffmpeg[:at] + ["-f", "rawvideo", raw], check=True)
        alone = ["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", "1920x1080", "-r",
                 "30", "-i", raw] + ffmpeg[at:-1] + [os.path.join(folder, "alone.mp4")]
        sides = [("export", [probe, "export", first, second, os.path.join(folder, "export.mp4")])]
        if base:
            sides.append(("base", [base, "export", first, second, os.path.join(folder, "base.mp4")]))
        sides += [("x264", alone), ("ffmpeg", ffmpeg)]
        figures = {side: [] for side, _ in sides}
        loads = [os.getloadavg()[0]]
        try:
            add_probes(group, [probe] + ([base] if base else []), probe)
            for run in range(runs):
                turned = sides[run % len(sides):] + sides[:run % len(sides)]
                for side, command in turned:
                    figures[side].append(timeline(group, command, os.path.join(folder, "perf.data")))
                loads.append(os.getloadavg()[0])
        finally:
            subprocess.run(["perf", "probe", "-q", "-d", f"{group}:*"], capture_output=True)
    print(f"seconds from exec, medians of {runs} runs")
    print(f"{'':14}" + "".join(f"{side:>9}" for side in figures))
    for phase in PHASES + ["inside x264", "outside x264"]:
        values = []
        for side in figures:
            got = [marks[phase] for marks in figures[side] if phase in marks]
            values.append(f"{statistics.median(got):9.3f}" if got else f"{'-':>9}")
        print(f"{phase:14}" + "".join(values))
    print(f"{'frames':14}" + "".join(f"{statistics.median(m['frames'] for m in figures[s]):9.0f}" for s in figures))
    for name, begin, end in (("to 1st frame", None, "first frame"), ("frames span", "first frame", "last frame"),
                             ("drain", "last frame", "drain end"), ("after drain", "drain end", "gone")):
        row = []
        for side in figures:
            spans = [m[end] - (m[begin] if begin else 0) for m in figures[side] if end in m and (not begin or begin in m)]
            row.append(f"{statistics.median(spans):9.3f}")
        print(f"{name:14}" + "".join(row))
    print(f"load {loads[0]:.1f} before, {loads[-1]:.1f} after, {min(loads):.1f}-{max(loads):.1f} between runs")


if __name__ == "__main__":
    main()
