#!/usr/bin/env python3
"""Times each window program against its floor and prints (window - start-up) / (floor - start-up) per level.

usage: bench/floor_ratio.py [BUILD_DIR] [--levels sse,sse2,...] [--rounds N] [--short-repeats N]
                            [--frames N] [--cpu N] [--tools-build DIR] [--seams LIB] [--before DIR] [--raw]

For every level:
  1. counts the rand() draws of the window's first frame and of a FRAMES-frame run without input
     (bench/segtrace-draw-count-<level>, a replay of the frames on the core with rand wrapped);
  2. runs, in alternating rounds (--rounds, default 5), five programs and takes each one's CPU
     time (user + sys of the finished child, from os.wait4); the three short ones run
     --short-repeats times a round (default 5), since their few milliseconds vary most:
       window 1        segtrace-<level>, one frame
       window N        segtrace-<level>, FRAMES frames
       floor 1         segtrace-floor-<level> with the first frame's draws and 65536 pixels
       floor N         segtrace-floor-<level> with the run's draws and FRAMES x 65536 pixels
       start-up        segtrace-floor-<level> 0 0
     The window programs run with SDL_VIDEODRIVER=dummy and the test seam library preloaded with
     SEGTRACE_SEAM_QUIT_AFTER set, so that they see a window close in the last frame's event phase
     and exactly that many frames run.  The floor runs under the same environment.
     With --before DIR, the window programs of DIR (another build, of an earlier version say) run in
     the same rounds beside them, one frame (as often as the short ones) and FRAMES frames, against
     the same floor: the two versions are measured side by side, under the same load.
  3. prints the medians and the two ratios (and those of the --before programs).
The default run takes about a minute and a quarter.  --cpu pins every timed program to one CPU, which narrows
the spread when that CPU is otherwise idle.

BUILD_DIR (default: build) holds the window programs under test.  The floor, the draw counter
and the seam library (tests/libsegtrace_seams.so) are taken from
BUILD_DIR when it has them, otherwise from --tools-build (default: this checkout's build folder),
so a build of another core can be measured as it is.
"""

import argparse
import os
import platform
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

LEVELS = ["sse", "sse2", "sse3", "sse3-alt"]
PIXELS_PER_FRAME = 256 * 256
RUN_TIMEOUT = 300  # seconds; a window that never sees its quit is stopped and reported
REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def fail(message):
    print("floor_ratio: " + message, file=sys.stderr)
    sys.exit(1)


def find(name, dirs, subdirs):
    """The first existing file `name` in any of `dirs`, each tried with every subfolder in `subdirs`."""
    for d in dirs:
        for sub in subdirs:
            path = os.path.join(d, sub, name)
            if os.path.isfile(path):
                return path
    return None


def quit_seam(dirs):
    """The seam library (tests/seams/segtrace_seams.c, with SEGTRACE_SEAM_QUIT_AFTER) of the first build that has it."""
    for d in dirs:
        path = os.path.join(d, "tests", "libsegtrace_seams.so")
        if os.path.isfile(path):
            return path
    return None


def cpu_seconds(argv, env, cpu):
    """Runs argv to completion (on CPU `cpu` alone unless it is None) and returns its user + sys CPU time in seconds."""
    with tempfile.TemporaryFile() as errors:
        proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=errors,
                                preexec_fn=None if cpu is None else lambda: os.sched_setaffinity(0, {cpu}))
        timer = threading.Timer(RUN_TIMEOUT, proc.kill)
        timer.start()
        try:
            # wait4 reaps the child and reports its own rusage, not that of every child so far.
            _, status, usage = os.wait4(proc.pid, 0)
        finally:
            timer.cancel()
        proc.returncode = os.waitstatus_to_exitcode(status)
        errors.seek(0)
        err = errors.read().decode(errors="replace")
    if proc.returncode != 0:
        if proc.returncode == -signal.SIGKILL:
            fail("%s did not end within %d s (does the seam library provide SEGTRACE_SEAM_QUIT_AFTER?)"
                 % (" ".join(argv), RUN_TIMEOUT))
        fail("%s exited with %d: %s" % (" ".join(argv), proc.returncode, err.strip()))
    return usage.ru_utime + usage.ru_stime


def count_draws(counter, frames):
    out = subprocess.run([counter, str(frames)], check=True, capture_output=True, text=True).stdout
    values = dict(line.split() for line in out.splitlines() if line.strip())
    return int(values["first_frame_draws"]), int(values["total_draws"])


def medians(times):
    """Median of each program's CPU times, in ms."""
    return {name: statistics.median(values) * 1000.0 for name, values in times.items()}


def ratios(m, window="window"):
    """(window - start-up) / (floor - start-up) for the first frame and for the long run."""
    s = m["startup"]
    first = (m[window + "1"] - s) / (m["floor1"] - s) if m["floor1"] > s else float("nan")
    run = (m[window + "N"] - s) / (m["floorN"] - s) if m["floorN"] > s else float("nan")
    return first, run


def round_values(values, r, rounds):
    """The times one round contributed to a program's list (each round adds the same number)."""
    per_round = len(values) // rounds
    return values[r * per_round:(r + 1) * per_round]


def load_line():
    one, five, fifteen = os.getloadavg()
    return "load average %.2f %.2f %.2f on %d CPUs" % (one, five, fifteen, os.cpu_count())


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown CPU"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build", nargs="?", default="build", help="build folder with segtrace-<level> (default: build)")
    parser.add_argument("--levels", default=",".join(LEVELS), help="comma-separated levels (default: all four)")
    parser.add_argument("--rounds", type=int, default=5, help="alternating rounds, at least 1 (default: 5)")
    parser.add_argument("--frames", type=int, default=401, help="frames of the long run, at least 2 (default: 401)")
    parser.add_argument("--tools-build", default=os.path.join(REPO, "build"),
                        help="where to find the floor, the draw counter and the seams when BUILD_DIR lacks them")
    parser.add_argument("--seams", help="the preloaded seam library (default: tests/libsegtrace_seams.so of the build)")
    parser.add_argument("--short-repeats", type=int, default=5,
                        help="runs per round of each one-frame program and of the start-up (default: 5)")
    parser.add_argument("--cpu", type=int, help="run every timed program on this CPU alone (default: any)")
    parser.add_argument("--before", help="also time this build's window programs in the same rounds, for comparison")
    parser.add_argument("--raw", action="store_true", help="also print every round's times")
    args = parser.parse_args()

    levels = [l for l in args.levels.split(",") if l]
    unknown = [l for l in levels if l not in LEVELS]
    if not levels or unknown:
        fail("unknown level(s) %s; the levels are %s" % (",".join(unknown), ",".join(LEVELS)))
    if args.rounds < 1:
        fail("--rounds must be at least 1")
    if args.short_repeats < 1:
        fail("--short-repeats must be at least 1")
    if args.cpu is not None and args.cpu not in os.sched_getaffinity(0):
        fail("CPU %d is not available to this process" % args.cpu)
    if args.frames < 2:
        fail("--frames must be at least 2")

    build = os.path.abspath(args.build)
    tool_dirs = [build] + ([os.path.abspath(args.tools_build)] if args.tools_build else [])
    seams = args.seams or quit_seam(tool_dirs)
    if not seams or not os.path.isfile(seams):
        fail("no seam library with SEGTRACE_SEAM_QUIT_AFTER under %s/tests; build target segtrace_seams or give --seams"
             % " or ".join(tool_dirs))

    before = os.path.abspath(args.before) if args.before else None
    programs = {}
    before_windows = {}
    for level in levels:
        if before:
            before_windows[level] = find("segtrace-" + level, [before], ["."])
            if not before_windows[level]:
                fail("segtrace-%s not found in %s" % (level, before))
        window = find("segtrace-" + level, [build], ["."])
        floor = find("segtrace-floor-" + level, tool_dirs, ["bench"])
        counter = find("segtrace-draw-count-" + level, tool_dirs, ["bench"])
        for what, path in (("segtrace-" + level, window), ("segtrace-floor-" + level, floor),
                           ("segtrace-draw-count-" + level, counter)):
            if not path:
                fail("%s not found in %s" % (what, " or ".join(tool_dirs if what != "segtrace-" + level else [build])))
        programs[level] = (window, floor, counter)

    env = dict(os.environ, SDL_VIDEODRIVER="dummy", LD_PRELOAD=os.path.abspath(seams))
    env.pop("SEGTRACE_SEAM_QUIT_AFTER", None)

    print("machine: %s; %s" % (cpu_model(), load_line()))
    print("window programs from %s" % build)
    if before:
        print("before: window programs from %s" % before)
    for level in levels:
        print("  %s: floor %s, draw counter %s" % (level, programs[level][1], programs[level][2]))
    print("seams %s" % seams, flush=True)

    # The draws each floor run makes: those of the window's own runs.
    runs = {}
    draws = {}
    for level in levels:
        window, floor, counter = programs[level]
        first, total = count_draws(counter, args.frames)
        draws[level] = (first, total)
        quit1 = dict(env, SEGTRACE_SEAM_QUIT_AFTER="1")
        quitN = dict(env, SEGTRACE_SEAM_QUIT_AFTER=str(args.frames))
        runs[level] = [
            ("window1", [window], quit1),
            ("windowN", [window], quitN),
            ("floor1", [floor, str(first), str(PIXELS_PER_FRAME)], env),
            ("floorN", [floor, str(total), str(args.frames * PIXELS_PER_FRAME)], env),
            ("startup", [floor, "0", "0"], env),
        ]
        if before:
            runs[level] += [("before1", [before_windows[level]], quit1), ("beforeN", [before_windows[level]], quitN)]

    times = {level: {name: [] for name, _, _ in runs[level]} for level in levels}
    started = time.monotonic()
    for r in range(args.rounds):
        # Every round runs every level's programs, the short ones --short-repeats times, interleaved
        # with the long ones; the order turns from round to round so that no program always follows
        # the same one.
        for i in range(len(levels)):
            level = levels[(i + r) % len(levels)]
            short = [run for run in runs[level] if run[0] in ("window1", "floor1", "startup", "before1")]
            long = [run for run in runs[level] if run not in short]
            sequence = []
            for k in range(max(args.short_repeats, len(long))):
                if k < args.short_repeats:
                    sequence += short[k % len(short):] + short[:k % len(short)]
                if k < len(long):
                    sequence.append(long[k])
            turn = r % len(sequence)
            for name, argv, run_env in sequence[turn:] + sequence[:turn]:
                times[level][name].append(cpu_seconds(argv, run_env, args.cpu))
        print("round %d of %d done (%.0f s; %s)" % (r + 1, args.rounds, time.monotonic() - started, load_line()),
              file=sys.stderr, flush=True)

    n = args.frames
    print()
    print("CPU time (user + sys) in ms, medians of %d alternating rounds (one-frame runs and start-up %d times a round)%s;"
          % (args.rounds, args.short_repeats, "" if args.cpu is None else ", on CPU %d" % args.cpu))
    print("ratio = (window - start-up) / (floor - start-up); the rounds' ratios are each round's, lowest to highest")
    header = ("level", "draws 1", "draws %d" % n, "start-up", "window 1", "floor 1", "window %d" % n,
              "floor %d" % n, "ratio 1", "ratio %d" % n,
              "rounds' ratio 1", "rounds' ratio %d" % n)
    if before:
        header += ("before 1", "before %d" % n, "before ratio 1", "before ratio %d" % n)
    rows = []
    for level in levels:
        m = medians(times[level])
        ratio1, ratioN = ratios(m)
        # The same ratios from each round's own medians: their range shows how far one round can be trusted.
        per_round = [ratios(medians({name: round_values(values, r, args.rounds) for name, values in times[level].items()}))
                     for r in range(args.rounds)]
        spread1 = "%.2f-%.2f" % (min(p[0] for p in per_round), max(p[0] for p in per_round))
        spreadN = "%.2f-%.2f" % (min(p[1] for p in per_round), max(p[1] for p in per_round))
        rows.append((level, str(draws[level][0]), str(draws[level][1]), "%.1f" % m["startup"], "%.1f" % m["window1"],
                     "%.1f" % m["floor1"], "%.1f" % m["windowN"], "%.1f" % m["floorN"], "%.2f" % ratio1,
                     "%.2f" % ratioN, spread1, spreadN))
        if before:
            before1, beforeN = ratios(m, "before")
            rows[-1] += ("%.1f" % m["before1"], "%.1f" % m["beforeN"], "%.2f" % before1, "%.2f" % beforeN)
    widths = [max(len(str(row[i])) for row in rows + [header]) for i in range(len(header))]
    print("  ".join(h.rjust(w) if i else h.ljust(w) for i, (h, w) in enumerate(zip(header, widths))))
    for row in rows:
        print("  ".join(c.rjust(w) if i else c.ljust(w) for i, (c, w) in enumerate(zip(row, widths))))
    print("(%s; %.0f s in all)" % (load_line(), time.monotonic() - started))

    if args.raw:
        print()
        for level in levels:
            for name, values in times[level].items():
                print("%-9s %-8s %s" % (level, name, " ".join("%.1f" % (v * 1000.0) for v in values)))


if __name__ == "__main__":
    main()
