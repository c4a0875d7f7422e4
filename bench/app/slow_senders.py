#!/usr/bin/env python3
"""How long an agent's call with the token takes while many connections without it sit at the endpoint, sending
their request heads a byte at a time (or nothing at all) and opening another at once when one is closed; then how
the application quits with them still there.

The application starts offscreen in verification mode with Agent Access on, in a home of its own, the back end
pointed at a closed port of this machine. For each crowd size the script opens the senders, makes `--calls` calls
of `observe` one after another and prints their median and longest round trip, then ends the senders; after the
last size it sends the termination signal and prints how long the process took to end and its exit code.

    bench/app/slow_senders.py --build build [--senders 0,200,1000] [--calls 40] [--silent]
"""

import argparse
import json
import os
import selectors
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from quit_during_work import Call, READY, START_LIMIT_S  # noqa: E402

HEAD = b"POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + b"a" * 100000


class Crowd:
    """`count` tokenless connections that drip their heads (or stay silent), each replaced as soon as it is closed."""

    def __init__(self, port, count, silent):
        self.port, self.silent = port, silent
        self.turned_away = 0
        self.selector = selectors.DefaultSelector()
        self.sockets = {}
        for _ in range(count):
            self.open_one()
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.drip, daemon=True)
        self.thread.start()

    def open_one(self):
        try:
            sock = socket.create_connection(("127.0.0.1", self.port), timeout=5)
        except OSError:
            return
        sock.setblocking(False)
        self.sockets[sock] = 0
        self.selector.register(sock, selectors.EVENT_READ)

    def drop(self, sock):
        self.selector.unregister(sock)
        self.sockets.pop(sock, None)
        sock.close()
        self.turned_away += 1
        self.open_one()

    def drip(self):
        while not self.stopping.is_set():
            for key, _ in self.selector.select(timeout=0.05):
                try:
                    if key.fileobj.recv(65536):
                        continue
                except OSError:
                    pass
                self.drop(key.fileobj)
            if self.silent:
                continue
            for sock, sent in list(self.sockets.items()):
                try:
                    sock.send(HEAD[sent:sent + 1])
                    self.sockets[sock] = sent + 1
                except BlockingIOError:
                    pass
                except OSError:
                    if sock in self.sockets:
                        self.drop(sock)

    def close(self):
        self.stopping.set()
        self.thread.join()
        for sock in list(self.sockets):
            self.selector.unregister(sock)
            sock.close()
        self.sockets.clear()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--senders", default="0,200,1000")
    parser.add_argument("--calls", type=int, default=40)
    parser.add_argument("--silent", action="store_true", help="senders that send nothing")
    args = parser.parse_args()
    binary = os.path.join(args.build, "bin", "vorn-studio")
    home = tempfile.mkdtemp(prefix="vorn-slow-senders-")
    os.makedirs(os.path.join(home, "config", "Vorn"))
    with open(os.path.join(home, "config", "Vorn", "Vorn Studio.conf"), "w") as conf:
        conf.write("[General]\nvorn.agent.mcpEnabled=true\n")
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
    log_path = os.path.join(home, "application.log")
    with open(log_path, "wb") as log:
        process = subprocess.Popen([binary, "--vorn-verification-mode"], env=env, stdout=log, stderr=subprocess.STDOUT)
    discovery = os.path.join(home, "data", "Vorn Studio", "agent", "mcp.json")
    deadline = time.monotonic() + START_LIMIT_S
    while time.monotonic() < deadline and not (os.path.exists(discovery) and READY in open(log_path, errors="replace").read()):
        if process.poll() is not None:
            sys.exit("the application ended before it was ready")
        time.sleep(0.05)
    with open(discovery) as f:
        endpoint = json.load(f)
    crowd = None
    try:
        for count in [int(n) for n in args.senders.split(",")]:
            crowd = Crowd(endpoint["port"], count, args.silent)
            time.sleep(1.0)
            took, unanswered = [], 0
            for _ in range(args.calls):
                started = time.monotonic()
                if Call(endpoint, "observe", {}).result(30) is None:
                    unanswered += 1
                took.append(time.monotonic() - started)
            kind = "silent" if args.silent else "dripping"
            print("%5d %s senders: %d calls, median %.3f s, longest %.3f s, %d unanswered, %d senders turned away"
                  % (count, kind, args.calls, statistics.median(took), max(took), unanswered, crowd.turned_away))
            sys.stdout.flush()
            if count != int(args.senders.split(",")[-1]):
                crowd.close()
                crowd = None
        started = time.monotonic()
        process.send_signal(signal.SIGTERM)
        code = process.wait(timeout=120)
        print("quit with the last crowd still there: %.2f s, exit %d" % (time.monotonic() - started, code))
    finally:
        if crowd:
            crowd.close()
        if process.poll() is None:
            process.kill()
            process.wait()


if __name__ == "__main__":
    main()
