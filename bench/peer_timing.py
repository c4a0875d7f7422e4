"""What the scripts that time one of our probes against a peer command share: one whole-process run measured from
outside, and the median with its range."""
import os
import statistics
import subprocess
import sys
import time


def measure(command, env=None):
    """Runs the command once; its wall and CPU seconds (user + system), cores (CPU over wall), peak resident memory
    in MB and what it printed. Exits when the command fails."""
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env)
    output = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    if status != 0:
        sys.exit(f"{command[0]} failed with status {status}")
    cpu = usage.ru_utime + usage.ru_stime
    return {"wall": wall, "cpu": cpu, "cores": cpu / wall, "peak_mb": usage.ru_maxrss / 1024.0,
            "says": output.strip()}


def spread(values):
    """The median with the smallest and largest value."""
    return f"{statistics.median(values):7.3f} [{min(values):.3f}-{max(values):.3f}]"
