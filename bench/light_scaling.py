#!/usr/bin/env python3
"""The light estimator's thread scaling: parallel efficiency T1 / (n Tn) at 256 x 256 and at 1920 x 1080, beside an
earlier build's. A benchmark, not a test: it asserts nothing about speed.

Usage: bench/light_scaling.py BUILD [--before OTHER_BUILD] [--cpus 2-14] [--threads 8,13] [--rounds R]
                              [--scene S] [--sizes 256x256:64,1920x1080:8]

For each size (with its passes) and each thread count n (1 first): segtrace-render --scene S --estimator light
--accumulate K --size WxH --threads n, pinned with taskset to the first n processors of CPUS (n = 1: the first
alone), R rounds, BUILD's and OTHER_BUILD's runs alternating within each round. Prints wall seconds (medians),
the efficiency T1 / (n Tn) from the medians, and the CPU time of one thread's run over that of n threads' (below
1: the threads did more work together, or waited spinning, than one thread alone), as a Markdown table, with the
load average before and after. Other load on the processors shows in the wall times: quote a quiet run.
"""
import argparse
import os
import statistics
import tempfile

from process_runs import load, run

SCENES = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "scenes")


def cpu_list(text):
    cpus = []
    for part in text.split(","):
        first, _, last = part.partition("-")
        cpus += range(int(first), int(last or first) + 1)
    return cpus


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--before")
    parser.add_argument("--cpus", default="2-14")
    parser.add_argument("--threads", default="8,13")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--scene", default=os.path.join(SCENES, "comb.json"))
    parser.add_argument("--sizes", default="256x256:64,1920x1080:8")
    args = parser.parse_args()
    cpus = cpu_list(args.cpus)
    threads = [1] + [int(n) for n in args.threads.split(",")]
    if max(threads) > len(cpus):
        raise SystemExit(f"{max(threads)} threads, but only {len(cpus)} processors in --cpus")
    builds = [("this", args.build)] + ([("before", args.before)] if args.before else [])
    print(f"load average before: {load()}")
    with tempfile.TemporaryDirectory() as work:
        for size_passes in args.sizes.split(","):
            size, _, passes = size_passes.partition(":")
            times = {(name, n): [] for name, _ in builds for n in threads}
            for _ in range(args.rounds):
                for n in threads:
                    pin = ",".join(map(str, cpus[:n]))
                    for name, build in builds:
                        command = ["taskset", "-c", pin, os.path.join(build, "tools", "segtrace-render"),
                                   "--scene", args.scene, "--estimator", "light", "--accumulate", passes,
                                   "--size", size, "--threads", str(n), "--out", os.path.join(work, "o.png")]
                        times[(name, n)].append(run(command))
            print(f"\n{size}, {passes} passes, processors {args.cpus}, {args.rounds} rounds\n")
            print("| build | threads | wall s | efficiency | CPU of 1 / CPU |")
            print("|---|---|---|---|---|")
            for name, _ in builds:
                wall1 = statistics.median(r.wall for r in times[(name, 1)])
                cpu1 = statistics.median(r.cpu for r in times[(name, 1)])
                for n in threads:
                    wall = statistics.median(r.wall for r in times[(name, n)])
                    cpu = statistics.median(r.cpu for r in times[(name, n)])
                    print(f"| {name} | {n} | {wall:.3f} | {wall1 / (n * wall):.0%} | {cpu1 / cpu:.0%} |")
    print(f"\nload average after: {load()}")


if __name__ == "__main__":
    main()
