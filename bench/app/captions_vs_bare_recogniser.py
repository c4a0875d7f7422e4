#!/usr/bin/env python3
"""What an agent's captions cost the running application, against the recogniser alone on the same recording.

Each round starts the application (offscreen, in verification mode, a home of its own, as quit_during_work.py starts
it) on a project whose audio track holds about a minute of speech, and makes the agent's captions of the clip twice:
once on the project as it is, and once more after an undo took the first captions away, so that the second run places
its caption clip where one was before. For each run it counts the application's CPU seconds from the call until the
answer, and until the process has come to rest after it (the player's new composition, the monitor's picture and the
rest of what placing the captions asks for), at most --settle seconds. Beside each round, vorn_bare_recogniser_probe
decodes the same recording with the recogniser alone (model load, one utterance); the rounds take turns at which goes
first. Prints each figure and the median ratios over the rounds, application over bare, CPU and wall.

    bench/app/captions_vs_bare_recogniser.py --build build [--rounds 5] [--cpus N] [--settle 20]

Needs flite, ffprobe and a build configured with -DVORN_BUILD_BENCH=ON (for vorn_spoken_project_bundle and
vorn_bare_recogniser_probe). The goal is at most 1.1 times the bare recogniser's CPU, rest included.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quit_during_work as quits  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")
# At rest: less than this share of one processor over the last look.
REST_SHARE = 0.03
REST_LOOK_S = 1.0


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def until_rest(pid, limit_s):
    """Waits until the process uses less than REST_SHARE of a processor over REST_LOOK_S, at most `limit_s`; its CPU
    seconds then."""
    deadline = time.monotonic() + limit_s
    last = cpu_seconds(pid)
    while time.monotonic() < deadline:
        time.sleep(REST_LOOK_S)
        now = cpu_seconds(pid)
        if now - last < REST_SHARE * REST_LOOK_S:
            return now
        last = now
    return cpu_seconds(pid)


def bare(args, recording):
    pinned = ["taskset", "-c", args.cpuset] if args.cpuset else []
    out = subprocess.run(pinned + [args.probe, recording], check=True, capture_output=True, text=True).stdout
    return json.loads(out.strip().splitlines()[-1])


def application_round(args, template, clip_id, index):
    home = os.path.join(args.work, "round-%d" % index)
    os.makedirs(os.path.join(home, "config", "Vorn"))
    os.chmod(home, 0o700)
    with open(os.path.join(home, "config", "Vorn", "Vorn Studio.conf"), "w") as conf:
        conf.write("[General]\nvorn.agent.mcpEnabled=true\n")
    bundle = os.path.join(home, "Speech.vornproj")
    shutil.copytree(template, bundle)
    env = dict(os.environ)
    env.pop("XCTestBundlePath", None)
    env.update({
        "QT_QPA_PLATFORM": "offscreen",
        "QT_LOGGING_RULES": "studio.vorn.editor.runtime.info=true",
        "XDG_DATA_HOME": os.path.join(home, "data"),
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_CACHE_HOME": os.path.join(home, "cache"),
        "XDG_RUNTIME_DIR": home,
        "VORN_API_BASE_URL": "http://127.0.0.1:9",
    })
    pinned = ["taskset", "-c", args.cpuset] if args.cpuset else []
    with open(os.path.join(home, "output.log"), "wb") as log:
        process = subprocess.Popen(pinned + [args.binary, "--vorn-verification-mode", bundle], env=env, stdout=log,
                                   stderr=subprocess.STDOUT)
    runs = []
    try:
        discovery = os.path.join(home, "data", "Vorn Studio", "agent", "mcp.json")
        deadline = time.monotonic() + quits.START_LIMIT_S
        while not os.path.exists(discovery) and time.monotonic() < deadline:
            time.sleep(0.05)
        time.sleep(0.2)
        with open(discovery) as f:
            endpoint = json.load(f)
        while time.monotonic() < deadline:
            observed = quits.Call(endpoint, "observe", {}).result(20)
            if observed and observed.get("structuredContent", {}).get("projectOpen"):
                break
            time.sleep(0.05)
        else:
            sys.exit("the project did not open")
        until_rest(process.pid, args.settle)
        for run in range(2):
            if run == 1:
                undone = quits.Call(endpoint, "undo", {}).result(60)
                if not undone or undone.get("isError"):
                    sys.exit("the undo failed: %s" % quits.text_of(undone))
                until_rest(process.pid, args.settle)
            before = cpu_seconds(process.pid)
            started = time.monotonic()
            answer = quits.Call(endpoint, "captions_generate", {"clipIDs": [clip_id], "locale": "en-US"}).result(600)
            answered = time.monotonic()
            at_answer = cpu_seconds(process.pid)
            if not answer or answer.get("isError") or not answer.get("structuredContent", {}).get("count"):
                sys.exit("the captions were not made: %s" % quits.text_of(answer))
            rested = until_rest(process.pid, args.settle)
            runs.append({"wall_s": answered - started, "cpu_s": at_answer - before, "rest_cpu_s": rested - before})
    finally:
        process.terminate()
        try:
            process.wait(60)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        shutil.rmtree(home, ignore_errors=True)
    return runs


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--cpus", type=int, default=0, help="pin both to this many processors (0: all)")
    parser.add_argument("--settle", type=float, default=20, help="longest wait for the application to rest")
    args = parser.parse_args()
    args.binary = os.path.abspath(os.path.join(args.build, "bin", "vorn-studio"))
    args.probe = os.path.abspath(os.path.join(args.build, "bin", "vorn_bare_recogniser_probe"))
    tool = os.path.abspath(os.path.join(args.build, "bin", "vorn_spoken_project_bundle"))
    for program in (args.binary, args.probe, tool):
        if not os.access(program, os.X_OK):
            sys.exit("%s is not built (configure the build with -DVORN_BUILD_BENCH=ON)" % program)
    args.cpuset = ",".join(str(c) for c in sorted(os.sched_getaffinity(0))[:args.cpus]) if args.cpus else ""
    args.work = tempfile.mkdtemp(prefix="vorn-captions-bench-")
    try:
        template, clip_id = quits.spoken_template(tool, args.work)
        recording = os.path.join(args.work, "speech.wav")
        ratios = {"first": [], "again": []}
        rest_ratios = {"first": [], "again": []}
        wall_ratios = []
        for index in range(args.rounds):
            bare_first = index % 2 == 1
            floor = bare(args, recording) if bare_first else None
            runs = application_round(args, template, clip_id, index)
            if not bare_first:
                floor = bare(args, recording)
            for name, run in zip(("first", "again"), runs):
                ratios[name].append(run["cpu_s"] / floor["cpu_s"])
                rest_ratios[name].append(run["rest_cpu_s"] / floor["cpu_s"])
            wall_ratios.append(runs[0]["wall_s"] / floor["wall_s"])
            print("round %d: bare %.2f cpu-s %.2f s; first run %.2f cpu-s to the answer, %.2f to rest, %.2f s; "
                  "after an undo %.2f cpu-s, %.2f to rest" %
                  (index, floor["cpu_s"], floor["wall_s"], runs[0]["cpu_s"], runs[0]["rest_cpu_s"], runs[0]["wall_s"],
                   runs[1]["cpu_s"], runs[1]["rest_cpu_s"]), flush=True)
        for name in ("first", "again"):
            print("%s run: cpu %.2fx to the answer (%.2f-%.2f), %.2fx to rest (%.2f-%.2f)" %
                  (name, statistics.median(ratios[name]), min(ratios[name]), max(ratios[name]),
                   statistics.median(rest_ratios[name]), min(rest_ratios[name]), max(rest_ratios[name])))
        print("first run wall %.2fx (%.2f-%.2f)" % (statistics.median(wall_ratios), min(wall_ratios), max(wall_ratios)))
    finally:
        shutil.rmtree(args.work, ignore_errors=True)


if __name__ == "__main__":
    main()
