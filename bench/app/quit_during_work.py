#!/usr/bin/env python3
"""Quits the running application, again and again, while it works: making an agent's captions, taking an agent's
edits, answering an agent's other calls (frames, reads), or all of them at once. Each quit is the termination
signal the session's end sends, at another moment each time. Counts how every process ended (exit code or signal),
the quits that hung, and the agent calls left without an answer.

Each run gets a home of its own (data, configuration, cache and runtime folders), a copy of a project whose audio
track holds about a minute of speech, and Agent Access turned on; the application starts offscreen, in verification
mode, with the back end pointed at a closed port of this machine, as the tests start it.

    bench/app/quit_during_work.py --build build --quits 500 --jobs 4 [--cpus N] [--log quits.log] [--keep-failures DIR]

With --cpus N each application is pinned to N processors (its own, while there are enough), as on a small
machine; runs then also export the timeline beside the captions, and a quit must leave no exported file.

Needs flite, ffprobe and a build configured with -DVORN_BUILD_BENCH=ON (for vorn_spoken_project_bundle). Exits 1 when a quit did not end with exit code 0, or a captions call that had begun its
recognition was never answered.
"""

import argparse
import collections
import concurrent.futures
import json
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

READY = "Launched in"
TRANSCRIBING = "Caption transcription started"
# Generous for a busy machine: a quit that cancels its work is done in well under a second on a quiet one.
QUIT_LIMIT_S = 60
START_LIMIT_S = 120


def speak(folder):
    sentence = "The quick brown fox jumps over the lazy dog while the morning light comes over the hills."
    wav = os.path.join(folder, "speech.wav")
    subprocess.run(["flite", "-voice", "slt", "-t", " ".join([sentence] * 12), "-o", wav], check=True)
    seconds = float(subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                                    wav], check=True, capture_output=True, text=True).stdout.strip())
    return wav, seconds


def http_answer(received):
    """The body of the HTTP answer in `received` once it has all come (by its length, or its chunks), else None."""
    head_end = received.find(b"\r\n\r\n")
    if head_end < 0:
        return None
    head = received[:head_end].decode("latin-1").lower()
    at = head_end + 4
    if "transfer-encoding: chunked" in head:
        body = b""
        while True:
            line_end = received.find(b"\r\n", at)
            if line_end < 0:
                return None
            try:
                size = int(received[at:line_end].split(b";")[0].strip() or b"x", 16)
            except ValueError:
                return None
            if size == 0:
                return body if received.find(b"\r\n", line_end + 2) >= 0 else None
            if len(received) < line_end + 2 + size + 2:
                return None
            body += received[line_end + 2:line_end + 2 + size]
            at = line_end + 2 + size + 2
    for line in head.split("\r\n"):
        if line.startswith("content-length:"):
            length = int(line.split(":", 1)[1])
            return received[at:at + length] if len(received) >= at + length else None
    return None


class Call:
    """One JSON-RPC call to the endpoint, on a connection of its own; `result()` waits for its answer."""

    def __init__(self, endpoint, name, arguments):
        body = json.dumps({"jsonrpc": "2.0", "id": 1, "method": "tools/call",
                           "params": {"name": name, "arguments": arguments}}).encode()
        self.name = name
        self.received = b""
        self.sent = False
        self.sock = None
        try:
            self.sock = socket.create_connection(("127.0.0.1", endpoint["port"]), timeout=10)
            self.sock.sendall(b"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                              endpoint["token"].encode() + b"\r\nContent-Length: " + str(len(body)).encode() +
                              b"\r\n\r\n" + body)
            self.sent = True
        except OSError:
            pass

    def result(self, limit_s):
        """The answer's JSON-RPC result; None when the connection ended (or the limit passed) without one."""
        if not self.sock:
            return None
        deadline = time.monotonic() + limit_s
        try:
            while http_answer(self.received) is None and time.monotonic() < deadline:
                self.sock.settimeout(max(deadline - time.monotonic(), 0.01))
                try:
                    chunk = self.sock.recv(65536)
                except socket.timeout:
                    break
                if not chunk:
                    break
                self.received += chunk
        except OSError:
            pass
        finally:
            self.sock.close()
        body = http_answer(self.received)
        if body is None:
            return None
        try:
            return json.loads(body).get("result", {})
        except ValueError:
            return None


def text_of(result):
    return (result.get("content") or [{}])[0].get("text", "") if result else ""


def spoken_template(tool, work):
    """A project bundle in `work` whose audio track holds a clip of about a minute of speech, and that clip's id."""
    wav, seconds = speak(work)
    template = os.path.join(work, "template", "Speech.vornproj")
    clip_id = subprocess.run([tool, template, wav, "%.6f" % seconds], check=True, capture_output=True,
                             text=True).stdout.strip()
    return template, clip_id


def start_export(endpoint, path):
    """Starts a movie export of the whole timeline to `path`: None once it runs, else why it does not. The spoken
    project has sound only, and a movie of a timeline without a picture is refused at once ("The timeline has no
    video to render"): a title at its start gives the export frames to draw, all of the timeline long."""
    added = Call(endpoint, "timeline_add_text_clip", {"text": "Speech", "atTime": 0}).result(20)
    if not added or added.get("isError"):
        return "the title was not added: %s" % text_of(added)
    started = Call(endpoint, "export_start", {"path": path}).result(20)
    if not started or started.get("isError"):
        return "the export did not start: %s" % text_of(started)
    state = started.get("structuredContent", {})
    if state.get("state") not in ("preparing", "exporting"):
        return "the export did not start: %s" % (state.get("message") or state.get("state"))
    return None


class Run:
    # What each run's home and kept output are called.
    name = "quit"

    def __init__(self, index, args, template, clip_id):
        self.index = index
        self.args = args
        self.home = os.path.join(args.work, "%s-%d" % (self.name, index))
        self.template = template
        self.clip_id = clip_id
        self.rng = random.Random(args.seed * 100003 + index)
        self.log_path = os.path.join(self.home, "output.log")

    def output(self):
        try:
            with open(self.log_path, "r", errors="replace") as log:
                return log.read()
        except OSError:
            return ""

    def wait_for(self, process, test, limit_s):
        deadline = time.monotonic() + limit_s
        while time.monotonic() < deadline:
            if test():
                return True
            if process.poll() is not None:
                return test()
            time.sleep(0.005)
        return False

    def display_environment(self):
        """Where the application draws: here nowhere, offscreen."""
        return {"QT_QPA_PLATFORM": "offscreen"}

    def run(self):
        os.makedirs(os.path.join(self.home, "config", "Vorn"))
        os.chmod(self.home, 0o700)
        with open(os.path.join(self.home, "config", "Vorn", "Vorn Studio.conf"), "w") as conf:
            conf.write("[General]\nvorn.agent.mcpEnabled=true\n")
        bundle = os.path.join(self.home, "Speech.vornproj")
        shutil.copytree(self.template, bundle)
        env = dict(os.environ)
        env.pop("XCTestBundlePath", None)
        env.update(self.display_environment())
        env.update({
            "QT_LOGGING_RULES": "studio.vorn.editor.runtime.info=true\nstudio.vorn.editor.editor.info=true",
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "XDG_RUNTIME_DIR": self.home,
            "VORN_API_BASE_URL": "http://127.0.0.1:9",
        })
        work = ("captions", "edits", "calls", "all")[self.index % 4]
        outcome = {"index": self.index, "work": work, "calls": 0, "unanswered": 0, "captionsUnanswered": False}
        pinned = None
        if self.args.cpus:
            allowed = sorted(os.sched_getaffinity(0))
            first = (self.index % self.args.jobs) * self.args.cpus
            pinned = {allowed[(first + n) % len(allowed)] for n in range(self.args.cpus)}
        with open(self.log_path, "wb") as log:
            process = subprocess.Popen([self.args.binary, "--vorn-verification-mode", bundle], env=env, stdout=log,
                                       stderr=subprocess.STDOUT,
                                       preexec_fn=(lambda: os.sched_setaffinity(0, pinned)) if pinned else None)
        try:
            self.drive(process, work, outcome)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        code = process.returncode
        outcome["code"] = code
        outcome["ended"] = ("signal %s" % signal.Signals(-code).name) if code < 0 else ("exit %d" % code)
        if outcome.get("hung"):
            outcome["ended"] = "hung, killed"
        good = code == 0 and not outcome.get("hung") and not outcome["captionsUnanswered"] and not outcome.get("why")
        if good:
            shutil.rmtree(self.home, ignore_errors=True)
        elif self.args.keep_failures:
            shutil.copy(self.log_path, os.path.join(self.args.keep_failures, "%s-%d.log" % (self.name, self.index)))
        outcome["good"] = good
        return outcome

    def drive(self, process, work, outcome):
        discovery = os.path.join(self.home, "data", "Vorn Studio", "agent", "mcp.json")
        if not self.wait_for(process, lambda: READY in self.output() and os.path.exists(discovery), START_LIMIT_S):
            outcome["why"] = "did not start"
            return
        with open(discovery) as f:
            endpoint = json.load(f)
        deadline = time.monotonic() + START_LIMIT_S
        while time.monotonic() < deadline:
            observed = Call(endpoint, "observe", {}).result(20)
            if observed and observed.get("structuredContent", {}).get("projectOpen"):
                break
            time.sleep(0.05)
        else:
            outcome["why"] = "the project did not open"
            return
        calls = []
        captions = None
        exported = None
        if self.args.cpus and work in ("captions", "all"):
            # Started first: it runs on its own, while the agent's calls wait for the captions, an edit.
            exported = os.path.join(self.home, "exported.mp4")
            refused = start_export(endpoint, exported)
            if refused:
                outcome["why"] = refused
                return
        if work in ("captions", "all"):
            captions = Call(endpoint, "captions_generate", {"clipIDs": [self.clip_id], "locale": "en-US"})
            calls.append(captions)
        if work in ("edits", "all"):
            for n in range(self.rng.randint(1, 6)):
                calls.append(Call(endpoint, "timeline_add_text_clip", {"text": "Line %d" % n, "atTime": n}))
        if work in ("calls", "all"):
            calls.append(Call(endpoint, "render_frame", {"time": self.rng.uniform(0, 5)}))
            calls.append(Call(endpoint, "timeline_get", {}))
            calls.append(Call(endpoint, "observe", {}))
        # The moment of the quit: at once, a few milliseconds in, or (captions) once the recognition has begun and a
        # little after.
        transcribing = False
        moment = self.rng.random()
        if captions and moment < 0.5:
            transcribing = self.wait_for(process, lambda: TRANSCRIBING in self.output(), START_LIMIT_S)
            time.sleep(self.rng.uniform(0, 0.05))
        elif moment < 0.8:
            time.sleep(self.rng.uniform(0, 0.3))
        if process.poll() is not None:
            outcome["why"] = "ended before the quit"
            return
        transcribing = transcribing or TRANSCRIBING in self.output()
        quit_at = time.monotonic()
        process.send_signal(signal.SIGTERM)
        outcome["calls"] = len(calls)
        outcome["transcribing"] = transcribing
        outcome["cancelled"] = 0
        for call in calls:
            result = call.result(QUIT_LIMIT_S)
            if result is not None and result.get("isError") and "Cancelled: " in text_of(result):
                outcome["cancelled"] += 1
            if result is None:
                outcome["unanswered"] += 1
                if call is captions and transcribing:
                    outcome["captionsUnanswered"] = True
        try:
            process.wait(QUIT_LIMIT_S)
        except subprocess.TimeoutExpired:
            outcome["hung"] = True
        outcome["quitSeconds"] = round(time.monotonic() - quit_at, 3)
        if outcome["quitSeconds"] > 10:
            outcome["why"] = "the quit took more than 10 s"
        if exported and os.path.exists(exported):
            outcome["why"] = "the export left its file"


def driver_arguments(description, count, default, what):
    """The options of a driver that ends `count` runs of the application (`what` names one), and the spoken project
    tool's path; exits when either program is not built."""
    parser = argparse.ArgumentParser(description=description, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="the build folder (its bin/ holds the programs)")
    parser.add_argument("--" + count, type=int, default=default)
    parser.add_argument("--jobs", type=int, default=4, help="applications running at once")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--cpus", type=int, default=0, help="processors each application is pinned to (0: all)")
    parser.add_argument("--log", help="one JSON line per %s" % what)
    parser.add_argument("--keep-failures", help="a folder for the output of every %s that went wrong" % what)
    args = parser.parse_args()
    args.binary = os.path.abspath(os.path.join(args.build, "bin", "vorn-studio"))
    tool = os.path.abspath(os.path.join(args.build, "bin", "vorn_spoken_project_bundle"))
    for program in (args.binary, tool):
        if not os.access(program, os.X_OK):
            sys.exit("%s is not built (configure the build with -DVORN_BUILD_BENCH=ON)" % program)
    if args.keep_failures:
        os.makedirs(args.keep_failures, exist_ok=True)
    return args, tool


def main():
    args, tool = driver_arguments(__doc__, "quits", 500, "quit")
    with tempfile.TemporaryDirectory(prefix="vorn-quits-") as work:
        args.work = work
        template, clip_id = spoken_template(tool, work)
        ended = collections.Counter()
        totals = collections.Counter()
        bad = []
        lock = threading.Lock()
        log = open(args.log, "w") if args.log else None
        started = time.monotonic()
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            runs = [pool.submit(Run(i, args, template, clip_id).run) for i in range(args.quits)]
            for done, future in enumerate(concurrent.futures.as_completed(runs), 1):
                outcome = future.result()
                with lock:
                    ended[outcome["ended"]] += 1
                    totals["calls"] += outcome["calls"]
                    totals["unanswered"] += outcome["unanswered"]
                    totals["cancelled"] += outcome.get("cancelled", 0)
                    totals["transcribing"] += int(outcome.get("transcribing", False))
                    totals["captionsUnanswered"] += int(outcome["captionsUnanswered"])
                    totals["longestQuitMs"] = max(totals["longestQuitMs"], int(outcome.get("quitSeconds", 0) * 1000))
                    if not outcome["good"]:
                        bad.append(outcome)
                    if log:
                        log.write(json.dumps(outcome) + "\n")
                        log.flush()
                if done % 25 == 0:
                    print("%d quits, %d went wrong, %.0f s" % (done, len(bad), time.monotonic() - started),
                          flush=True)
        if log:
            log.close()
    print("quits: %d in %.0f s" % (args.quits, time.monotonic() - started))
    for how, count in sorted(ended.items()):
        print("  %s: %d" % (how, count))
    print("agent calls: %d, %d answered as cancelled, %d without an answer; quits while captions were recognised: %d, "
          "their captions calls left unanswered: %d"
          % (totals["calls"], totals["cancelled"], totals["unanswered"], totals["transcribing"],
             totals["captionsUnanswered"]))
    print("longest quit: %.3f s" % (totals["longestQuitMs"] / 1000.0))
    for outcome in bad:
        print("  went wrong: %s" % json.dumps(outcome))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
