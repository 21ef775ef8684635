#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Draws segtrace-render's convergence CSVs (--convergence) on one figure: RMS difference against passes and against
seconds, in two panels side by side, both on log-log axes, one labelled curve per file.

Usage: convergence_plot.py CSV [CSV ...] OUT.png [--label NAME]... [--title TITLE]

Each CSV holds "passes,rms,seconds" rows. The labels go to the files in order (one --label per file); without
them each curve is named after its file. The dashed lines are 1/sqrt(K) (and 1/sqrt(t)) through each file's first
row: an unbiased estimate whose passes are independent follows them, until the reference's own noise (the reference
is itself a finite mean) sets a floor. Against seconds, the curve that lies lower wins: it reaches a given error
sooner.
"""
import argparse
import csv
import math
import os
import sys

import matplotlib

matplotlib.use("Agg")   # files only, no display
import matplotlib.pyplot as plt  # noqa: E402

HEADER = ["passes", "rms", "seconds"]
COLOURS = ["#c0392b", "#2471a3", "#229954", "#7d3c98", "#d68910", "#17a589", "#566573", "#a04000"]


def read_rows(path):
    """The rows of one file as (passes, rms, seconds); ValueError with the file and line of the first fault."""
    with open(path, newline="") as f:
        reader = csv.reader(f)
        header = next(reader, None)
        if header != HEADER:
            raise ValueError("%s: the first line must be '%s'" % (path, ",".join(HEADER)))
        rows = []
        for number, row in enumerate(reader, start=2):
            try:
                if len(row) != 3:
                    raise ValueError
                passes, rms, seconds = int(row[0]), float(row[1]), float(row[2])
            except ValueError:
                raise ValueError("%s:%d: expected passes,rms,seconds" % (path, number)) from None
            if passes < 1 or not 0 < rms < math.inf or not 0 < seconds < math.inf:
                raise ValueError("%s:%d: passes must be at least 1, rms and seconds positive" % (path, number))
            if rows and (passes <= rows[-1][0] or seconds < rows[-1][2]):
                raise ValueError("%s:%d: passes and seconds must grow from row to row" % (path, number))
            rows.append((passes, rms, seconds))
    if not rows:
        raise ValueError("%s: no rows" % path)
    return rows


def plot(series, out, title):
    """series: (label, rows) pairs, drawn in order."""
    figure, (by_passes, by_seconds) = plt.subplots(1, 2, figsize=(10, 4.2), dpi=100)
    for index, (label, rows) in enumerate(series):
        colour = COLOURS[index % len(COLOURS)]
        passes, rms, seconds = zip(*rows)
        for axes, x in ((by_passes, passes), (by_seconds, seconds)):
            axes.loglog(x, rms, "o-", color=colour, markersize=4, label=label)
            ideal = [rms[0] * math.sqrt(x[0] / value) for value in x]
            axes.loglog(x, ideal, "--", color=colour, linewidth=0.8, alpha=0.6)
    by_passes.set_xlabel("passes K")
    by_seconds.set_xlabel("seconds of rendering")
    for axes in (by_passes, by_seconds):
        axes.set_ylabel("RMS difference from the reference")
        axes.grid(True, which="both", linewidth=0.3)
    by_passes.plot([], [], "--", color="#555555", linewidth=0.8, label=r"$1/\sqrt{K}$ through the first row")
    by_passes.legend(fontsize="small")
    figure.suptitle(title)
    figure.tight_layout()
    figure.savefig(out)
    plt.close(figure)


def main(argv):
    parser = argparse.ArgumentParser(
        description="Plot segtrace-render's convergence CSVs against passes and against seconds, log-log.")
    parser.add_argument("files", nargs="+", metavar="CSV ... OUT.png",
                        help="one or more convergence CSV files, then the picture to write")
    parser.add_argument("--label", action="append", default=[], help="the next file's name in the legend")
    parser.add_argument("--title", default="Convergence of --accumulate")
    args = parser.parse_args(argv)
    *inputs, out = args.files
    try:
        if not inputs:
            raise ValueError("give at least one CSV file before the picture's name")
        if args.label and len(args.label) != len(inputs):
            raise ValueError("%d labels for %d files: give one --label per file, or none" %
                             (len(args.label), len(inputs)))
        labels = args.label or [os.path.splitext(os.path.basename(path))[0] for path in inputs]
        series = [(label, read_rows(path)) for label, path in zip(labels, inputs)]
    except (OSError, ValueError) as problem:
        print("convergence_plot: %s" % problem, file=sys.stderr)
        return 2
    plot(series, out, args.title)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
