#!/usr/bin/python3
"""segtrace-view as users run it, under Xvfb: the passes a second its caption shows and the frames it presents a
second while it accumulates (the seam library's caption log counts the flips), then the time from a drag's motion
event to the first presented frame of the moved scene, read back from the X server.

    bench/viewer_session.py BUILD [--seconds S] [--size WxH] [--threads N] [--drags N]

The drag: the left button holds the demo scene's light, and one XTest motion moves the pointer to the other of two
places where the picture is dim; the clock runs from the X server having the motion (a round trip after it) until a
16 x 16 square under the pointer reads back mostly saturated, which only the light, drawn there, makes it.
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


def drag_latencies(display_name, viewer, env, drags):
    from Xlib import X, display as xdisplay
    from Xlib.ext import xtest
    d = xdisplay.Display(display_name)
    window_id = int(subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--classname",
                                    os.path.basename(viewer)], env=env, capture_output=True,
                                   text=True).stdout.split()[0])
    window = d.create_resource_object("window", window_id)
    at = window.translate_coords(d.screen().root, 0, 0)
    left, top = -at.x, -at.y

    def move(x, y):
        xtest.fake_input(d, X.MotionNotify, x=left + x, y=top + y)
        d.sync()

    def saturated(x, y, share=4):
        """Whether at least 1/share of the 16 x 16 square about (x, y) is white."""
        raw = window.get_image(x - 8, y - 8, 16, 16, X.ZPixmap, 0xffffffff).data
        pixels = [raw[i:i + 4] for i in range(0, len(raw), 4)]
        return sum(1 for p in pixels if p[0] == 255 and p[1] == 255 and p[2] == 255) * share >= len(pixels)

    # The demo light lies along the top row from x 0.4 (pixel 461 at 512 x 512) to the right edge.
    move(480, 2)
    time.sleep(0.2)
    xtest.fake_input(d, X.ButtonPress, 1)
    d.sync()
    places = [(256, 300), (128, 420)]
    results = []
    for i in range(drags):
        target = places[i % 2]
        time.sleep(0.4)   # accumulating again before the next drag
        assert not saturated(*target), "the target is lit before the light is there"
        start = time.monotonic()
        move(*target)
        while not saturated(*target):
            if time.monotonic() - start > 5:
                raise RuntimeError("the moved light never showed at %s" % (target,))
        first = time.monotonic() - start
        while not saturated(*target, share=2):
            if time.monotonic() - start > 5:
                raise RuntimeError("the moved light never filled half the square at %s" % (target,))
        results.append((first, time.monotonic() - start))
    xtest.fake_input(d, X.ButtonRelease, 1)
    d.sync()
    d.close()
    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--size", default="512x512")
    parser.add_argument("--threads", default=None)
    parser.add_argument("--drags", type=int, default=30)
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
        pairs = drag_latencies(display, viewer, env, args.drags)
        for name, index in (("a quarter", 0), ("half", 1)):
            latencies = sorted(p[index] for p in pairs)
            print("  drag to %s of the square lit by the moved light, %d drags: median %.1f ms, 90th percentile "
                  "%.1f ms, max %.1f ms" % (name, len(latencies), 1000 * latencies[len(latencies) // 2],
                                           1000 * latencies[int(0.9 * len(latencies))], 1000 * latencies[-1]))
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
