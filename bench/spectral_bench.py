#!/usr/bin/env python3
"""Passes per second of path, nee and light rendered in RGB and with --spectral on every shipped scene at 256 x 256,
on one thread and on every processor: what carrying four wavelengths costs. A benchmark, not a test: it asserts
nothing about speed.

Usage: bench/spectral_bench.py BUILD [--cpu N] [--passes K] [--threaded-passes M] [--rounds R] [--one-thread-only]

One thread: segtrace-render --scene S --estimator E --accumulate K --threads 1 [--spectral], pinned to processor N;
passes per second from its CPU time (the kernel's account of the finished process). Every processor this process
may run on (P of them, e.g. under taskset -c 2-14): --accumulate M (default K x P) on P threads, passes per second from the
rendering's elapsed seconds (the last row of --convergence, as bench/estimator_bench.py measures them). Medians of
R runs, RGB and spectral alternating round by round. A scene with a dispersive glass or an emitter's spectrum
renders spectrally either way (its RGB column is then spectral too). The table is printed as Markdown, for
docs/performance.md, between the load averages before and after.
"""
import argparse
import glob
import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import estimator_bench as bench  # noqa: E402

SPECTRAL = ("--spectral",)


def load_average():
    return " ".join(open("/proc/loadavg").read().split()[:3])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--cpu", type=int, default=2, help="the processor the one-thread runs are pinned to")
    parser.add_argument("--passes", type=int, default=16, help="passes of the one-thread runs")
    parser.add_argument("--threaded-passes", type=int, help="passes of the runs on every processor (default: K x P)")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--one-thread-only", action="store_true", help="leave out the runs on every processor")
    args = parser.parse_args()
    processors = len(os.sched_getaffinity(0))
    every = not args.one_thread_only
    threaded = args.threaded_passes or args.passes * processors
    print("load average before: %s; one thread pinned to processor %d, CPU time of %d passes%s; medians of %d "
          "alternating rounds\n" % (load_average(), args.cpu, args.passes,
                                    "; %d threads, elapsed seconds of %d passes" % (processors, threaded)
                                    if every else "", args.rounds))
    header = "| scene | estimator | RGB 1 thread | spectral 1 thread | spectral / RGB |"
    if every:
        header += " RGB %d threads | spectral %d threads | spectral / RGB |" % (processors, processors)
    print(header)
    print("| --- | --- |" + " ---: |" * (6 if every else 3))
    with tempfile.TemporaryDirectory() as work:
        reference = os.path.join(work, "black.pfm")
        bench.write_black_reference(reference)
        for scene in sorted(glob.glob(os.path.join(bench.SCENES, "*.json"))):
            name = os.path.splitext(os.path.basename(scene))[0]
            for estimator in ("path", "nee", "light"):
                one = {(): [], SPECTRAL: []}
                many = {(): [], SPECTRAL: []}
                for _ in range(args.rounds):
                    for extra in one:
                        one[extra].append(bench.one_thread_rate(args.build, work, scene, estimator, args.cpu,
                                                                args.passes, 1, extra))
                        if every:
                            many[extra].append(bench.all_processors_rate(args.build, work, scene, estimator,
                                                                         threaded, 1, reference,
                                                                         extra))
                a, b = statistics.median(one[()]), statistics.median(one[SPECTRAL])
                cells = "| %s | %s | %.1f | %.1f | %.2f |" % (name, estimator, a, b, b / a)
                if every:
                    c, d = statistics.median(many[()]), statistics.median(many[SPECTRAL])
                    cells += " %.0f | %.0f | %.2f |" % (c, d, d / c)
                print(cells, flush=True)
    print("\nload average after: %s" % load_average())


if __name__ == "__main__":
    main()
