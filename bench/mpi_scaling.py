#!/usr/bin/env python3
"""Strong scaling of segtrace-render-mpi: one picture's wall-clock seconds as ranks x threads, beside one process.

Usage: mpi_scaling.py BUILD_DIR [--size WxH] [--passes N] [--rounds R] [--cpus LIST] [--configs 1x14,2x7,7x2,14x1]
The configurations are run one after another in each round (so that a changing load falls on all of them alike),
every run checked to give the one process's PNG bytes; prints the load average and a Markdown table of medians."""
import argparse
import hashlib
import os
import statistics
import subprocess
import tempfile
import time

ENV = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
ENV.update(OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1", HWLOC_COMPONENTS="-gl")


def timed(command, cwd):
    start = time.monotonic()
    subprocess.run(command, cwd=cwd, env=ENV, check=True, stdout=subprocess.DEVNULL)
    seconds = time.monotonic() - start
    return seconds, hashlib.sha256(open(os.path.join(cwd, "p.png"), "rb").read()).hexdigest()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--size", default="1920x1080")
    parser.add_argument("--passes", type=int, default=256)
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--cpus", default="2-14")
    parser.add_argument("--configs", default="1x14,2x7,7x2,14x1")
    parser.add_argument("--estimators", default="path,light")
    options = parser.parse_args()
    # The native tree: segtrace-render-mpi and the one-process renderer it is measured beside, both x86-64.
    tools = os.path.join(os.path.abspath(options.build), "x86-64", "tools")
    threads_alone = sum(int(c) for c in options.configs.split(",")[0].split("x")[:1]) * int(
        options.configs.split(",")[0].split("x")[1])
    print(f"load average before: {os.getloadavg()}")
    rows = []
    with tempfile.TemporaryDirectory() as folder:
        for estimator in options.estimators.split(","):
            common = ["--accumulate", str(options.passes), "--size", options.size, "--estimator", estimator,
                      "--out", "p.png"]
            runs = {"one process": ["taskset", "-c", options.cpus, os.path.join(tools, "segtrace-render"), *common,
                                    "--threads", str(threads_alone)]}
            for config in options.configs.split(","):
                ranks, threads = config.split("x")
                runs[f"mpi {ranks} x {threads}"] = [
                    "taskset", "-c", options.cpus, "mpirun", "-q", "--oversubscribe", "--bind-to", "none", "-np",
                    ranks, os.path.join(tools, "segtrace-render-mpi"), *common, "--threads", threads]
            seconds = {name: [] for name in runs}
            picture = None
            for _ in range(options.rounds):
                for name, command in runs.items():
                    elapsed, digest = timed(command, folder)
                    picture = picture or digest
                    assert digest == picture, f"{name} gave other bytes"
                    seconds[name].append(elapsed)
            base = statistics.median(seconds["one process"])
            for name, values in seconds.items():
                median = statistics.median(values)
                rows.append(f"| {estimator} | {name} | {median:.1f} | {base / median:.2f} | "
                            + ", ".join(f"{v:.1f}" for v in values) + " |")
    print(f"load average after: {os.getloadavg()}")
    print("| estimator | run | median s | speed-up | runs (s) |")
    print("|---|---|---|---|---|")
    print("\n".join(rows))


if __name__ == "__main__":
    main()
