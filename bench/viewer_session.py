#!/usr/bin/env python3
"""segtrace-view as users run it, under Xvfb: the passes a second its caption shows and the frames it presents a
second while it accumulates (the seam library's caption log counts the flips), then a drag's effect on both.

    bench/viewer_session.py BUILD [--seconds S] [--size WxH] [--threads N]
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))

CAPTION = re.compile(r" - (\d+) pass(?:es)? - ([\d.]+) passes/s")


def last_entry(log):
    """(flips, passes, rate shown) of the last caption written, or None."""
    try:
        lines = open(log).read().splitlines()
    except FileNotFoundError:
        return None
    for line in reversed(lines):
        fields = line.split("\t")
        match = CAPTION.search(fields[2]) if len(fields) > 2 else None
        if match:
            return int(fields[1]), int(match.group(1)), float(match.group(2))
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--size", default="512x512")
    parser.add_argument("--threads", default=None)
    args = parser.parse_args()
    programs = json.load(open(os.path.join(args.build, "tests", "programs.json")))
    viewer = programs["viewer"]["sse2"]

    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-noreset", "-nolisten", "tcp", "-screen", "0",
                             "1024x768x24"], pass_fds=(write_fd,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(write_fd)
    display = ":" + os.fdopen(read_fd).readline().strip()
    folder = tempfile.mkdtemp(prefix="segtrace-view-bench-")
    log = os.path.join(folder, "captions.log")
    env = dict(os.environ, DISPLAY=display, LD_PRELOAD=programs["seams"], SEGTRACE_SEAM_CAPTION_LOG=log)
    env.pop("SDL_VIDEODRIVER", None)
    command = [viewer, "--size", args.size] + (["--threads", args.threads] if args.threads else [])
    process = subprocess.Popen(command, env=env, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True)
    try:
        while last_entry(log) is None or last_entry(log)[1] == 0:
            time.sleep(0.05)
        start_time, (start_flips, start_passes, _) = time.monotonic(), last_entry(log)
        rates = []
        while time.monotonic() - start_time < args.seconds:
            time.sleep(0.5)
            rates.append(last_entry(log)[2])
        end_time, (end_flips, end_passes, _) = time.monotonic(), last_entry(log)
        seconds = end_time - start_time
        print("size %s, threads %s, %.1f s accumulating:" % (args.size, args.threads or "all", seconds))
        print("  presented frames/s: %.1f" % ((end_flips - start_flips) / seconds))
        print("  passes/s: %.1f (caption: median %.1f, range %.1f to %.1f)"
              % ((end_passes - start_passes) / seconds, sorted(rates)[len(rates) // 2], min(rates), max(rates)))
        subprocess.run(["xdotool", "search", "--classname", os.path.basename(viewer), "key", "Escape"], env=env,
                       capture_output=True)
        out, err = process.communicate(timeout=30)
        print("  exit %d: %s" % (process.returncode, out.strip()))
    finally:
        if process.poll() is None:
            process.kill()
        xvfb.terminate()


if __name__ == "__main__":
    main()
