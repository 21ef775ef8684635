"""A burst of real X motion during a drag of a 10^5-segment glass loop in segtrace-view: SDL's queue of 128 events
overflows and may drop the button's release, yet the drag ends when the button goes up."""
import json
import math
import subprocess
import time

import pytest

from harness import programs
from harness.viewer import ViewerRun

SIDES = 100000
FLOOD = 300000   # XTest motions, sent as fast as the server takes them: a few seconds of them
SIZE = 128


def loop_scene(path):
    """A light along the top and a glass loop of SIDES segments about the centre, radius 0.3, counter-clockwise."""
    corners = [(round(0.3 * math.cos(2 * math.pi * i / SIDES), 7), round(0.3 * math.sin(2 * math.pi * i / SIDES), 7))
               for i in range(SIDES)]
    segments = [{"from": [-0.3, 0.45], "to": [0.3, 0.45], "color": [4, 4, 4], "emissive": True}]
    segments += [{"from": list(corners[i]), "to": list(corners[(i + 1) % SIDES]), "color": [1, 1, 1],
                  "material": "glass", "ior": 1.5} for i in range(SIDES)]
    path.write_text(json.dumps({"segments": segments}))


def caught_up(run):
    """Waits until the viewer has read all the X input sent so far: SDL drops keys too while its queue is full, so
    E (one stop up) is pressed until the caption shows it; X delivers events in order, so the flood is behind."""
    ev = run.caption()["ev"]
    deadline = time.monotonic() + 60
    while run.caption()["ev"] == ev:
        assert time.monotonic() < deadline, "the viewer never caught up with the flood"
        run.press("e")
        time.sleep(0.3)


def loop_start(run, folder):
    """The loop's first corner in the scene the viewer saves now."""
    return tuple(json.loads((folder / run.save()["json"]).read_text())["segments"][1]["from"])


@pytest.fixture
def viewer(xserver, tmp_path):
    scene = tmp_path / "loop.json"
    loop_scene(scene)
    run = ViewerRun(xserver, programs.VIEWER["sse2"], (scene, "--size", "%dx%d" % (SIZE, SIZE), "--threads", "2",
                                                        "--estimator", "path", "--bounces", "2"), cwd=tmp_path)
    yield run
    run.kill()


def test_a_drag_ends_when_its_release_is_lost_in_a_motion_flood(viewer, xserver, tmp_path, record_property):
    viewer.wait_passes(1, timeout=120)
    before = loop_start(viewer, tmp_path)
    # The loop's rightmost point, x = 0.3, is pixel column 102.4 of row 64.
    grab = (102, 64)
    viewer.move(*grab)
    viewer.button(1, True)
    flood = subprocess.Popen([programs.X_EVENT_FLOOD, str(viewer.window_id()), str(FLOOD), "motion"],
                             env=xserver.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        time.sleep(0.5)
        assert flood.poll() is None, "the flood was over before the release"
        viewer.button(1, False)   # in the midst of the flood
        out, err = flood.communicate(timeout=300)
    finally:
        if flood.poll() is None:
            flood.kill()
            flood.wait()
    assert flood.returncode == 0 and out.split() == ["motion", str(FLOOD)], err
    caught_up(viewer)
    # After the release the pointer roams over the window with no button held (and every key press puts it at
    # (4, 4) first): a loop that followed it would be under one of these places.
    roamed = [(30, 30), (90, 100), (20, 110), (4, 4)]
    for place in roamed[:-1]:
        viewer.move(*place)
        time.sleep(0.2)
    dropped = loop_start(viewer, tmp_path)
    for place in roamed[:-1]:
        viewer.move(*place[::-1])
        time.sleep(0.2)
    later = loop_start(viewer, tmp_path)
    record_property("loop's first corner", [before, dropped, later])
    assert dropped != before, "the drag moved nothing"
    for place in roamed + [place[::-1] for place in roamed]:
        followed = (before[0] + (place[0] - grab[0]) / SIZE, before[1] - (place[1] - grab[1]) / SIZE)
        assert dropped != pytest.approx(followed, abs=1e-6), "the loop followed the pointer to %s" % (place,)
    assert later == dropped, "the loop followed the pointer with no button held"
    status, out, err = viewer.quit()
    assert status == 0, err
