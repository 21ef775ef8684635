#!/usr/bin/python3
"""segtrace-view's answer to a drag, under Xvfb with XTest input: the time from a motion event reaching the X server
to the first presented frame of the moved scene, and the frames presented a second while it accumulates with the
status line and the properties panel drawn; on every shipped scene and on a generated scene of 10 000 segments.

    bench/viewer_drag_bench.py BUILD [--size WxH] [--drags N] [--seconds S] [--no-panel] [--viewer PROGRAM]
                               [--scene FILE ...]

--viewer runs another build of segtrace-view (an older commit's, for figures before and after) instead of BUILD's.

The viewer's SEGTRACE_VIEW_TIMING log gives each presented frame's steady clock (CLOCK_MONOTONIC, the clock of
time.monotonic_ns here too) with the generation of the scene it shows.  A drag holds the left button on the
middle of a segment in view and moves the pointer 12 pixels right or back; its latency runs from the X server
having the motion (a round trip after it) to the first frame whose generation is newer than the last one before.
Before the frame rate is measured the segment is clicked (selected, so the properties panel is drawn over the
picture) unless --no-panel.  Besides the frames presented a second, "means/s" counts the presented frames that
show a picture not shown before (a new generation or more passes), from the log's fifth field where it has one.
"""
import argparse
import json
import math
import os
import random
import subprocess
import sys
import tempfile
import time

BOUND_P90_MS = 50.0
BOUND_FPS = 30.0


def many_segments(path, count=10000, seed=1):
    """A box lit by a point light with `count` short grey segments scattered in it (a fixed seed)."""
    rng = random.Random(seed)
    segments = [{"from": [-0.48, -0.48], "to": [0.48, -0.48], "color": [0.7, 0.7, 0.7]}]
    while len(segments) < count:
        x, y, a = rng.uniform(-0.45, 0.45), rng.uniform(-0.45, 0.35), rng.uniform(0, 6.283)
        dx, dy = 0.004 * math.cos(a), 0.004 * math.sin(a)
        segments.append({"from": [round(x - dx, 5), round(y - dy, 5)], "to": [round(x + dx, 5), round(y + dy, 5)],
                         "color": [0.6, 0.6, 0.6]})
    scene = {"name": "Ten thousand", "description": "10 000 short segments under a light", "segments": segments,
             "lights": [{"at": [0.0, 0.45], "power": [1.0, 1.0, 1.0]}]}
    with open(path, "w") as f:
        json.dump(scene, f)


def grab_point(scene_path, width, height):
    """Pixel of the middle of the first segment well inside the view (the unit square about the origin)."""
    scene = json.load(open(scene_path))
    for s in scene.get("segments", []):
        mx, my = (s["from"][0] + s["to"][0]) / 2, (s["from"][1] + s["to"][1]) / 2
        if abs(mx) < 0.47 and abs(my) < 0.47 and not s.get("emissive"):
            return int(round((mx + 0.5) * width)), int(round((0.5 - my) * height))
    return None


def presents(log):
    """(clock ns, frame generation, scene generation, passes or None) of every frame presented so far."""
    out = []
    for line in open(log).read().splitlines():
        f = line.split()
        if len(f) in (4, 5) and f[0] == "present":
            out.append((int(f[1]), int(f[2]), int(f[3]), int(f[4]) if len(f) == 5 else None))
    return out


def fresh_pictures(shown):
    """How many of `shown` presents show a picture the one before did not (another generation or passes count)."""
    if any(p[3] is None for p in shown):
        return None
    return sum(1 for a, b in zip(shown, shown[1:]) if (b[1], b[3]) != (a[1], a[3]))


def percentile(values, q):
    values = sorted(values)
    return values[min(len(values) - 1, int(q * len(values)))]


def measure(display, viewer, scene, size, drags, seconds, folder, panel=True):
    from Xlib import X, display as xdisplay
    from Xlib.ext import xtest
    width, height = (int(v) for v in size.split("x"))
    log = os.path.join(folder, "timing-%s.log" % os.path.basename(scene))
    env = dict(os.environ, DISPLAY=display, SEGTRACE_VIEW_TIMING=log)
    env.pop("SDL_VIDEODRIVER", None)
    process = subprocess.Popen([viewer, "--size", size, scene], env=env, cwd=folder, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    d = xdisplay.Display(display)
    try:
        deadline = time.monotonic() + 20
        while not (os.path.exists(log) and presents(log)):
            if process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("%s: no frame presented: %s" % (scene, process.stderr.read().strip()))
            time.sleep(0.05)
        window_id = int(subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--classname",
                                        os.path.basename(viewer)], env=env, capture_output=True,
                                       text=True).stdout.split()[0])
        window = d.create_resource_object("window", window_id)
        at = window.translate_coords(d.screen().root, 0, 0)
        left, top = -at.x, -at.y

        def move(x, y):
            xtest.fake_input(d, X.MotionNotify, x=left + x, y=top + y)
            d.sync()

        gx, gy = grab_point(scene, width, height)
        move(gx, gy)
        time.sleep(0.2)
        if panel:
            # A click without motion selects the segment: the panel is drawn from here on.
            xtest.fake_input(d, X.ButtonPress, 1)
            d.sync()
            xtest.fake_input(d, X.ButtonRelease, 1)
            d.sync()

        # Frames a second while the mean accumulates, the status line on (as the viewer starts).
        time.sleep(1.0)
        first = len(presents(log))
        start = time.monotonic()
        time.sleep(seconds)
        shown = presents(log)[first - 1:]
        elapsed = time.monotonic() - start
        fps = (len(shown) - 1) / elapsed
        fresh = fresh_pictures(shown)
        means = None if fresh is None else fresh / elapsed
        xtest.fake_input(d, X.ButtonPress, 1)
        d.sync()
        time.sleep(0.2)
        latencies = []
        for i in range(drags):
            time.sleep(0.3)   # accumulating again before the next drag
            before = presents(log)[-1][2]
            t0 = time.monotonic_ns()
            move(gx + (12 if i % 2 == 0 else 0), gy)
            t0 = (t0 + time.monotonic_ns()) // 2
            while True:
                fresh = [p for p in presents(log) if p[1] > before]
                if fresh:
                    latencies.append((fresh[0][0] - t0) / 1e6)
                    break
                if time.monotonic_ns() - t0 > 5e9:
                    raise RuntimeError("%s: the drag at %d,%d moved nothing" % (scene, gx, gy))
                time.sleep(0.001)
        xtest.fake_input(d, X.ButtonRelease, 1)
        d.sync()
        subprocess.run(["xdotool", "key", "--window", str(window_id), "Escape"], env=env, capture_output=True)
        process.communicate(timeout=30)
        return fps, means, latencies
    finally:
        d.close()
        if process.poll() is None:
            process.kill()
            process.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--size", default="512x512")
    parser.add_argument("--drags", type=int, default=20)
    parser.add_argument("--seconds", type=float, default=3.0)
    parser.add_argument("--no-panel", action="store_true", help="no selection, so no properties panel")
    parser.add_argument("--viewer", help="this segtrace-view instead of the build's")
    parser.add_argument("--scene", action="append")
    args = parser.parse_args()
    programs = json.load(open(os.path.join(args.build, "tests", "programs.json")))
    viewer = os.path.abspath(args.viewer) if args.viewer else programs["viewer"]["sse2"]
    folder = tempfile.mkdtemp(prefix="segtrace-view-drag-")
    scenes = [os.path.abspath(s) for s in args.scene] if args.scene else None
    if not scenes:
        shipped = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scenes")
        scenes = sorted(os.path.join(shipped, n) for n in os.listdir(shipped) if n.endswith(".json"))
        many = os.path.join(folder, "segments_10000.json")
        many_segments(many)
        scenes.append(many)

    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-noreset", "-nolisten", "tcp", "-screen", "0",
                             "1024x768x24"], pass_fds=(write_fd,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(write_fd)
    display = ":" + os.fdopen(read_fd).readline().strip()
    missed = []
    try:
        print("size %s, %d drags a scene, panel %s; bounds: p90 <= %.0f ms, >= %.0f frames/s; load average %s" %
              (args.size, args.drags, "off" if args.no_panel else "on", BOUND_P90_MS, BOUND_FPS,
               " ".join("%.2f" % v for v in os.getloadavg())))
        print("%-22s %8s %8s %8s %8s %8s %6s" % ("scene", "p50 ms", "p90 ms", "max ms", "fps", "means/s", "load"))
        for scene in scenes:
            fps, means, lat = measure(display, viewer, scene, args.size, args.drags, args.seconds, folder,
                                      not args.no_panel)
            p90 = percentile(lat, 0.9)
            print("%-22s %8.1f %8.1f %8.1f %8.1f %8s %6.2f" % (os.path.basename(scene), percentile(lat, 0.5), p90,
                                                            max(lat), fps, "-" if means is None else "%.1f" % means,
                                                            os.getloadavg()[0]))
            if p90 > BOUND_P90_MS or fps < BOUND_FPS:
                missed.append(os.path.basename(scene))
            sys.stdout.flush()
    finally:
        xvfb.terminate()
        xvfb.wait()
    if missed:
        print("missed a bound: " + ", ".join(missed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
