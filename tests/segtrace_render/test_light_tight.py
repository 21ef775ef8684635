"""path, nee and light keep light where closed walls keep it, at scales 1e-3, 1 and 1e3: exactly black inside a
closed box lit from outside, and outside a closed room lit from inside."""
import json

import pytest

from render_tool import pfm_floats, render

ESTIMATORS = ["path", "nee", "light"]
SCALES = [1e-3, 1.0, 1e3]


def closed_loop(corners, scale, color=(0.8, 0.8, 0.8)):
    return [{"from": [a[0] * scale, a[1] * scale], "to": [b[0] * scale, b[1] * scale], "color": list(color)}
            for a, b in zip(corners, corners[1:] + corners[:1])]


def light(x0, y0, x1, y1, scale):
    return {"from": [x0 * scale, y0 * scale], "to": [x1 * scale, y1 * scale], "color": [4, 4, 4], "emissive": True}


def lit_pixels(tmp_path, segments, estimator, scale, view, size):
    scene = tmp_path / "scene.json"
    scene.write_text(json.dumps({"segments": segments}))
    view = ",".join("%r" % (v * scale) for v in view)
    args = ["--scene", scene, "--accumulate", 256, "--estimator", estimator, "--size", "%dx%d" % size,
            "--view", view]
    floats = pfm_floats(render(tmp_path, args)[1], *size)
    return sum(1 for i in range(0, len(floats), 3) if floats[i:i + 3] != (0.0, 0.0, 0.0))


@pytest.mark.parametrize("scale", SCALES)
@pytest.mark.parametrize("estimator", ESTIMATORS)
def test_a_closed_box_lit_from_outside_is_black_inside(tmp_path, estimator, scale):
    """The white 0.6 x 0.3 box under a light above it; the view is the box's inside, all but a margin of 0.01
    (under a pixel) at each wall.  With the light's rays started a fixed distance along their direction, paths
    that scatter near the box's corners leave it at every scale (and the light's at 1e3)."""
    box = closed_loop([(-0.3, -0.3), (0.3, -0.3), (0.3, 0.0), (-0.3, 0.0)], scale)
    segments = [light(-0.3, 0.3, 0.3, 0.3, scale)] + box
    assert lit_pixels(tmp_path, segments, estimator, scale, (-0.28, -0.29, 0.28, -0.01), (64, 32)) == 0


@pytest.mark.parametrize("scale", SCALES)
@pytest.mark.parametrize("estimator", ESTIMATORS)
def test_a_closed_room_lit_from_inside_gives_nothing_outside(tmp_path, estimator, scale):
    """A light inside the closed 0.6 x 0.6 room; the view is the strip above it, from 0.01 off its top wall."""
    room = closed_loop([(-0.3, -0.3), (0.3, -0.3), (0.3, 0.3), (-0.3, 0.3)], scale)
    segments = [light(-0.1, 0.25, 0.1, 0.25, scale)] + room
    assert lit_pixels(tmp_path, segments, estimator, scale, (-0.5, 0.31, 0.5, 0.5), (100, 19)) == 0
