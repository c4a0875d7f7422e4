#!/usr/bin/env python3
"""Closes the project (Ctrl+W, pressed on the window through the X server) while the application makes an agent's
captions, again and again, on a machine of one or a few processors. Each close comes at another moment: as the
captions' audio is prepared, or once their speech is being recognised. Counts the captions calls answered (and
answered as cancelled), the longest wait for the agent's next call after the close, and the closes after which a
caption clip or an exported file was still written into what was closed.

Each run gets a home of its own (as quit_during_work.py makes it) and an X server of its own (Xvfb, no window
manager); the application draws on it, so the key press reaches it as a person's would, and the close waits on its
painting as a person's does.

    bench/app/close_during_work.py --build build --closes 100 --jobs 4 [--cpus N] [--log closes.log]

With --cpus N each application is pinned to N processors and also exports the timeline beside the captions; the
close must leave no exported file. After each close the application, back on the project list, is quit with Ctrl+Q
and must exit 0.

Needs Xvfb (scripts/install-deps installs it, and libX11 and libXtst with the packages it installs), flite, ffprobe
and a build configured with -DVORN_BUILD_BENCH=ON. Exits 1 when a close went wrong.
"""

import collections
import concurrent.futures
import ctypes
import json
import os
import select
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quit_during_work as quits  # noqa: E402

CANCELLED = "Cancelled: The project was closed before the captions were made."
# The close must free the endpoint within this; the answer a held main thread gives comes much later.
NEXT_CALL_LIMIT_S = 10
WINDOW_TITLE = b"Vorn Studio"
XK_CONTROL_L = 0xFFE3
XK_W = 0x0077
XK_Q = 0x0071


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XDisplay:
    """A connection to one X server, for finding the application's window and pressing keys on it with XTEST."""

    x11 = None
    xtst = None
    lock = threading.Lock()

    @classmethod
    def libraries(cls):
        with cls.lock:
            if cls.x11 is None:
                x11 = ctypes.CDLL("libX11.so.6")
                xtst = ctypes.CDLL("libXtst.so.6")
                x11.XOpenDisplay.restype = ctypes.c_void_p
                x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
                x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
                x11.XDefaultRootWindow.restype = ctypes.c_ulong
                x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
                x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                           ctypes.POINTER(ctypes.c_ulong),
                                           ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                           ctypes.POINTER(ctypes.c_uint)]
                x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
                x11.XFree.argtypes = [ctypes.c_void_p]
                x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
                x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
                x11.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong),
                                               ctypes.POINTER(ctypes.c_int)]
                x11.XRaiseWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
                x11.XKeysymToKeycode.restype = ctypes.c_ubyte
                x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
                x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
                xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
                cls.x11, cls.xtst = x11, xtst
        return cls.x11, cls.xtst

    def __init__(self, name):
        self.x11, self.xtst = XDisplay.libraries()
        self.display = self.x11.XOpenDisplay(name.encode())
        if not self.display:
            raise OSError("cannot open the X display %s" % name)

    def close(self):
        if self.display:
            self.x11.XCloseDisplay(self.display)
            self.display = None

    def viewable(self, window):
        attributes = XWindowAttributes()
        if not self.x11.XGetWindowAttributes(self.display, window, ctypes.byref(attributes)):
            return False
        return attributes.map_state == 2  # IsViewable

    def application_window(self):
        """The shown top-level window titled as the application's, or None."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children = ctypes.POINTER(ctypes.c_ulong)()
        count = ctypes.c_uint()
        if not self.x11.XQueryTree(self.display, self.x11.XDefaultRootWindow(self.display), ctypes.byref(root),
                                   ctypes.byref(parent), ctypes.byref(children), ctypes.byref(count)):
            return None
        found = None
        try:
            for n in range(count.value):
                name = ctypes.c_char_p()
                if self.x11.XFetchName(self.display, children[n], ctypes.byref(name)) and name.value is not None:
                    title = name.value
                    self.x11.XFree(name)
                    if title == WINDOW_TITLE and self.viewable(children[n]):
                        found = children[n]
        finally:
            if children:
                self.x11.XFree(children)
        return found

    def focus(self, window):
        """Gives `window` the keyboard focus; whether the server says it has it."""
        self.x11.XRaiseWindow(self.display, window)
        self.x11.XSetInputFocus(self.display, window, 2, 0)  # RevertToParent, CurrentTime
        self.x11.XSync(self.display, 0)
        focused, revert = ctypes.c_ulong(), ctypes.c_int()
        self.x11.XGetInputFocus(self.display, ctypes.byref(focused), ctypes.byref(revert))
        return focused.value == window

    def press_with_control(self, keysym):
        control = self.x11.XKeysymToKeycode(self.display, XK_CONTROL_L)
        key = self.x11.XKeysymToKeycode(self.display, keysym)
        for code, down in ((control, 1), (key, 1), (key, 0), (control, 0)):
            self.xtst.XTestFakeKeyEvent(self.display, code, down, 0)
        self.x11.XSync(self.display, 0)


def fault(outcome, what):
    """Notes what went wrong in a run; the first is the run's reason, the rest follow it."""
    outcome.setdefault("why", what)
    outcome.setdefault("faults", []).append(what)


def caption_clips(bundle):
    """How many caption clips the bundle's project.json holds; None when it cannot be read."""
    try:
        with open(os.path.join(bundle, "project.json")) as f:
            document = json.load(f)
    except (OSError, ValueError):
        return None
    count = 0
    stack = [document]
    while stack:
        value = stack.pop()
        if isinstance(value, dict):
            if value.get("kind") == "caption":
                count += 1
            stack.extend(value.values())
        elif isinstance(value, list):
            stack.extend(value)
    return count


class CloseRun(quits.Run):
    name = "close"

    def __init__(self, *arguments):
        super().__init__(*arguments)
        self.server = None
        self.display_name = None

    def start_server(self):
        read_end, write_end = os.pipe()
        try:
            # The server picks a free display and writes its number: no clash with other servers on the machine.
            self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24",
                                            "-nolisten", "tcp", "-noreset"], pass_fds=(write_end,),
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            write_end = None
            number = b""
            while not number.endswith(b"\n"):
                chunk = os.read(read_end, 16)
                if not chunk:
                    raise OSError("Xvfb did not start")
                number += chunk
            self.display_name = ":" + number.decode().strip()
        finally:
            if write_end is not None:
                os.close(write_end)
            os.close(read_end)

    def display_environment(self):
        return {"QT_QPA_PLATFORM": "xcb", "DISPLAY": self.display_name}

    def run(self):
        self.start_server()
        try:
            return super().run()
        finally:
            self.server.terminate()
            try:
                self.server.wait(10)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()

    def drive(self, process, work, outcome):
        outcome.update({"work": "captions" + (" and an export" if self.args.cpus else ""), "calls": 0,
                        "unanswered": 0})
        display = XDisplay(self.display_name)
        try:
            self.close_during_work(process, display, outcome)
        finally:
            display.close()

    def close_during_work(self, process, display, outcome):
        discovery = os.path.join(self.home, "data", "Vorn Studio", "agent", "mcp.json")
        if not self.wait_for(process, lambda: quits.READY in self.output() and os.path.exists(discovery),
                             quits.START_LIMIT_S):
            fault(outcome, "did not start")
            return
        with open(discovery) as f:
            endpoint = json.load(f)
        deadline = time.monotonic() + quits.START_LIMIT_S
        while time.monotonic() < deadline:
            observed = quits.Call(endpoint, "observe", {}).result(20)
            if observed and observed.get("structuredContent", {}).get("projectOpen"):
                break
            time.sleep(0.05)
        else:
            fault(outcome, "the project did not open")
            return
        if not self.wait_for(process, lambda: display.application_window() is not None, quits.START_LIMIT_S):
            fault(outcome, "no window was shown")
            return
        window = display.application_window()
        if not display.focus(window):
            fault(outcome, "the window did not take the keyboard focus")
            return
        bundle = os.path.join(self.home, "Speech.vornproj")
        exported = None
        if self.args.cpus:
            exported = os.path.join(self.home, "exported.mp4")
            refused = quits.start_export(endpoint, exported)
            if refused:
                fault(outcome, refused)
                return
        captions = quits.Call(endpoint, "captions_generate", {"clipIDs": [self.clip_id], "locale": "en-US"})
        outcome["calls"] = 1
        # The moment of the close: once the recognition has begun and a little after, or anywhere in the first
        # moments, while the audio is prepared.
        moment = self.rng.random()
        if moment < 0.6:
            outcome["transcribing"] = self.wait_for(process, lambda: quits.TRANSCRIBING in self.output(),
                                                    quits.START_LIMIT_S)
            time.sleep(self.rng.uniform(0, 3.0))
        else:
            time.sleep(self.rng.uniform(0, 0.5))
        if process.poll() is not None:
            fault(outcome, "ended before the close")
            return
        outcome["transcribing"] = quits.TRANSCRIBING in self.output()
        if exported:
            # Whether the export is still at work as the window closes, from its own words (the endpoint holds an
            # export_status call behind the captions). Its file is written under another name and moved into place
            # as it ends.
            output = self.output()
            outcome["exportAtClose"] = ("preparing" if "Export start" not in output else
                                        "ended" if any(end in output for end in ("Export complete", "Export cancelled",
                                                                                 "Export failed")) else
                                        "exporting")
        outcome["exportedBeforeClose"] = bool(exported and os.path.exists(exported))
        # A captions run over before the close (its answer already here) is no close during the work: it is counted
        # apart, and the driver makes another.
        outcome["captionsOverBeforeClose"] = bool(select.select([captions.sock], [], [], 0)[0]) if captions.sock \
            else False
        if not display.focus(window):
            fault(outcome, "the window lost the keyboard focus")
            return
        closed_at = time.monotonic()
        display.press_with_control(XK_W)
        following = quits.Call(endpoint, "observe", {})
        answer = captions.result(quits.QUIT_LIMIT_S)
        outcome["captionsSeconds"] = round(time.monotonic() - closed_at, 3)
        if answer is None:
            outcome["unanswered"] += 1
            fault(outcome, "the captions call was not answered")
        outcome["captionsAnswer"] = quits.text_of(answer)[:200]
        outcome["cancelled"] = int(bool(answer and answer.get("isError") and CANCELLED in quits.text_of(answer)))
        observed = following.result(quits.QUIT_LIMIT_S)
        outcome["nextCallSeconds"] = round(time.monotonic() - closed_at, 3)
        if observed is None:
            fault(outcome, "the call after the close was not answered")
        elif outcome["nextCallSeconds"] > NEXT_CALL_LIMIT_S:
            fault(outcome, "the call after the close waited more than %d s" % NEXT_CALL_LIMIT_S)
        # Back on the project list: the agent sees no project open (the close may still be under way at the first
        # call).
        deadline = closed_at + quits.QUIT_LIMIT_S
        while time.monotonic() < deadline:
            observed = quits.Call(endpoint, "observe", {}).result(20)
            if observed and observed.get("structuredContent", {}).get("projectOpen") is False:
                break
            time.sleep(0.05)
        else:
            fault(outcome, "the project did not close")
        outcome["closedSeconds"] = round(time.monotonic() - closed_at, 3)
        if answer is not None and not outcome["cancelled"] and not outcome["captionsOverBeforeClose"]:
            fault(outcome, "the captions call was not answered as cancelled")
        if process.poll() is not None:
            fault(outcome, "the application ended after the close")
            return
        # What work left behind after the close, read before the quit (which cancels work itself and would hide a
        # close that did not): the captions' clip is written, if at all, before the close is done; the export must
        # end as the close ends, cancelled, and leave no file.
        outcome["captionClips"] = caption_clips(bundle)
        outcome["captionClipAfterClose"] = int(outcome["captionClips"] != 0 and not outcome["captionsOverBeforeClose"])
        if exported:
            ends = ("Export complete", "Export cancelled", "Export failed")
            if self.wait_for(process, lambda: any(end in self.output() for end in ends), quits.QUIT_LIMIT_S):
                outcome["exportEnd"] = next(end for end in ends if end in self.output())
            else:
                outcome["exportEnd"] = "never began" if "Export start" not in self.output() else "went on"
            if outcome["exportEnd"] in ("Export complete", "went on") and outcome["exportAtClose"] != "ended":
                fault(outcome, "the export went on after the close")
            outcome["exportFileAfterClose"] = int(os.path.exists(exported) and not outcome["exportedBeforeClose"])
        outcome["writtenAfterClose"] = int(outcome["captionClipAfterClose"] or outcome.get("exportFileAfterClose", 0))
        if outcome["writtenAfterClose"]:
            fault(outcome, "work was written into the closed project")
        # Then a clean quit, from the keyboard too.
        if not display.focus(window):
            outcome["quitBy"] = "signal"
            process.send_signal(signal.SIGTERM)
        else:
            outcome["quitBy"] = "Ctrl+Q"
            display.press_with_control(XK_Q)
        quit_at = time.monotonic()
        try:
            process.wait(quits.QUIT_LIMIT_S)
        except subprocess.TimeoutExpired:
            outcome["hung"] = True
        outcome["quitSeconds"] = round(time.monotonic() - quit_at, 3)
        if outcome["quitSeconds"] > 10:
            fault(outcome, "the quit took more than 10 s")
        if caption_clips(bundle) != outcome["captionClips"] or (
                exported and os.path.exists(exported) and not outcome["exportedBeforeClose"]):
            if not outcome["writtenAfterClose"]:
                outcome["writtenAfterClose"] = 1
                fault(outcome, "work was written into the closed project")


def main():
    args, tool = quits.driver_arguments(__doc__, "closes", 100, "close")
    with tempfile.TemporaryDirectory(prefix="vorn-closes-") as work:
        args.work = work
        template, clip_id = quits.spoken_template(tool, work)
        totals = collections.Counter()
        ended = collections.Counter()
        exports_at_close = collections.Counter()
        export_ends = collections.Counter()
        bad = []
        log = open(args.log, "w") if args.log else None
        started = time.monotonic()
        made = 0
        over_before = 0
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            running = set()
            while running or (made < args.closes and over_before < 3 * args.closes):
                # As many runs as are needed for the closes asked for, counting those still running as good.
                while len(running) < args.jobs and made + len(running) < args.closes and over_before < 3 * args.closes:
                    running.add(pool.submit(CloseRun(made + len(running) + over_before, args, template,
                                                     clip_id).run))
                finished, running = concurrent.futures.wait(running,
                                                            return_when=concurrent.futures.FIRST_COMPLETED)
                for future in finished:
                    outcome = future.result()
                    if log:
                        log.write(json.dumps(outcome) + "\n")
                        log.flush()
                    if outcome.get("captionsOverBeforeClose") and outcome["good"]:
                        over_before += 1
                        continue
                    made += 1
                    ended[outcome["ended"]] += 1
                    totals["answered"] += int(outcome["calls"] > 0 and not outcome["unanswered"])
                    totals["cancelled"] += outcome.get("cancelled", 0)
                    totals["transcribing"] += int(bool(outcome.get("transcribing")))
                    totals["written"] += outcome.get("writtenAfterClose", 0)
                    totals["captionClipsWritten"] += outcome.get("captionClipAfterClose", 0)
                    totals["exportFilesWritten"] += outcome.get("exportFileAfterClose", 0)
                    if "exportEnd" in outcome:
                        export_ends[outcome["exportEnd"]] += 1
                    totals["exportedBeforeClose"] += int(bool(outcome.get("exportedBeforeClose")))
                    if "exportAtClose" in outcome:
                        exports_at_close[outcome["exportAtClose"]] += 1
                    totals["nextCallMs"] = max(totals["nextCallMs"], int(outcome.get("nextCallSeconds", 0) * 1000))
                    totals["closedMs"] = max(totals["closedMs"], int(outcome.get("closedSeconds", 0) * 1000))
                    totals["captionsMs"] = max(totals["captionsMs"], int(outcome.get("captionsSeconds", 0) * 1000))
                    totals["quitMs"] = max(totals["quitMs"], int(outcome.get("quitSeconds", 0) * 1000))
                    if not outcome["good"]:
                        bad.append(outcome)
                    if made % 10 == 0:
                        print("%d closes, %d went wrong, %.0f s" % (made, len(bad), time.monotonic() - started),
                              flush=True)
        if log:
            log.close()
    print("closes: %d in %.0f s (%d while the speech was recognised; %d more runs' captions were over before their "
          "close and are left out), %s"
          % (made, time.monotonic() - started, totals["transcribing"], over_before,
             "%d processor(s) each, an export beside the captions" % args.cpus if args.cpus else "all processors"))
    print("captions calls answered: %d, as cancelled: %d; longest wait for the captions answer: %.3f s"
          % (totals["answered"], totals["cancelled"], totals["captionsMs"] / 1000.0))
    print("longest wait for the next call after the close: %.3f s; for the project list: %.3f s"
          % (totals["nextCallMs"] / 1000.0, totals["closedMs"] / 1000.0))
    print("closes after which work was written into the closed project: %d (a caption clip: %d, an exported file: %d; "
          "exports done before the close: %d)" % (totals["written"], totals["captionClipsWritten"],
                                                  totals["exportFilesWritten"], totals["exportedBeforeClose"]))
    if exports_at_close:
        print("the export as the window closed: %s; how it ended: %s"
              % (", ".join("%s: %d" % item for item in sorted(exports_at_close.items())),
                 ", ".join("%s: %d" % item for item in sorted(export_ends.items()))))
    print("quits after the close: %s; longest %.3f s"
          % (", ".join("%s: %d" % item for item in sorted(ended.items())), totals["quitMs"] / 1000.0))
    for outcome in bad:
        print("  went wrong: %s" % json.dumps(outcome))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
