#!/usr/bin/env python3
"""Passes per second of every estimator on every shipped scene at 256 x 256, on one thread and on all processors,
and the window's estimator (demo) against an earlier build's, side by side. A benchmark, not a test: it asserts
nothing about speed.

Usage: bench/estimator_bench.py BUILD [--before OTHER_BUILD] [--beside OTHER_BUILD] [--cpu N] [--passes K]
                                  [--rounds R] [--estimators A,B] [--scenes S,T] [--spectral] [--one-thread-only]

1. Each estimator BUILD's segtrace-render accepts (demo, path, nee, light: each tried on a 1 x 1 picture), on each
   scene in scenes/ it can render: segtrace-render --scene S --estimator E --accumulate K --threads 1, pinned to
   processor N; passes per second from the run's CPU time (the kernel's account of the finished process, loading
   and writing included: a few milliseconds against seconds of passes). Then on every processor this process may
   run on, with --accumulate K x processors: passes per second from the rendering's elapsed seconds, the last
   row of --convergence (the passes alone, without loading, comparisons or files). Medians of R runs.
2. With --before: the demo estimator of BUILD and of OTHER_BUILD on the window's scene and on every scene both can
   render, one thread, pinned to processor N, in R alternating rounds; CPU time of K passes, medians and their
   ratio (above 1: BUILD is faster).
3. With --beside: instead of 1, BUILD and OTHER_BUILD side by side (the native 64-bit tools, build/x86-64, beside
   the 32-bit SSE2 build, build), each estimator on each scene, one thread and all, as in 1, the two builds'
   runs alternating round by round; medians and their ratio (above 1: BUILD is faster).
With --one-thread-only, 1 and 3 leave out the runs on every processor. With --spectral every run of 1 and 3 renders with --spectral (demo, which is never spectral, is then left out).
The tables are printed as Markdown, for docs/performance.md.
"""
import argparse
import glob
import os
import re
import statistics
import subprocess
import tempfile
import time

SIZE = 256
SCENES = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "scenes")


def renderer(build):
    return os.path.join(build, "tools", "segtrace-render")


def run(command):
    """(status, CPU seconds, wall seconds) of one finished run, its output discarded."""
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    return os.waitstatus_to_exitcode(status), usage.ru_utime + usage.ru_stime, time.monotonic() - start


def checked(command):
    status, cpu, wall = run(command)
    if status != 0:
        raise SystemExit("failed (status %d): %s" % (status, " ".join(map(str, command))))
    return cpu, wall


def accepted_estimators(build, work):
    out = os.path.join(work, "probe.png")
    # The names the build's registry holds, as its refusal of an empty one lists them ("demo, path, nee or light").
    refusal = subprocess.run([renderer(build), "--estimator", ""], capture_output=True, text=True).stderr
    listed = re.search(r"is not an estimator \(([^)]*)\)", refusal)
    names = listed.group(1).replace(" or ", ", ").split(", ") if listed else ["demo"]
    return [e for e in names
            if run([renderer(build), "--estimator", e, "--accumulate", "1", "--size", "1x1", "--out", out])[0] == 0]


def renders(build, work, scene, estimator=None):
    """Whether BUILD's renderer takes this scene (None: the window's) with this estimator (None: its default, which
    builds from before --estimator also have); demo refuses mirrors and glass."""
    command = [renderer(build), "--accumulate", "1", "--size", "1x1", "--out", os.path.join(work, "probe.png")]
    command += ["--estimator", estimator] if estimator else []
    return run(command + (["--scene", scene] if scene else []))[0] == 0


def write_black_reference(path):
    """A PFM of SIZE x SIZE zeros: --convergence needs a reference, and only its seconds are read here."""
    with open(path, "wb") as f:
        f.write(b"PF\n%d %d\n-1.0\n" % (SIZE, SIZE))
        f.write(bytes(SIZE * SIZE * 12))


def one_thread_rate(build, work, scene, estimator, cpu, passes, rounds, extra=()):
    command = ["taskset", "-c", str(cpu), renderer(build), "--scene", scene, "--estimator", estimator,
               "--accumulate", passes, "--threads", 1, "--size", "%dx%d" % (SIZE, SIZE),
               "--out", os.path.join(work, "o.png"), *extra]
    return passes / statistics.median(checked(list(map(str, command)))[0] for _ in range(rounds))


def all_processors_rate(build, work, scene, estimator, passes, rounds, reference, extra=()):
    rows = os.path.join(work, "rows.csv")
    command = [renderer(build), "--scene", scene, "--estimator", estimator, "--accumulate", passes,
               "--size", "%dx%d" % (SIZE, SIZE), "--reference", reference, "--convergence", rows,
               "--out", os.path.join(work, "o.png"), *extra]
    seconds = []
    for _ in range(rounds):
        checked(list(map(str, command)))
        with open(rows) as f:
            seconds.append(float(f.read().splitlines()[-1].split(",")[2]))
    return passes / statistics.median(seconds)


def table(options, work, scenes, estimators, processors, reference):
    print("\npasses per second at %dx%d: one thread (pinned to processor %d, CPU time, %d passes) and %d threads "
          "(elapsed seconds of %d passes), medians of %d runs\n"
          % (SIZE, SIZE, options.cpu, options.passes, processors, options.passes * processors, options.rounds))
    print("| scene | " + " | ".join("`%s` 1 thread | `%s` %d threads" % (e, e, processors) for e in estimators)
          + " |")
    print("|---|" + "---|---|" * len(estimators))
    for scene in scenes:
        cells = []
        for estimator in estimators:
            if not renders(options.build, work, scene, estimator):
                cells += ["refused", "refused"]
                continue
            one = one_thread_rate(options.build, work, scene, estimator, options.cpu, options.passes,
                                  options.rounds, options.extra)
            every = all_processors_rate(options.build, work, scene, estimator, options.passes * processors,
                                        options.rounds, reference, options.extra)
            cells += ["%.1f" % one, "%.1f" % every]
        print("| `%s` | %s |" % (os.path.basename(scene), " | ".join(cells)), flush=True)


def beside_table(options, work, scenes, estimators, processors, reference):
    builds = (options.build, options.beside)
    every_processor = not options.one_thread_only
    print("\npasses per second at %dx%d: one thread (pinned to processor %d, CPU time, %d passes)%s, medians of %d "
          "alternating runs; ratio above 1: the first build is faster\n"
          % (SIZE, SIZE, options.cpu, options.passes,
             " and %d threads (elapsed seconds of %d passes)" % (processors, options.passes * processors)
             if every_processor else "", options.rounds))
    header = "| scene | estimator | 1 thread: %s | %s | ratio |" % (options.build, options.beside)
    if every_processor:
        header += " %d threads: %s | %s | ratio |" % (processors, options.build, options.beside)
    print(header)
    print("|---|---|" + "---|---|---|" * (2 if every_processor else 1))
    for scene in scenes:
        for estimator in estimators:
            if not all(renders(b, work, scene, estimator) for b in builds):
                continue
            one = {b: [] for b in builds}
            every = {b: [] for b in builds}
            for _ in range(options.rounds):
                for build in builds:
                    one[build].append(one_thread_rate(build, work, scene, estimator, options.cpu, options.passes, 1,
                                                      options.extra))
                    if every_processor:
                        every[build].append(all_processors_rate(build, work, scene, estimator,
                                                                options.passes * processors, 1, reference,
                                                                options.extra))
            a, b = (statistics.median(one[x]) for x in builds)
            row = "| `%s` | `%s` | %.1f | %.1f | %.2f |" % (os.path.basename(scene), estimator, a, b, a / b)
            if every_processor:
                c, d = (statistics.median(every[x]) for x in builds)
                row += " %.1f | %.1f | %.2f |" % (c, d, c / d)
            print(row, flush=True)


def before_table(options, work, scenes):
    print("\n`demo`, one thread pinned to processor %d, %d passes at %dx%d, %d alternating rounds, CPU s "
          "(median, range)\n" % (options.cpu, options.passes, SIZE, SIZE, options.rounds))
    print("| scene | this build | before | before / this |")
    print("|---|---|---|---|")
    for scene in [None] + scenes:
        if not all(renders(b, work, scene) for b in (options.build, options.before)):
            continue
        times = {options.build: [], options.before: []}
        for _ in range(options.rounds):
            for build in times:
                command = ["taskset", "-c", str(options.cpu), renderer(build), "--accumulate",
                           str(options.passes), "--threads", "1", "--out", os.path.join(work, "o.png")]
                times[build].append(checked(command + (["--scene", scene] if scene else []))[0])
        new, old = (statistics.median(times[b]) for b in (options.build, options.before))
        print("| %s | %.2f (%.2f to %.2f) | %.2f (%.2f to %.2f) | %.3f |"
              % ("the window's" if scene is None else "`%s`" % os.path.basename(scene),
                 new, min(times[options.build]), max(times[options.build]),
                 old, min(times[options.before]), max(times[options.before]), old / new), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--before", help="another build whose demo estimator is timed beside BUILD's")
    parser.add_argument("--beside", help="another build timed beside BUILD, estimator by estimator")
    parser.add_argument("--cpu", type=int, default=0, help="the processor the one-thread runs are pinned to")
    parser.add_argument("--passes", type=int, default=32, help="passes of the one-thread runs")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--estimators", help="comma-separated, of those BUILD accepts (default: all; '' for none)")
    parser.add_argument("--scenes", help="comma-separated names of shipped scenes (default: all)")
    parser.add_argument("--spectral", action="store_true", help="render path, nee and light with --spectral")
    parser.add_argument("--one-thread-only", action="store_true", help="leave out the runs on every processor")
    options = parser.parse_args()
    options.extra = ("--spectral",) if options.spectral else ()
    processors = len(os.sched_getaffinity(0))
    scenes = sorted(glob.glob(os.path.join(SCENES, "*.json")))
    if options.scenes is not None:
        scenes = [s for s in scenes if os.path.splitext(os.path.basename(s))[0] in options.scenes.split(",")]
    print("load average before: %s; %d processors available" % (" ".join(open("/proc/loadavg").read().split()[:3]),
                                                                processors))
    with tempfile.TemporaryDirectory() as work:
        reference = os.path.join(work, "black.pfm")
        write_black_reference(reference)
        estimators = accepted_estimators(options.build, work)
        if options.estimators is not None:
            estimators = [e for e in estimators if e in options.estimators.split(",")]
        if options.spectral:
            estimators = [e for e in estimators if e != "demo"]
        if estimators and options.beside:
            beside_table(options, work, scenes, estimators, processors, reference)
        elif estimators:
            table(options, work, scenes, estimators, processors, reference)
        if options.before:
            before_table(options, work, scenes)
    print("\nload average after: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))


if __name__ == "__main__":
    main()
