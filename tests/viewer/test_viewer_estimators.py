"""segtrace-view's estimators and exposure while it runs: a default that renders the scene, Tab through the ones
that can, A and --exposure auto taking the exposure from the picture, and installed scenes opened by name."""
import subprocess

import pytest

from harness import png_chunks, programs
from harness.viewer import png_rgb

SIZE = ["--size", "64x64", "--threads", "2", "--seed", "3"]


def estimator_of(fields):
    """The estimator the caption names after the scene; demo is named by no name."""
    scene, _, name = fields["scene"].partition(" - ")
    return name or "demo"




def rendered(tmp_path, scene, passes, *args):
    """segtrace-render's PNG bytes and its recorded exposure for the window's size, seed and `passes`."""
    out = tmp_path / ("render-%d.png" % len(list(tmp_path.glob("render-*.png"))))
    scene_args = ["--scene", scene] if scene else []
    result = subprocess.run([programs.RENDERER, *scene_args, "--size", "64x64", "--seed", "3", "--accumulate",
                             str(passes), *map(str, args), "--out", str(out)], capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    return png_rgb(out), dict(png_chunks.text(out))["Exposure"]


# By name, as segtrace-render --scene finds it: the installed lens, which demo cannot render, opens with path and
# shows the renderer's path picture of it.
def test_an_installed_scene_opens_by_name_with_an_estimator_that_renders_it(start_viewer, viewer, tmp_path):
    run = start_viewer("lens", *SIZE, executable=viewer)
    fields = run.wait_passes(4)
    assert fields["scene"] == "lens.json - path"
    passes = run.pause_and_settle()
    expected, _ = rendered(tmp_path, "lens", passes, "--estimator", "path")
    assert run.screenshot_rgb(64, 64) == expected


FLOOR = '{"from": [-0.5, -0.3], "to": [0.5, -0.3], "color": [1, 1, 1]}'
LAMP = '{"from": [-0.1, 0.4], "to": [0.1, 0.4], "color": [2, 2, 2], "emissive": true}'
GLASS = ", ".join('{"from": %s, "to": %s, "color": [1, 1, 1], "material": "glass"}' % pair
                  for pair in [([0, 0], [0.2, 0]), ([0.2, 0], [0, 0.2]), ([0, 0.2], [0, 0])])
POINT = '"lights": [{"at": [0, 0.3], "power": [1, 1, 1]}]'


# Without --estimator: demo where it renders everything, else the first that leaves nothing out (path meets no
# point light; nee reaches none through glass), each said by the caption and on standard error nothing.
@pytest.mark.parametrize("segments,lights,expected", [
    ([LAMP, FLOOR], None, "demo"),
    ([LAMP, FLOOR.replace("}", ', "material": "mirror"}')], None, "path"),
    ([FLOOR], POINT, "nee"),
    ([FLOOR, GLASS], POINT, "light"),
], ids=["diffuse", "mirror", "point-light", "point-light-and-glass"])
def test_the_default_estimator_renders_the_whole_scene(start_viewer, viewer, tmp_path, segments, lights, expected):
    scene = tmp_path / "scene.json"
    scene.write_text('{"segments": [%s]%s}' % (", ".join(segments), ", " + lights if lights else ""))
    run = start_viewer(scene, *SIZE, executable=viewer)
    assert estimator_of(run.wait_passes(1)) == expected
    status, _, err = run.quit()
    assert status == 0 and err == "", err


# Tab goes through the estimators that render the scene and back to the first: demo only where it can.  Each step
# renders with the estimator the caption names (checked on nee against segtrace-render's picture).
@pytest.mark.parametrize("scene,order", [
    (None, ["demo", "path", "nee", "light", "demo"]),
    ("lens", ["path", "nee", "light", "path"]),
], ids=["demo-scene", "lens"])
def test_tab_cycles_the_estimators_that_render_the_scene(start_viewer, viewer, tmp_path, scene, order):
    run = start_viewer(*([scene] if scene else []), *SIZE, executable=viewer)
    assert estimator_of(run.wait_passes(1)) == order[0]
    for step, name in enumerate(order[1:]):
        run.press("Tab")
        run.wait_caption(lambda f: estimator_of(f) == name, what="the %s estimator" % name)
        if name == "nee":
            run.wait_passes(2)
            passes = run.pause_and_settle()
            expected, _ = rendered(tmp_path, scene, passes, "--estimator", "nee")
            assert run.screenshot_rgb(64, 64) == expected, "after Tab the window is not nee's picture"
            run.press("space")
    status, _, err = run.quit()
    assert status == 0, err


# A sets the exposure from the picture shown (the doorway's walls are all diffuse: demo renders them): the window is then segtrace-render's --exposure auto picture of the
# same passes, and the caption its exposure.
def test_a_sets_the_exposure_from_the_picture_as_the_renderers_auto(start_viewer, viewer, tmp_path):
    run = start_viewer("doorway", *SIZE, "--transfer", "srgb", executable=viewer)
    run.wait_passes(4)
    passes = run.pause_and_settle()
    run.press("a")
    fields = run.wait_caption(lambda f: f["ev"] != "+0", what="an exposure from the picture")
    expected, exposure = rendered(tmp_path, "doorway", passes, "--exposure", "auto",
                                  "--transfer", "srgb")
    assert float(exposure) < 0, "the doorway is bright: its exposure goes down"
    assert fields["ev"] == "%+g" % float(exposure)
    assert run.screenshot_rgb(64, 64) == expected


# --exposure auto: once the first mean has its passes the exposure is the picture's (the doorway's is below 0);
# E then adds one stop to it.
def test_exposure_auto_takes_it_from_the_first_picture(start_viewer, viewer):
    run = start_viewer("doorway", *SIZE, "--exposure", "auto", executable=viewer)
    fields = run.wait_caption(lambda f: f["ev"] != "+0", what="the automatic exposure")
    assert float(fields["ev"]) < 0
    run.press("e")
    run.wait_caption(lambda f: abs(float(f["ev"]) - (float(fields["ev"]) + 1)) < 1e-4, what="one stop more")
