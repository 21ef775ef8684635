#!/usr/bin/env python3
"""segtrace-render --accumulate: one thread against another build side by side, thread scaling, and memory.

Usage: bench/accumulate_bench.py BUILD [--baseline OTHER_BUILD] [--cpu N] [--rounds R] [--one-thread-only]

1. One thread, the demo scene at 256 x 256: BUILD's and OTHER_BUILD's segtrace-render --accumulate K --threads 1
   in alternating rounds, both pinned to processor N; CPU time of each whole run (the kernel's account of the
   finished process), medians, passes per second and the ratio of the medians.
2. Thread scaling at 256 x 256 and 1920 x 1080: wall time of the same passes on 1, 2, 4, 8 and all the processors
   this process may run on; parallel efficiency T1 / (n Tn) from the medians.  Beside it the CPU time of all the
   threads together against one thread's: what running in parallel costs in work, which other load on the
   machine does not hide the way it hides wall time.
3. Memory at 4096 x 4096 on all processors: the peak resident size against the sum image (24 bytes a pixel).
With --one-thread-only, part 1 alone (it keeps one processor busy; the others take them all).
"""
import argparse
import os
import statistics
import subprocess
import tempfile
import time


def run(command):
    """(CPU seconds, wall seconds, peak resident KiB) of one finished run."""
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit("failed: " + " ".join(command))
    return usage.ru_utime + usage.ru_stime, wall, usage.ru_maxrss


def render(build, work, *args):
    return [os.path.join(build, "tools", "segtrace-render"), *map(str, args), "--out", os.path.join(work, "o.png")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--baseline")
    parser.add_argument("--cpu", type=int, default=0)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--passes", type=int, default=64, help="passes of the one-thread runs")
    parser.add_argument("--one-thread-only", action="store_true", help="part 1 only, no thread scaling or memory")
    options = parser.parse_args()
    processors = len(os.sched_getaffinity(0))
    print("load average before: %s; %d processors available" % (open("/proc/loadavg").read().split()[:3], processors))
    with tempfile.TemporaryDirectory() as work:
        if options.baseline:
            pin = ["taskset", "-c", str(options.cpu)]
            k = options.passes
            times = {"new": [], "baseline": []}
            for _ in range(options.rounds):
                times["new"].append(run(pin + render(options.build, work, "--accumulate", k, "--threads", 1))[0])
                times["baseline"].append(run(pin + render(options.baseline, work, "--accumulate", k, "--threads",
                                                          1))[0])
            new, old = statistics.median(times["new"]), statistics.median(times["baseline"])
            print("\none thread, 256x256, %d passes, pinned to processor %d, %d alternating rounds (CPU s):"
                  % (k, options.cpu, options.rounds))
            for name, value in (("new", new), ("baseline", old)):
                print("  %-9s median %.3f s (%.3f to %.3f)  %.1f passes/s"
                      % (name, value, min(times[name]), max(times[name]), k / value))
            print("  speed-up %.2f" % (old / new))
        if options.one_thread_only:
            print("load average after: %s" % open("/proc/loadavg").read().split()[:3])
            return

        for size, passes in (("256x256", 256), ("1920x1080", 8)):
            print("\nthread scaling, %s, %d passes (wall s, median of %d):" % (size, passes, options.rounds))
            print("  %7s %9s %10s %11s %9s %15s" % ("threads", "seconds", "passes/s", "efficiency", "CPU s",
                                                    "CPU of 1 / CPU"))
            one = one_cpu = None
            for threads in sorted({1, 2, 4, 8, processors}):
                if threads > processors:
                    continue
                runs = [run(render(options.build, work, "--accumulate", passes, "--size", size, "--threads", threads))
                        for _ in range(options.rounds)]
                wall = statistics.median(r[1] for r in runs)
                cpu = statistics.median(r[0] for r in runs)
                one = one or wall
                one_cpu = one_cpu or cpu
                print("  %7d %9.3f %10.1f %10.1f%% %9.2f %14.1f%%"
                      % (threads, wall, passes / wall, 100 * one / (threads * wall), cpu, 100 * one_cpu / cpu))

        width = height = 4096
        _, wall, peak = run(render(options.build, work, "--accumulate", 2, "--size", "%dx%d" % (width, height)))
        sum_image = 24 * width * height / 2**20
        print("\n4096x4096, 2 passes on %d threads: %.1f s, peak resident %.1f MiB = the sum image (%.0f MiB) + %.1f MiB"
              % (processors, wall, peak / 1024, sum_image, peak / 1024 - sum_image))
    print("load average after: %s" % open("/proc/loadavg").read().split()[:3])


if __name__ == "__main__":
    main()
