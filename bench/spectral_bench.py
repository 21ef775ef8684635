#!/usr/bin/env python3
"""Passes per second of path, nee and light rendered in RGB and with --spectral on every shipped scene at 256 x 256,
one thread: what carrying four wavelengths costs. A benchmark, not a test: it asserts nothing about speed.

Usage: bench/spectral_bench.py BUILD [--cpu N] [--passes K] [--rounds R]

Each run is segtrace-render --scene S --estimator E --accumulate K --threads 1 [--spectral], pinned to processor N;
passes per second from its CPU time (the kernel's account of the finished process), the median of R runs, RGB and
spectral alternating round by round. A scene with a dispersive glass renders spectrally either way (its RGB
column is then spectral too). The table is printed as Markdown, for docs/performance.md.
"""
import argparse
import glob
import os
import statistics
import subprocess
import tempfile

SCENES = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "scenes")


def cpu_seconds(command):
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit("failed: " + " ".join(command))
    return usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--cpu", type=int, default=2)
    parser.add_argument("--passes", type=int, default=16)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    tool = os.path.join(args.build, "tools", "segtrace-render")
    print("| scene | estimator | RGB passes/s | spectral passes/s | spectral / RGB |")
    print("| --- | --- | ---: | ---: | ---: |")
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "out.png")
        for scene in sorted(glob.glob(os.path.join(SCENES, "*.json"))):
            name = os.path.splitext(os.path.basename(scene))[0]
            for estimator in ("path", "nee", "light"):
                base = ["taskset", "-c", str(args.cpu), tool, "--scene", scene, "--estimator", estimator,
                        "--accumulate", str(args.passes), "--threads", "1", "--out", out]
                rgb, spectral = [], []
                for _ in range(args.rounds):
                    rgb.append(args.passes / cpu_seconds(base))
                    spectral.append(args.passes / cpu_seconds(base + ["--spectral"]))
                a, b = statistics.median(rgb), statistics.median(spectral)
                print("| %s | %s | %.1f | %.1f | %.2f |" % (name, estimator, a, b, b / a), flush=True)


if __name__ == "__main__":
    main()
