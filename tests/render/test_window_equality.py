"""segtrace-render's PNG of frame N holds exactly the pixels the real window shows after frame N."""
import os
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), os.pardir, "e2e"))
from harness import Segtrace, XServer  # noqa: E402

from render_tool import LEVELS, png_rgb, run  # noqa: E402

# A drag as the window receives it: the button goes down and the pointer moves once by (DX, DY) while the
# program is paused after FRAME_PRESSED; the next frame's event phase sees both (SDL reports the button
# state after the whole queue is pumped), so the renderer's drag frame is FRAME_PRESSED + 1.
FRAME_PRESSED = 17
DX, DY = 13, 21
FRAME_DRAGGED = FRAME_PRESSED + 1
# Screenshots: the full-resolution frame, the frame after sixteen interleaved passes (its pixels all
# replaced once), the first frame with the moved light (partly refreshed) and one sixteen frames later.
SHOTS = (1, 17, FRAME_DRAGGED + 1, FRAME_DRAGGED + 17)


@pytest.fixture(scope="module")
def server():
    x = XServer()
    yield x
    x.stop()


def rendered(tmp_path, frames, drags=()):
    path = tmp_path / ("frame%d.png" % frames)
    args = ["--frames", frames, "--out", path]
    for frame, dx, dy in drags:
        args += ["--drag", "%d:%d:%d" % (frame, dx, dy)]
    result = run(args)
    assert result.returncode == 0, result.stderr
    return png_rgb(path)


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            pixel = i // 3
            return "first difference at column %d, row %d: window %d, renderer %d" % (
                pixel % 256, pixel // 256, x, y)
    return None


@pytest.mark.parametrize("level", LEVELS)
def test_renderer_matches_window_frames(server, tmp_path, level):
    window = os.environ["SEGTRACE_WINDOW_" + level.upper().replace("-", "_")]
    pauses = sorted(set(SHOTS) | {FRAME_PRESSED, FRAME_DRAGGED})
    program = Segtrace(server, window, os.environ["SEGTRACE_SEAMS"], pause_frames=pauses)
    shots = {}
    try:
        for frame in pauses:
            program.wait_paused(frame)
            if frame == 1:
                # Onto the window before the drag, so that the drag's motion is relative to a known spot.
                program.window_id()
                program.pointer_onto_window(100, 100)
            if frame in SHOTS:
                shots[frame] = program.screenshot_rgb()
            if frame == FRAME_PRESSED:
                server.xdotool("mousedown", 1)
                server.xdotool("mousemove_relative", "--sync", "--", DX, DY)
            if frame == FRAME_DRAGGED:
                server.xdotool("mouseup", 1)
            if frame != pauses[-1]:
                program.resume(frame)
    finally:
        program.kill()   # still paused after the last screenshot

    drags = [(FRAME_DRAGGED, DX, DY)]
    for frame in SHOTS:
        expected = rendered(tmp_path, frame, drags if frame > FRAME_DRAGGED else ())
        assert shots[frame] == expected, "frame %d: %s" % (frame, first_difference(shots[frame], expected))
    # The drag really moved the light: the picture sixteen frames on is not the undragged one.
    assert shots[FRAME_DRAGGED + 17] != rendered(tmp_path, FRAME_DRAGGED + 17)
