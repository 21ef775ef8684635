"""segtrace-view under Xvfb with real X input: opening scenes, converging to segtrace-render's mean, drags, pan,
zoom, pause, saving, and the refusals of bad input and of a missing display."""
import json
import os
import resource
import struct
import subprocess
import time

import pytest

from harness import programs
from harness.constants import EXITED_CLEANLY
from harness.unwritable_output import REASONS, run_with_unwritable_stdout
from harness.viewer import exr_floats, pfm_floats, png_rgb


def f32(value):
    """`value` rounded to the nearest float, as C++ rounds a double to float."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


def floats(values):
    """A scene file's decimals as the floats the loader reads them as."""
    return [f32(v) for v in values]


def render(tmp_path, *args):
    """segtrace-render's PNG (and PFM) of args; returns (rgb bytes, pfm path)."""
    out = tmp_path / ("render-%d.png" % len(list(tmp_path.glob("render-*.png"))))
    pfm = out.with_suffix(".pfm")
    result = subprocess.run([programs.RENDERER, *map(str, args), "--out", str(out), "--float", str(pfm)],
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    return png_rgb(out), pfm




def saved_files_match_the_renderer(tmp_path, saved, extra=()):
    """The saved PNG and EXR against segtrace-render's of the saved scene at the saved size, view, seed and passes."""
    expected, pfm = render(tmp_path, "--scene", tmp_path / saved["json"], "--size", saved["size"],
                           "--view", saved["view"], "--seed", saved["seed"], "--accumulate", saved["passes"], *extra)
    assert png_rgb(tmp_path / saved["png"]) == expected, "the saved PNG is not the renderer's"
    width, height, floats = exr_floats(tmp_path / saved["exr"])
    ref_width, ref_height, ref_floats = pfm_floats(pfm)
    assert (width, height) == (ref_width, ref_height)
    assert struct.pack("<%df" % len(floats), *floats) == struct.pack("<%df" % len(ref_floats), *ref_floats), \
        "the saved EXR's floats are not the renderer's"


@pytest.mark.parametrize("how", ["escape", "close"])
def test_opens_the_demo_scene_at_512_and_quits_cleanly(start_viewer, viewer, xserver, how):
    run = start_viewer(executable=viewer)
    fields = run.wait_passes(2)
    assert fields["scene"] == "demo.json"
    assert fields["ev"] == "+0" and fields["transfer"] == "linear" and fields["paused"] is None
    geometry = xserver.xdotool("getwindowgeometry", run.window_id())
    assert "Geometry: 512x512" in geometry, geometry
    if how == "escape":
        status, out, err = run.quit()
    else:
        from harness.window import WindowRun
        WindowRun.request_close(run)   # WM_DELETE_WINDOW, as a window manager sends it
        status, out, err = run.wait_exit()
    assert (status, out) == (0, EXITED_CLEANLY), err


def test_opens_a_scene_file_at_its_size(start_viewer, viewer, tmp_path):
    run = start_viewer(os.path.join(programs.SCENES, "comb.json"), "--size", "160x96", "--threads", "2",
                       executable=viewer)
    fields = run.wait_passes(1)
    assert fields["scene"] == "comb.json"
    shot = run.screenshot_rgb(160, 96)
    assert any(shot), "the comb scene shows nothing"
    assert run.quit()[0:2] == (0, EXITED_CLEANLY)


# Left idle, the picture converges; paused, the pass count holds, and the window shows exactly segtrace-render's
# mean of that many passes; resumed, it goes on.
def test_converges_to_the_renderers_mean_and_pause_holds_it(start_viewer, viewer, tmp_path):
    run = start_viewer("--size", "96x80", "--threads", "2", "--seed", "7", executable=viewer)
    run.wait_passes(40)
    passes = run.pause_and_settle()
    shot = run.screenshot_rgb(96, 80)
    time.sleep(1.0)
    assert int(run.caption()["passes"]) == passes, "passes went on while paused"
    expected, _ = render(tmp_path, "--size", "96x80", "--seed", 7, "--accumulate", passes)
    assert shot == expected, "the window after %d passes is not segtrace-render's mean of as many" % passes
    run.press("space")
    resumed = run.wait_caption(lambda f: f["paused"] is None and int(f["passes"]) > passes, what="resumed passes")
    assert int(resumed["passes"]) > passes
    assert run.quit()[0:2] == (0, EXITED_CLEANLY)


def brightness(rgb, width, centre, half=4):
    """The summed channels of the (2·half + 1)² box about `centre`, clipped to the picture."""
    cx, cy = centre
    total = 0
    for y in range(max(0, cy - half), cy + half + 1):
        for x in range(max(0, cx - half), min(width, cx + half + 1)):
            i = 3 * (y * width + x)
            total += sum(rgb[i:i + 3])
    return total


# The demo light spans x 0.4 to 0.6 at y = 0.5: at 128 × 128 its visible part is columns 116 to 127 of row 0.
def test_a_drag_moves_the_light_where_the_pointer_went(start_viewer, viewer, tmp_path):
    run = start_viewer("--size", "128x128", "--threads", "2", executable=viewer)
    run.wait_passes(1)
    grab, drop = (121, 2), (40, 60)
    run.drag(1, grab, drop)
    run.wait_passes(20)
    saved = run.save()
    scene = json.loads((tmp_path / saved["json"]).read_text())["segments"]
    light = scene[0]
    assert light["emissive"] is True
    # The pointer moved (−81, +58) pixels of 1/128: the light's endpoints moved as much in scene units.
    dx, dy = (drop[0] - grab[0]) / 128, -(drop[1] - grab[1]) / 128
    assert floats(light["from"]) == [f32(f32(0.4) + dx), f32(0.5 + dy)]
    assert floats(light["to"]) == [f32(f32(0.6) + dx), f32(0.5 + dy)]
    assert scene[1:] == json.loads(open(os.path.join(programs.SCENES, "demo.json")).read())["segments"][1:]
    # The picture moved with it: bright about the new place, darker than before about the old one.
    # The light's middle is 0.1 · 128 pixels right of its left end, which was 121 − 115.2 pixels left of the grab.
    shot = run.screenshot_rgb(128, 128)
    assert brightness(shot, 128, (drop[0] + 7, drop[1])) > 2 * brightness(shot, 128, (122, 3))
    saved_files_match_the_renderer(tmp_path, saved)
    assert run.quit()[0:2] == (0, EXITED_CLEANLY)


# A drag from within 4 pixels of an end moves only that end: grabbed near its left end (x 0.4, pixel 115.2), the
# light turns about its right end (x 0.6, off the window at pixel 140.8), which stays.
def test_a_drag_near_an_end_moves_that_endpoint(start_viewer, viewer, tmp_path):
    run = start_viewer("--size", "128x128", "--threads", "2", executable=viewer)
    run.wait_passes(1)
    run.drag(1, (117, 1), (100, 40))
    run.wait_passes(5)
    light = json.loads((tmp_path / run.save()["json"]).read_text())["segments"][0]
    assert floats(light["from"]) == [f32(f32(0.4) - 17 / 128), f32(0.5 - 39 / 128)]
    assert floats(light["to"]) == [f32(0.6), 0.5]
    assert run.quit()[0:2] == (0, EXITED_CLEANLY)


# A right-drag of (+20, −10) pixels moves the view by (−20, +10) pixels' worth; two wheel notches up at (32, 48)
# zoom in by 1.25² about the point under the pointer.  E and G change the saved PNG's bytes as the renderer's
# --exposure and --transfer do; saving twice numbers the files.
def test_pan_zoom_and_save(start_viewer, viewer, tmp_path):
    run = start_viewer("--size", "128x96", "--threads", "2", "--seed", "3", executable=viewer)
    run.wait_passes(1)
    unit = 1 / 96
    first = run.save()
    assert first["png"] == "segtrace-view-0001.png" and first["json"] == "segtrace-view-0001.json"
    x0, y0, x1, y1 = floats(map(float, first["view"].split(",")))
    assert (x0, y0, x1, y1) == (f32(-2 / 3), -0.5, f32(2 / 3), 0.5)

    run.drag(3, (60, 40), (80, 30))
    px, py = 32, 48
    run.wheel((px, py), 2)
    run.press("e")
    run.press("g")
    run.wait_caption(lambda f: f["ev"] == "+1" and f["transfer"] == "srgb" and int(f["passes"]) >= 10)
    saved = run.save()
    assert saved["png"] == "segtrace-view-0002.png"
    # The pan, in float corners as the viewer keeps them, then the zoom about (px, py).
    x0, x1 = f32(x0 - 20 * unit), f32(x1 - 20 * unit)
    y0, y1 = f32(y0 - 10 * unit), f32(y1 - 10 * unit)
    cx, cy = x0 + px * (x1 - x0) / 128, y1 - py * (y1 - y0) / 96
    zoom = 1.25 ** -2
    expected = (cx + (x0 - cx) * zoom, cy + (y0 - cy) * zoom, cx + (x1 - cx) * zoom, cy + (y1 - cy) * zoom)
    view = tuple(map(float, saved["view"].split(",")))
    assert view == pytest.approx(expected, abs=1e-6), saved["view"]
    saved_files_match_the_renderer(tmp_path, saved, ("--exposure", "1", "--transfer", "srgb"))
    assert run.quit()[0:2] == (0, EXITED_CLEANLY)


def test_a_scene_without_light_is_black_and_says_so_once(start_viewer, viewer, tmp_path):
    scene = tmp_path / "dark.json"
    scene.write_text('{"segments": [{"from": [-0.3, 0], "to": [0.3, 0], "color": [1, 1, 1]}]}')
    run = start_viewer(scene, "--size", "64x64", "--threads", "1", executable=viewer)
    run.wait_passes(10)
    assert run.screenshot_rgb(64, 64) == bytes(64 * 64 * 3)
    status, out, err = run.quit()
    assert (status, out) == (0, EXITED_CLEANLY)
    lines = [line for line in err.splitlines() if "XGetInputFocus" not in line]
    assert lines == ["segtrace-view: nothing in dark.json emits light: the picture stays black"]


BAD_INPUT = [
    ("missing file", ["no-such-scene.json"], "no-such-scene.json"),
    ("not JSON", ["@bad.json"], "bad.json:1:"),
    ("a mirror, demo asked for", ["@mirror.json", "--estimator", "demo"],
     "mirror.json: segment 2 is a mirror, which the demo estimator cannot render (--estimator path, nee or light can)"),
    ("glass", ["@glass.json", "--estimator", "demo"],
     "glass.json: segment 1 is glass, which the demo estimator cannot render (--estimator path, nee or light can)"),
    ("a point light, demo asked for", ["@lit.json", "--estimator", "demo"],
     "lit.json: light 1 is a point light, which the demo estimator cannot render (--estimator nee or light can)"),
    ("bad estimator", ["--estimator", "paths"], "--estimator: 'paths' is not an estimator (demo, path, nee or light)"),
    ("bad bounces", ["--estimator", "path", "--bounces", "0"], "--bounces: 0 is out of range (1 to 1000)"),
    ("bounces with demo", ["--bounces", "3"], "--bounces needs --estimator path, nee or light"),
    ("a folder", ["@"], ""),
    ("unknown option", ["--frobnicate"], "--frobnicate"),
    ("bad size", ["--size", "0x5"], "--size"),
    ("bad seed", ["--seed", "-1"], "--seed"),
    ("bad exposure", ["--exposure", "nan"], "--exposure"),
    ("bad transfer", ["--transfer", "log"], "--transfer"),
    ("a number for the transfer", ["--transfer", "1"], "--transfer: '1' is neither 'linear' nor 'srgb'"),
    ("an empty scene name", [""], "SCENE: the file name is empty"),
    ("an unknown scene name", ["nosuchscene"],
     "nosuchscene: No such file or directory, and no installed scene has that name"),
]


# Refused before any window opens: also without a display, where a window could not open, the status is 2.
@pytest.mark.parametrize("what,args,named", BAD_INPUT, ids=[case[0] for case in BAD_INPUT])
@pytest.mark.parametrize("with_display", [True, False], ids=["display", "no-display"])
def test_bad_input_is_refused_with_one_line(viewer, xserver, tmp_path, what, args, named, with_display):
    (tmp_path / "bad.json").write_text("{nope")
    (tmp_path / "mirror.json").write_text(
        '{"segments": [{"from": [-0.3, 0.4], "to": [0.3, 0.4], "color": [1, 1, 1], "emissive": true},'
        ' {"from": [-0.3, 0], "to": [0.3, 0], "color": [1, 1, 1], "material": "mirror"}]}')
    (tmp_path / "glass.json").write_text(
        '{"segments": [' + ", ".join('{"from": %s, "to": %s, "color": [1, 1, 1], "material": "glass"}' % (a, b)
                                      for a, b in [([0, 0], [0.2, 0]), ([0.2, 0], [0, 0.2]), ([0, 0.2], [0, 0])]) + ']}')
    (tmp_path / "lit.json").write_text('{"segments": [], "lights": [{"at": [0, 0], "power": [1, 1, 1]}]}')
    args = [str(tmp_path / a[1:]) if a.startswith("@") else a for a in args]
    env = dict(xserver.env) if with_display else {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    result = subprocess.run([viewer, *args], env=env, capture_output=True, text=True, timeout=30)
    assert result.returncode == 2, (what, result.stderr)
    assert result.stdout == ""
    lines = result.stderr.splitlines()
    assert len(lines) == 1 and lines[0].startswith("segtrace-view: ") and named in lines[0], lines
    # The native 64-bit build refuses the same, word for word.
    native = subprocess.run([programs.NATIVE_VIEWER, *args], env=env, capture_output=True, text=True, timeout=30)
    assert (native.returncode, native.stdout, native.stderr) == (2, "", result.stderr)


# The same refusals of --estimator and --bounces, word for word, as segtrace-render's.
@pytest.mark.parametrize("args", [["--estimator", "paths"], ["--estimator", "path", "--bounces", "1001"],
                                  ["--estimator", "nee", "--bounces", "2x"], ["--bounces", "3"]])
def test_estimator_refusals_are_the_renderers(viewer, args):
    ours = subprocess.run([viewer, *args], capture_output=True, text=True, timeout=30)
    theirs = subprocess.run([programs.RENDERER, "--accumulate", "1", *args], capture_output=True, text=True,
                            timeout=30)
    assert ours.returncode == theirs.returncode == 2, (ours.stderr, theirs.stderr)
    assert ours.stderr.replace("segtrace-view: ", "") == theirs.stderr.replace("segtrace-render: ", "")


# A light, a glass triangle (listed counter-clockwise), a floor and a point light, which path never meets.
GLASS_SCENE = {"segments": [
    {"from": [-0.3, 0.45], "to": [0.3, 0.45], "color": [4, 4, 4], "emissive": True},
    {"from": [-0.2, -0.1], "to": [0.2, -0.1], "color": [1, 1, 1], "material": "glass", "ior": 1.5},
    {"from": [0.2, -0.1], "to": [0, 0.2], "color": [1, 1, 1], "material": "glass", "ior": 1.5},
    {"from": [0, 0.2], "to": [-0.2, -0.1], "color": [1, 1, 1], "material": "glass", "ior": 1.5},
    {"from": [-0.5, -0.4], "to": [0.5, -0.4], "color": [0.8, 0.8, 0.8]}],
    "lights": [{"at": [0.3, -0.3], "power": [1, 1, 1]}]}


def pixels_of(rgb, width, colour):
    """The (x, y) of every pixel of exactly `colour`."""
    return {(i // 3 % width, i // 3 // width) for i in range(0, len(rgb), 3) if tuple(rgb[i:i + 3]) == colour}


# A spot light pointing down from (-0.25, 0.25) with a cone of 60°, and a beam leaving the aperture from (0.3, 0.3)
# to (0.1, 0.3) straight down, over a floor.
LIGHTS_SCENE = {"segments": [{"from": [-0.5, -0.4], "to": [0.5, -0.4], "color": [0.8, 0.8, 0.8]}],
                "lights": [{"type": "spot", "at": [-0.25, 0.25], "angle": -90, "spread": 60, "power": [2, 2, 2]},
                           {"type": "beam", "from": [0.3, 0.3], "to": [0.1, 0.3], "power": [1, 1, 1]}]}


# A scene with a beam opens on the light estimator, the only one that renders beams, and converges to
# segtrace-render's light picture; the outline draws the spot light's cone edges and the beam's aperture and
# arrows in yellow; a save writes both lights back as they were.
def test_spot_lights_and_beams_render_with_the_light_estimator_and_show_in_the_outline(start_viewer, viewer, tmp_path):
    scene = tmp_path / "lights.json"
    scene.write_text(json.dumps(LIGHTS_SCENE))
    run = start_viewer(scene, "--size", "64x64", "--threads", "2", "--seed", "3", executable=viewer)
    fields = run.wait_passes(4)
    assert fields["scene"] == "lights.json - light"
    passes = run.pause_and_settle()
    shot = run.screenshot_rgb(64, 64)
    expected, _ = render(tmp_path, "--scene", scene, "--size", "64x64", "--seed", 3, "--accumulate", passes,
                         "--estimator", "light")
    assert shot == expected, "the window after %d passes is not segtrace-render's light picture" % passes

    run.press("o")
    time.sleep(0.5)
    yellow = pixels_of(run.screenshot_rgb(64, 64), 64, (255, 255, 0))
    # The beam's aperture along row 12 (y = 0.3) from column 51 to 38, and its middle arrow's shaft down column
    # 44 (x = 0.2) for 14 pixels.
    assert {(x, 12) for x in range(39, 51)} <= yellow, sorted(yellow)
    assert {(44, y) for y in range(13, 26)} <= yellow, sorted(yellow)
    # The spot light's cross about pixel (16, 16), and its cone's edges at 30° either side of straight down,
    # 24 pixels long: yellow on each side of the light's column below the cross, none above it.
    assert {(x, 16) for x in range(13, 20)} <= yellow, sorted(yellow)
    for side in (-1, 1):
        edge = {(x, y) for x, y in yellow if 21 <= y <= 36 and 0 < side * (x - 16) <= 13 and x < 32}
        assert len(edge) >= 12, (side, sorted(yellow))
    assert not {(x, y) for x, y in yellow if y < 12 and x < 32}, sorted(yellow)
    run.press("o")

    saved = run.save()
    assert json.loads((tmp_path / saved["json"]).read_text())["lights"] == LIGHTS_SCENE["lights"]
    saved_files_match_the_renderer(tmp_path, saved, ("--estimator", "light"))


# With --estimator path a glass scene converges to segtrace-render's path picture (not the demo's of the same
# walls), the caption names the estimator, the outline draws glass magenta and the point light as a yellow cross,
# and a drag of one glass segment moves its whole loop, which the renderer still loads.
def test_a_glass_scene_with_the_path_estimator(start_viewer, viewer, tmp_path):
    scene = tmp_path / "lens.json"
    scene.write_text(json.dumps(GLASS_SCENE))
    run = start_viewer(scene, "--size", "64x64", "--threads", "2", "--seed", "5", "--estimator", "path",
                       executable=viewer)
    fields = run.wait_passes(8)
    assert fields["scene"] == "lens.json - path"
    passes = run.pause_and_settle()
    shot = run.screenshot_rgb(64, 64)
    expected, _ = render(tmp_path, "--scene", scene, "--size", "64x64", "--seed", 5, "--accumulate", passes,
                         "--estimator", "path")
    assert shot == expected, "the window after %d passes is not segtrace-render's path picture" % passes
    diffuse = tmp_path / "diffuse.json"
    diffuse.write_text(json.dumps({"segments": [{k: v for k, v in s.items() if k not in ("material", "ior")}
                                                for s in GLASS_SCENE["segments"]]}))
    demo, _ = render(tmp_path, "--scene", diffuse, "--size", "64x64", "--seed", 5, "--accumulate", passes)
    assert shot != demo, "the path picture is the demo estimator's"

    # Outlines: the glass triangle's base along row 38 (y = -0.1), the cross about pixel (51, 51) (0.3, -0.3).
    run.press("o")
    time.sleep(0.5)
    outlined = run.screenshot_rgb(64, 64)
    glass = pixels_of(outlined, 64, (255, 0, 255))
    assert {(x, 38) for x in range(21, 44)} <= glass, sorted(glass)
    yellow = pixels_of(outlined, 64, (255, 255, 0))
    assert {(x, 51) for x in range(48, 55)} | {(51, y) for y in range(48, 55)} <= yellow, sorted(yellow)
    assert (32, 57) in pixels_of(outlined, 64, (0, 255, 255)), "the floor's outline is not cyan"
    run.press("o")

    # Grab the base (0.4 pixels above it) and move it (+8, +4) pixels: the loop moves by (1/8, -1/16) as a whole.
    run.press("space")
    run.drag(1, (32, 38), (40, 42))
    run.wait_passes(4)
    saved = run.save()
    moved = json.loads((tmp_path / saved["json"]).read_text())
    assert moved["lights"] == GLASS_SCENE["lights"]
    for i, (before, after) in enumerate(zip(GLASS_SCENE["segments"], moved["segments"])):
        by = (0.125, -0.0625) if before.get("material") == "glass" else (0, 0)
        for end in ("from", "to"):
            assert floats(after[end]) == [f32(f32(before[end][k]) + by[k]) for k in range(2)], (i, end)
        assert after.get("material") == before.get("material")
    saved_files_match_the_renderer(tmp_path, saved, ("--estimator", "path"))
    status, out, err = run.quit()
    assert (status, out) == (0, EXITED_CLEANLY), err
    notes = [line for line in err.splitlines() if "point light" in line]
    assert notes == ["segtrace-view: %s: the path estimator meets no point light: the scene's point lights add "
                     "nothing" % scene], err


@pytest.mark.parametrize("how", ["full", "closed", "closed_pipe"])
@pytest.mark.parametrize("option, what", [("--help", "the help"), ("--version", "the version")])
def test_an_answer_that_cannot_be_written_exits_1_with_one_line(viewer, how, option, what):
    assert run_with_unwritable_stdout([viewer, option], how) == (
        1, "segtrace-view: cannot write %s: %s\n" % (what, REASONS[how]))


NO_DISPLAY = [
    ("DISPLAY unset", {}, ["DISPLAY", "SDL_VIDEODRIVER"], "DISPLAY is not set"),
    ("no server there", {"DISPLAY": ":999"}, ["SDL_VIDEODRIVER"], "no usable display"),
    ("text-mode driver", {"SDL_VIDEODRIVER": "caca"}, [], "draws into the terminal"),
]


@pytest.mark.parametrize("what,set_env,unset,says", NO_DISPLAY, ids=[case[0] for case in NO_DISPLAY])
def test_without_a_usable_display_it_says_so_and_exits_1(viewer, xserver, what, set_env, unset, says):
    env = dict(xserver.env)
    env.update(set_env)
    for name in unset:
        env.pop(name, None)
    result = subprocess.run([viewer], env=env, capture_output=True, text=True, timeout=30)
    assert result.returncode == 1, (what, result.stderr)
    assert result.stdout == "", "something was drawn into the terminal"
    lines = result.stderr.splitlines()
    assert len(lines) == 1 and says in lines[0], lines


# The saved scene keeps what the scene says about itself, every character of it (quotes, backslashes, a newline
# and tab written escaped, letters beyond ASCII), and the renderer reads it back.
def test_the_saved_scene_keeps_its_name_and_description(start_viewer, viewer, tmp_path):
    about = {"name": "Ca\u00efn's \"room\"", "description": "a back\\slash,\ta tab\nand a second line \u2014 \U0001F4A1"}
    scene = tmp_path / "named.json"
    scene.write_text(json.dumps({**about, "segments": [
        {"from": [-0.3, 0.4], "to": [0.3, 0.4], "color": [2, 2, 2], "emissive": True},
        {"from": [-0.4, -0.2], "to": [0.4, -0.2], "color": [0.5, 0.5, 0.5]}]}))
    run = start_viewer(scene, "--size", "32x32", "--threads", "1", executable=viewer)
    run.wait_passes(1)
    saved = json.loads((tmp_path / run.save()["json"]).read_text(encoding="utf-8"))
    assert {key: saved.get(key) for key in about} == about
    assert run.quit()[0:2] == (0, EXITED_CLEANLY)
    # The built-in scene's own name and description go with it too.
    demo = json.load(open(os.path.join(programs.SCENES, "demo.json")))
    run = start_viewer("--size", "32x32", "--threads", "1", executable=viewer)
    run.wait_passes(1)
    saved = json.loads((tmp_path / run.save()["json"]).read_text())
    assert (saved["name"], saved["description"]) == (demo["name"], demo["description"])
    assert run.quit()[0:2] == (0, EXITED_CLEANLY)


def vm_size_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmSize:"):
                return int(line.split()[1])
    raise RuntimeError("no VmSize")


# A save that runs out of memory (a real limit on the address space, set on the running viewer, too tight for the
# scene's text of 10^5 segments) says so in one line and leaves no file; the session goes on, and once memory is
# there again the next save takes the first number.
@pytest.mark.skipif(programs.SANITIZED, reason="the sanitizers' shadow memory defeats limits on the address space")
def test_a_save_out_of_memory_says_so_and_the_session_goes_on(start_viewer, viewer, tmp_path):
    count = 100000
    segments = [{"from": [-0.45 + 0.9 * i / count, -0.3], "to": [-0.45 + 0.9 * (i + 1) / count, -0.3 + 0.001],
                 "color": [0.5, 0.5, 0.5]} for i in range(count)]
    segments.append({"from": [-0.3, 0.4], "to": [0.3, 0.4], "color": [2, 2, 2], "emissive": True})
    scene = tmp_path / "many.json"
    scene.write_text(json.dumps({"segments": segments}))
    run = start_viewer(scene, "--size", "32x32", "--threads", "1", executable=viewer)
    run.wait_passes(2)
    unlimited = resource.prlimit(run.process.pid, resource.RLIMIT_AS)
    resource.prlimit(run.process.pid, resource.RLIMIT_AS, ((vm_size_kib(run.process.pid) + 4096) * 1024,
                                                            unlimited[1]))
    run.press("s")
    time.sleep(2)
    assert run.process.poll() is None, "the viewer ended: %s" % run.process.stderr.read()
    assert sorted(os.listdir(tmp_path)) == ["many.json"], "a failed save left files"
    resource.prlimit(run.process.pid, resource.RLIMIT_AS, unlimited)
    saved = run.save()
    assert saved["json"] == "segtrace-view-0001.json"
    assert len(json.loads((tmp_path / saved["json"]).read_text())["segments"]) == count + 1
    status, out, err = run.quit()
    assert (status, out) == (0, EXITED_CLEANLY), err
    assert [line for line in err.splitlines() if "XGetInputFocus" not in line] == [
        "segtrace-view: cannot save: not enough memory"]


# A scene with shapes is saved with its shapes as the file gave them, its own segments apart; once the pointer has
# moved an edge of a shape, a save is refused in one line (the shapes would be lost), leaving no file.
def test_shapes_are_saved_whole_and_moved_whole_by_a_drag(start_viewer, viewer, tmp_path):
    shapes = [{"type": "polygon", "points": [[-0.1, -0.2], [0.1, -0.2], [0.1, 0.0], [-0.1, 0.0]],
               "color": [0.5, 0.5, 0.5]},
              {"type": "circle", "center": [0.3, 0.2], "radius": 0.1, "color": [1, 1, 1], "material": "glass",
               "ior": 1.5}]
    segments = [{"from": [-0.3, 0.4], "to": [0.3, 0.4], "color": [2, 2, 2], "emissive": True}]
    scene = tmp_path / "shapes.json"
    scene.write_text(json.dumps({"segments": segments, "shapes": shapes}))
    run = start_viewer(scene, "--size", "64x64", "--threads", "1", "--estimator", "path", executable=viewer)
    run.wait_passes(1)
    saved = json.loads((tmp_path / run.save()["json"]).read_text())
    assert saved["segments"] == segments and saved["shapes"] == shapes
    # The polygon's lower edge, y = -0.2, is at row (0.5 + 0.2) * 64 = 44.8: a drag there six pixels down moves
    # the polygon whole, every point by -6/64, saved as a polygon still; the circle stays; the light still drags.
    run.drag(1, (32, 45), (32, 51))
    run.drag(1, (32, 6), (32, 8))   # the light at y = 0.4, row 6.4: two pixels down
    again = json.loads((tmp_path / run.save()["json"]).read_text())
    moved = [[f32(x), f32(f32(y) - 6 / 64)] for x, y in shapes[0]["points"]]
    assert [[f32(v) for v in p] for p in again["shapes"][0]["points"]] == moved, again["shapes"]
    assert again["shapes"][0]["type"] == "polygon" and again["shapes"][1] == shapes[1]
    assert f32(again["segments"][0]["from"][1]) == f32(f32(0.4) - 2 / 64) and len(again["segments"]) == 1
    status, out, err = run.quit()
    assert (status, out) == (0, EXITED_CLEANLY), err
