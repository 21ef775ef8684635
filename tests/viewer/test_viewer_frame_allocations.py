"""segtrace-view's frames allocate nothing once warm, counted in the running program: under Xvfb with real XTest
input, the seam library counts the main thread's allocations outside SDL's calls, and reports the count at two
marks (SIGUSR1) taken after a warm-up; between them a segment, a spot light and a circle are dragged, the
picture accumulates with the panel and the status line shown, and with the help shown."""
import json
import os
import signal
import time

from harness.viewer import ViewerRun

# 256 × 256: the standard view is x and y in [−0.5, 0.5], 256 pixels a unit.
SIZE = 256
SCENE = {"segments": [
    {"from": [-0.3, -0.1], "to": [-0.3, 0.1], "color": [0.8, 0.8, 0.8]},
    {"from": [0.2, -0.1], "to": [0.35, -0.1], "color": [1, 1, 1], "material": "glass", "ior": 1.5},
    {"from": [0.35, -0.1], "to": [0.275, 0.05], "color": [1, 1, 1], "material": "glass", "ior": 1.5},
    {"from": [0.275, 0.05], "to": [0.2, -0.1], "color": [1, 1, 1], "material": "glass", "ior": 1.5}],
    "lights": [{"type": "spot", "at": [0.0, 0.3], "angle": -90, "spread": 50, "power": [1.5, 1.35, 1.1]}],
    "shapes": [{"type": "circle", "center": [0.0, -0.3], "radius": 0.06, "color": [1, 1, 1], "material": "glass",
                "ior": 1.5}]}


def pixel(x, y):
    return round((x + 0.5) * SIZE), round((0.5 - y) * SIZE)


def marks(log):
    """{mark: (frame, allocations outside SDL)} as the seam library reported them."""
    if not os.path.exists(log):
        return {}
    with open(log) as lines:
        words = [line.split() for line in lines if line.startswith("mark") and line.endswith("\n")]
    return {int(w[1]): (int(w[3]), int(w[5])) for w in words}


def mark(run, log, timeout=30):
    """A mark asked for and its report waited for: (frame, allocations so far)."""
    want = len(marks(log)) + 1
    run.process.send_signal(signal.SIGUSR1)
    deadline = time.monotonic() + timeout
    while want not in marks(log):
        assert time.monotonic() < deadline, "no mark %d reported" % want
        time.sleep(0.02)
    return marks(log)[want]


def test_warm_frames_allocate_nothing(xserver, viewer, tmp_path):
    scene = tmp_path / "frames.json"
    scene.write_text(json.dumps(SCENE))
    log = str(tmp_path / "allocations")
    seams = {"SEGTRACE_SEAM_ALLOC_LOG": log, "SEGTRACE_SEAM_ALLOC_MARKS": "1", "SEGTRACE_SEAM_ALLOC_MAIN": "1",
             "SEGTRACE_SEAM_ALLOC_FRAMES": "1"}
    with ViewerRun(xserver, viewer, ("--size", "%dx%d" % (SIZE, SIZE), "--threads", "1", "--estimator", "path",
                                     str(scene)), cwd=tmp_path, seams=seams, picture_only=False) as run:
        run.window_id()
        run.wait_passes(1)
        made = {}

        def between_marks(what, during):
            start = mark(run, log)
            during()
            end = mark(run, log)
            made[what] = (end[1] - start[1], end[0] - start[0])

        # Each drag: the button down, ten motions to warm up, twenty counted, the button up.
        for what, (x, y), (dx, dy) in (("segment", (-0.3, 0.0), (1, 1)), ("spot light", (0.0, 0.3), (1, 0)),
                                       ("circle", (0.06, -0.3), (1, 0))):
            px, py = pixel(x, y)
            run.move(px, py)
            run.button(1, True)
            for i in range(1, 11):
                run.move(px + dx * i, py + dy * i)

            def motions():
                for i in range(11, 31):
                    run.move(px + dx * i, py + dy * i)
            between_marks("dragging a " + what, motions)
            run.button(1, False)
            time.sleep(0.55)   # the status line says what the drag did within half a second: once, not a frame's

        # The segment selected (the panel shown) and the status line on, accumulating; then the help too.
        run.move(*pixel(-0.3 + 30 / SIZE, -30 / SIZE))   # the segment's middle, where the drag left it
        run.button(1, True)
        run.button(1, False)
        time.sleep(0.3)
        between_marks("accumulating with the panel and status line", lambda: time.sleep(0.6))
        run.press("h")
        time.sleep(0.3)
        between_marks("accumulating with the help shown", lambda: time.sleep(0.6))
        status, _, err = run.quit()
    assert status == 0, err
    for what, (allocations, frames) in made.items():
        assert frames >= 5, "%s: only %d frames between the marks" % (what, frames)
    assert {what: allocations for what, (allocations, _) in made.items()} == {what: 0 for what in made}, made
