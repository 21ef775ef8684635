#!/usr/bin/env python3
"""segtrace-render --accumulate: one thread against another build side by side, thread scaling, and memory.

Usage: bench/accumulate_bench.py BUILD [--baseline OTHER_BUILD] [--before PREVIOUS_BUILD] [--cpu N] [--rounds R]
                                 [--separate CPUS] [--skip-scaling] [--one-thread-only]

1. One thread, the demo scene at 256 x 256: BUILD's and OTHER_BUILD's segtrace-render --accumulate K --threads 1
   in alternating rounds, both pinned to processor N; CPU time of each whole run (the kernel's account of the
   finished process), medians, passes per second and the ratio of the medians.
2. Thread scaling of whole commands, passes as a user runs them (384 at 256 x 256, 64 at 1920 x 1080), on 1, 8
   and all the processors this process may run on: wall time (medians), parallel efficiency T1 / (n Tn), and the
   CPU time of all the threads together against one thread's, which other load on the machine does not hide
   the way it hides wall time.  With --before, PREVIOUS_BUILD's segtrace-render runs in alternation with BUILD's,
   round by round, and is printed beside it.
3. The render alone (BUILD's bench/segtrace-engine-threads: the engine, its batches and the mean, no process
   start, scene or PNG) at the same sizes, passes and threads: medians of R repetitions, parallel efficiency.
4. Memory at 4096 x 4096 on all processors: the peak resident size against the sum image (24 bytes a pixel).
5. With --separate 1,2,...: what threads cost beside independent workers.  The passes of section 2 split among
   one-thread processes, each pinned to one of CPUS, all at once, against one process of as many threads pinned
   to all of them (and PREVIOUS_BUILD's, with --before), in alternating rounds: the CPU time of all of it.  The
   processes pay their start and PNG once each, so they are the slower side by that much.
With --one-thread-only, part 1 alone (it keeps one processor busy; the others take them all).
"""
import argparse
import json
import os
import statistics
import subprocess
import tempfile
import time

from process_runs import load, run


def render(build, work, *args):
    return [os.path.join(build, "tools", "segtrace-render"), *map(str, args), "--out", os.path.join(work, "o.png")]


def together(commands):
    """(CPU seconds of all, wall seconds) of commands started at once."""
    start = time.monotonic()
    processes = [subprocess.Popen(c, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) for c in commands]
    cpu = 0
    for process in processes:
        _, status, usage = os.wait4(process.pid, 0)
        if os.waitstatus_to_exitcode(status) != 0:
            raise SystemExit("failed: " + " ".join(commands[0]))
        cpu += usage.ru_utime + usage.ru_stime
    return cpu, time.monotonic() - start


def separate(options, builds, work):
    cpus = options.separate.split(",")
    n = len(cpus)
    for size, passes in (("256x256", 384), ("1920x1080", 64)):
        cpu = {"processes": []}
        cpu.update({name: [] for name, _ in builds})
        for _ in range(options.rounds):
            cpu["processes"].append(together(
                [["taskset", "-c", c] + render(options.build, work, "--accumulate", passes // n, "--size", size,
                                               "--threads", 1)[:-1] + [os.path.join(work, "p%s.png" % c)]
                 for c in cpus])[0])
            for name, build in builds:
                cpu[name].append(together([["taskset", "-c", ",".join(cpus)] +
                                           render(build, work, "--accumulate", passes, "--size", size,
                                                  "--threads", n)])[0])
        print("\n%s, %d passes as %d one-thread processes of %d passes or one process of %d threads, "
              "processors %s (CPU s, median of %d alternating rounds):"
              % (size, passes, n, passes // n, n, options.separate, options.rounds))
        processes = statistics.median(cpu["processes"])
        for name, values in cpu.items():
            value = statistics.median(values)
            print("  %-26s %8.2f  %6.1f%% of the processes'" % (name if name == "processes" else name + " threads",
                                                                value, 100 * value / processes))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--baseline")
    parser.add_argument("--before", help="an earlier build whose thread scaling runs beside BUILD's")
    parser.add_argument("--cpu", type=int, default=0)
    parser.add_argument("--separate", help="processors for section 5, as 1,2,3")
    parser.add_argument("--skip-scaling", action="store_true", help="leave out sections 2 to 4")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--passes", type=int, default=64, help="passes of the one-thread runs")
    parser.add_argument("--one-thread-only", action="store_true", help="part 1 only, no thread scaling or memory")
    options = parser.parse_args()
    processors = len(os.sched_getaffinity(0))
    print("load average before: %s; %d processors available" % (load(), processors))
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
            print("load average after: %s" % load())
            return

        builds = [("this", options.build)] + ([("before", options.before)] if options.before else [])
        if options.separate:
            separate(options, builds, work)
        if options.skip_scaling:
            return
        scaling = (("256x256", 384), ("1920x1080", 64))
        counts = sorted({1, min(8, processors), processors})
        for size, passes in scaling:
            runs = {(name, threads): [] for name, _ in builds for threads in counts}
            for _ in range(options.rounds):
                for threads in counts:
                    for name, build in builds:
                        runs[name, threads].append(run(render(build, work, "--accumulate", passes, "--size", size,
                                                              "--threads", threads)))
            print("\nwhole commands, %s, %d passes (wall s, median of %d alternating rounds):"
                  % (size, passes, options.rounds))
            print("  %-7s %7s %9s %11s %9s %15s" % ("build", "threads", "seconds", "efficiency", "CPU s",
                                                   "CPU of 1 / CPU"))
            for name, _ in builds:
                one = statistics.median(r[1] for r in runs[name, 1])
                one_cpu = statistics.median(r[0] for r in runs[name, 1])
                for threads in counts:
                    wall = statistics.median(r[1] for r in runs[name, threads])
                    cpu = statistics.median(r[0] for r in runs[name, threads])
                    print("  %-7s %7d %9.3f %10.1f%% %9.2f %14.1f%%"
                          % (name, threads, wall, 100 * one / (threads * wall), cpu, 100 * one_cpu / cpu))

        engine_threads = os.path.join(options.build, "bench", "segtrace-engine-threads")
        report = json.loads(subprocess.run([engine_threads, "--benchmark_format=json",
                                            "--benchmark_repetitions=%d" % options.rounds,
                                            "--benchmark_report_aggregates_only=true"],
                                           check=True, capture_output=True, text=True).stdout)
        medians = {}
        for b in report["benchmarks"]:
            if b.get("aggregate_name") == "median":
                width, height, passes = (int(part.split(":")[1]) for part in b["run_name"].split("/")[1:4])
                medians.setdefault((width, height, passes), []).append((int(b["threads"]), b["real_time"]))
        print("\nthe render alone (segtrace-engine-threads, wall s, median of %d):" % options.rounds)
        print("  %9s %6s %7s %9s %11s" % ("size", "passes", "threads", "seconds", "efficiency"))
        for (width, height, passes), rows in medians.items():
            one = dict(rows)[1]
            for threads, seconds in sorted(set(rows)):
                print("  %9s %6d %7d %9.3f %10.1f%%" % ("%dx%d" % (width, height), passes, threads, seconds,
                                                       100 * one / (threads * seconds)))

        width = height = 4096
        _, wall, peak = run(render(options.build, work, "--accumulate", 2, "--size", "%dx%d" % (width, height)))
        sum_image = 24 * width * height / 2**20
        print("\n4096x4096, 2 passes on %d threads: %.1f s, peak resident %.1f MiB = the sum image (%.0f MiB) + %.1f MiB"
              % (processors, wall, peak / 1024, sum_image, peak / 1024 - sum_image))
    print("load average after: %s" % load())


if __name__ == "__main__":
    main()
