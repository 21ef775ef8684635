#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Draws segtrace-render's convergence CSV (--convergence) as RMS difference against passes on log-log axes.

Usage: convergence_plot.py CSV OUT.png [--title TITLE]

The dashed line is 1/sqrt(K) through the first row: an unbiased estimate whose passes are independent follows it,
until the reference's own noise (the reference is itself a finite mean) sets a floor.
"""
import argparse
import csv
import math
import sys

import matplotlib

matplotlib.use("Agg")   # files only, no display
import matplotlib.pyplot as plt  # noqa: E402


def read_rows(path):
    with open(path, newline="") as f:
        reader = csv.reader(f)
        header = next(reader, None)
        if header not in (["passes", "rms"], ["passes", "rms", "seconds"]):
            raise ValueError("%s: the first line must be 'passes,rms,seconds'" % path)
        rows = []
        for number, row in enumerate(reader, start=2):
            try:
                passes, rms = int(row[0]), float(row[1])
            except (IndexError, ValueError):
                raise ValueError("%s:%d: expected passes,rms" % (path, number)) from None
            if passes < 1 or not rms > 0 or not math.isfinite(rms):
                raise ValueError("%s:%d: passes must be at least 1 and rms positive" % (path, number))
            rows.append((passes, rms))
    if not rows:
        raise ValueError("%s: no rows" % path)
    return rows


def plot(rows, out, title):
    passes = [k for k, _ in rows]
    rms = [r for _, r in rows]
    figure, axes = plt.subplots(figsize=(6, 4.2), dpi=100)
    axes.loglog(passes, rms, "o-", color="#c0392b", label="RMS difference from the reference")
    first_k, first_rms = rows[0]
    ideal = [first_rms * math.sqrt(first_k / k) for k in passes]
    axes.loglog(passes, ideal, "--", color="#555555", label=r"$1/\sqrt{K}$")
    axes.set_xlabel("passes K")
    axes.set_ylabel("RMS difference")
    axes.set_title(title)
    axes.grid(True, which="both", linewidth=0.3)
    axes.legend()
    figure.tight_layout()
    figure.savefig(out)
    plt.close(figure)


def main(argv):
    parser = argparse.ArgumentParser(description="Plot segtrace-render's convergence CSV on log-log axes.")
    parser.add_argument("csv")
    parser.add_argument("out", help="the picture to write (.png)")
    parser.add_argument("--title", default="Convergence of --accumulate")
    args = parser.parse_args(argv)
    try:
        rows = read_rows(args.csv)
    except (OSError, ValueError) as problem:
        print("convergence_plot: %s" % problem, file=sys.stderr)
        return 2
    plot(rows, args.out, args.title)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
