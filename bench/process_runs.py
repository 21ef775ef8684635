"""One whole run of a command as the benchmarks measure it: its CPU and wall time and peak resident size, and the
machine's load average beside the figures.

The CPU time is the kernel's account of the finished process (user + system, from os.wait4, which reaps that child
alone); the command's output is discarded.
"""
import collections
import os
import subprocess
import time

Run = collections.namedtuple("Run", "cpu wall peak")   # CPU s, wall s, peak resident KiB


def finished(command):
    """(exit status, Run) of one run of command."""
    command = [str(part) for part in command]
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    return os.waitstatus_to_exitcode(status), Run(usage.ru_utime + usage.ru_stime, wall, usage.ru_maxrss)


def run(command):
    """The Run of one run of command, which must succeed."""
    status, measured = finished(command)
    if status != 0:
        raise SystemExit("failed (status %d): %s" % (status, " ".join(map(str, command))))
    return measured


def load():
    """The load averages over 1, 5 and 15 minutes, as /proc/loadavg gives them."""
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])
