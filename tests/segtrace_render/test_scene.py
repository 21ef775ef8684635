"""--scene FILE.json, --threads and the convergence CSV: scenes of one's own, the same bytes on any thread count;
the shipped scenes, and the aberration scene's foci where the lens formula puts them."""
import hashlib
import json
import math
import os
import pathlib
import resource
import struct
import subprocess
import time

import pytest

from harness import programs
from support.statistical_bounds import Budget

from render_tool import SCENES, chunks_but_scene, executable, pfm_floats, png_size, refused, render, run

DEMO = SCENES / "demo.json"


def write_scene(path, segments):
    path.write_text(json.dumps({"segments": segments}))
    return path


@pytest.mark.parametrize("args", [["--frames", "1"], ["--frames", "21"], ["--accumulate", "3"],
                                  ["--accumulate", "5", "--threads", "3"]],
                         ids=["frame1", "frames21", "accumulate3", "accumulate5"])
def test_demo_json_writes_the_same_bytes_as_the_built_in_scene(tmp_path, args):
    """The same PFM bytes and the same PNG chunks, pixels included; only the PNG's text naming the scene differs."""
    built_in_png, built_in_pfm = render(tmp_path, args, name="built-in")
    file_png, file_pfm = render(tmp_path, [*args, "--scene", DEMO], name="file")
    assert file_pfm.read_bytes() == built_in_pfm.read_bytes()
    assert chunks_but_scene(file_png) == chunks_but_scene(built_in_png)


def only_diffuse(path):
    """Whether the window's estimator can render the scene: no mirror, no glass, no point light."""
    document = json.loads(path.read_text())
    return (not document.get("lights") and
            all(segment.get("material", "diffuse") == "diffuse" for segment in document["segments"]))


@pytest.mark.parametrize("name", sorted(p.name for p in SCENES.glob("*.json")))
def test_every_shipped_scene_loads_and_shows_light(tmp_path, name):
    """Under the path estimator (the light estimator where the scene has lights, which paths from the pixels
    cannot reach in beams), and under the window's wherever it can render the scene (it refuses the others in one
    line)."""
    path = SCENES / name
    estimator = "light" if json.loads(path.read_text()).get("lights") else "path"
    floats = pfm_floats(render(tmp_path, ["--scene", path, "--accumulate", "4", "--estimator", estimator],
                               name=estimator)[1])
    assert max(floats) > 0.5
    if only_diffuse(path):
        assert max(pfm_floats(render(tmp_path, ["--scene", path], name="demo")[1])) > 0.5
    else:
        result = run(["--scene", path, "--out", tmp_path / "demo.png"])
        assert result.returncode == 2 and "which the demo estimator cannot render" in result.stderr


def test_segments_are_prepared_in_file_order_so_the_later_wins_a_tie(tmp_path):
    """A black segment lying exactly on a light hides it when it comes later in the file, and is hidden by it when
    it comes first: every ray meets both at the same distance."""
    light = {"from": [-0.3, 0.1], "to": [0.3, 0.1], "color": [4, 4, 4], "emissive": True}
    black = {"from": [-0.3, 0.1], "to": [0.3, 0.1], "color": [0, 0, 0]}
    hidden = pfm_floats(render(tmp_path, ["--scene", write_scene(tmp_path / "a.json", [light, black])],
                               name="hidden")[1])
    shown = pfm_floats(render(tmp_path, ["--scene", write_scene(tmp_path / "b.json", [black, light])],
                              name="shown")[1])
    assert max(hidden) == 0.0
    assert max(shown) > 1.0


def subtended_angle(x0, y0, x1, y1, px, py):
    ax, ay, bx, by = x0 - px, y0 - py, x1 - px, y1 - py
    return abs(math.atan2(ax * by - ay * bx, ax * bx + ay * by))


# The file's budget is shared half and half between the lone light and the prism.  The lone light's two cases each
# check the mean of their normalised differences (a normal variable).
LONE_LIGHT_BUDGET = Budget(2 * 2)


@pytest.mark.parametrize("estimator", [[], ["--estimator", "path"]], ids=["demo", "path"])
def test_a_lone_light_averages_to_radiance_times_subtended_angle_over_two_pi(tmp_path, estimator):
    """Either estimator: a point sees a lone light along a fraction p = angle / 2 pi of its directions, and nothing else lights it,
    so each of the K x 8 samples is the light's colour with probability p.  Over 64 x 64 pixels the normalised
    differences from the analytic mean must have mean about 0 and variance about 1 (each channel: the colour is
    (4, 2, 1)); a wrong position, a missing sample, a pass counted twice or a biased direction moves them."""
    width = height = 64
    passes = 48
    colour = (4.0, 2.0, 1.0)
    x0, y0, x1, y1 = -0.2, 0.1, 0.25, 0.13
    scene = write_scene(tmp_path / "light.json",
                        [{"from": [x0, y0], "to": [x1, y1], "color": list(colour), "emissive": True}])
    png, pfm = tmp_path / "l.png", tmp_path / "l.pfm"
    result = run(["--scene", scene, "--size", "%dx%d" % (width, height), "--accumulate", passes,
                  "--out", png, "--float", pfm] + estimator)
    assert result.returncode == 0, result.stderr
    floats = pfm_floats(pfm, width, height)
    samples = passes * 8
    z_sum, z_squares, count = 0.0, 0.0, 0
    for r in range(height):
        for c in range(width):
            p = subtended_angle(x0, y0, x1, y1, c / width - 0.5, 1 - r / height - 0.5) / (2 * math.pi)
            for channel in range(3):
                value = floats[(r * width + c) * 3 + channel]
                mean = colour[channel] * p
                sd = colour[channel] * math.sqrt(p * (1 - p) / samples)
                if sd < 1e-6:
                    continue
                z = (value - mean) / sd
                z_sum += z
                z_squares += z * z
                count += 1
    assert count > 3 * width * height * 0.95
    assert abs(z_sum / math.sqrt(count)) < LONE_LIGHT_BUDGET.z()
    assert 0.9 < z_squares / count < 1.1


@pytest.mark.parametrize("scene", [DEMO, SCENES / "two_lights.json"], ids=["demo", "two_lights"])
def test_the_same_bytes_for_1_2_and_7_threads(tmp_path, scene):
    outputs = [render(tmp_path, ["--scene", scene, "--accumulate", "9", "--threads", n, "--size", "96x64"],
                      name="t%d" % n) for n in (1, 2, 7)]
    first = [p.read_bytes() for p in outputs[0]]
    for other in outputs[1:]:
        assert [p.read_bytes() for p in other] == first


GLASS_AND_MIRROR = [
    {"from": [-0.1, 0.45], "to": [0.1, 0.45], "color": [6, 6, 6], "emissive": True},
    {"from": [-0.5, -0.4], "to": [0.5, -0.4], "color": [0.7, 0.7, 0.7]},
    {"from": [-0.2, -0.1], "to": [0.2, -0.1], "color": [1, 1, 1], "material": "glass", "ior": 1.6},
    {"from": [0.2, -0.1], "to": [0, 0.2], "color": [1, 1, 1], "material": "glass", "ior": 1.6},
    {"from": [0, 0.2], "to": [-0.2, -0.1], "color": [1, 1, 1], "material": "glass", "ior": 1.6},
    {"from": [0.3, -0.3], "to": [0.45, 0.1], "color": [0.95, 0.95, 0.95], "material": "mirror"},
]


@pytest.mark.parametrize("estimator, segments, lights", [
    ("path", GLASS_AND_MIRROR, []),
    ("nee", GLASS_AND_MIRROR, []),
    ("nee", GLASS_AND_MIRROR[:2], [{"at": [-0.3, 0.2], "power": [2, 1, 1]}]),
    ("light", GLASS_AND_MIRROR, [{"at": [-0.3, 0.2], "power": [2, 1, 1]}]),
], ids=["path", "nee", "nee_point_light", "light"])
def test_the_physically_based_estimators_write_the_same_bytes_for_1_and_5_threads_and_another_seed_another_picture(
        tmp_path, estimator, segments, lights):
    scene = tmp_path / "scene.json"
    scene.write_text(json.dumps({"segments": segments, "lights": lights}))
    pictures = {}
    for seed in ("0", "7"):
        outputs = [render(tmp_path, ["--scene", scene, "--estimator", estimator, "--bounces", "12", "--accumulate",
                                     "5", "--threads", n, "--size", "48x40", "--seed", seed],
                          name="p%s_%d" % (seed, n))
                   for n in (1, 5)]
        assert [p.read_bytes() for p in outputs[0]] == [p.read_bytes() for p in outputs[1]]
        pictures[seed] = outputs[0][1].read_bytes()
    assert pictures["7"] != pictures["0"]   # the float pictures: the PNG's text names the seed anyway


def test_the_light_estimator_sees_point_lights_through_glass_and_rough_mirrors_and_says_nothing(tmp_path):
    """A point light under a glass triangle, beside a rough mirror: the light estimator sees all of it (its
    picture is lit) and, leaving nothing out, says nothing."""
    scene = GLASS_AND_MIRROR[1:5] + [dict(GLASS_AND_MIRROR[5], roughness=0.3)]
    path = tmp_path / "lens.json"
    path.write_text(json.dumps({"segments": scene, "lights": [{"at": [0, 0.05], "power": [3, 3, 3]}]}))
    result = run(["--scene", path, "--estimator", "light", "--accumulate", "2", "--size", "16x16", "--out",
                  tmp_path / "l.png", "--float", tmp_path / "l.pfm"])
    assert result.returncode == 0, result.stderr
    assert result.stderr == ""
    assert max(pfm_floats(tmp_path / "l.pfm", 16, 16)) > 0


def test_the_path_estimator_says_once_what_it_leaves_out(tmp_path):
    scene = GLASS_AND_MIRROR[:5] + [dict(GLASS_AND_MIRROR[5], roughness=0.3), dict(GLASS_AND_MIRROR[5], roughness=0.5)]
    path = tmp_path / "rough.json"
    path.write_text(json.dumps({"segments": scene, "lights": [{"at": [0, 0], "power": [1, 1, 1]}]}))
    result = run(["--scene", path, "--estimator", "path", "--accumulate", "1", "--size", "8x8", "--out",
                  tmp_path / "r.png"])
    assert result.returncode == 0, result.stderr
    # Rough mirrors and glass are modelled: only the point light is left out.
    assert result.stderr.splitlines() == [
        "segtrace-render: %s: the path estimator meets no point light: the scene's point lights add nothing" % path]


NEE_LEAVES_OUT = ("the nee estimator reaches point lights by shadow rays only: their light through glass, or by way "
                  "of smooth mirrors and glass, adds nothing (segment %d is the first)")


@pytest.mark.parametrize("segments, lights, lines", [
    # Glass (segments 3 to 5) and a smooth mirror with a point light: the first of them is named.
    (GLASS_AND_MIRROR, [{"at": [0, 0], "power": [1, 1, 1]}], [NEE_LEAVES_OUT % 3]),
    (GLASS_AND_MIRROR[:2] + GLASS_AND_MIRROR[5:], [{"at": [0, 0], "power": [1, 1, 1]}], [NEE_LEAVES_OUT % 3]),
    # Without point lights nothing is left out: segments seen through glass are found by the path's own samples.
    (GLASS_AND_MIRROR, [], []),
    # Point lights in a scene of diffuse segments: nothing.
    (GLASS_AND_MIRROR[:2], [{"at": [0, 0], "power": [1, 1, 1]}], []),
], ids=["glass_and_mirror", "mirror", "no_point_light", "diffuse_only"])
def test_the_nee_estimator_says_once_what_it_leaves_out(tmp_path, segments, lights, lines):
    path = tmp_path / "scene.json"
    path.write_text(json.dumps({"segments": segments, "lights": lights}))
    result = run(["--scene", path, "--estimator", "nee", "--accumulate", "1", "--size", "8x8", "--out",
                  tmp_path / "r.png"])
    assert result.returncode == 0, result.stderr
    assert result.stderr.splitlines() == ["segtrace-render: %s: %s" % (path, line) for line in lines]


SPOT = {"type": "spot", "at": [-0.3, 0.3], "angle": -45, "spread": 60, "power": [2, 1, 1]}
BEAM = {"type": "beam", "from": [0.1, 0.45], "to": [-0.1, 0.45], "power": [1, 1, 2]}
BEAMS_LEFT_OUT = ("the %s estimator meets no beam (a delta in direction): the scene's beams add nothing "
                  "(--estimator light renders them)")


@pytest.mark.parametrize("estimator, segments, lights, lines", [
    ("path", GLASS_AND_MIRROR[:2], [SPOT, BEAM],
     ["the path estimator meets no spot light: the scene's spot lights add nothing", BEAMS_LEFT_OUT % "path"]),
    ("path", GLASS_AND_MIRROR[:2], [BEAM, {"at": [0, 0], "power": [1, 1, 1]}, SPOT],
     ["the path estimator meets no point or spot light: the scene's point and spot lights add nothing",
      BEAMS_LEFT_OUT % "path"]),
    ("nee", GLASS_AND_MIRROR[:2], [SPOT], []),
    ("nee", GLASS_AND_MIRROR, [SPOT, BEAM],
     ["the nee estimator reaches spot lights by shadow rays only: their light through glass, or by way of smooth "
      "mirrors and glass, adds nothing (segment 3 is the first)", BEAMS_LEFT_OUT % "nee"]),
    ("light", GLASS_AND_MIRROR, [SPOT, BEAM], []),
], ids=["path", "path_point_and_spot", "nee_diffuse", "nee_glass", "light"])
def test_each_estimator_says_once_what_it_leaves_out_of_spot_lights_and_beams(tmp_path, estimator, segments, lights,
                                                                             lines):
    """And renders the rest: the picture is lit (the scene's light segment, the spot light where it is met)."""
    path = tmp_path / "scene.json"
    path.write_text(json.dumps({"segments": segments, "lights": lights}))
    result = run(["--scene", path, "--estimator", estimator, "--accumulate", "2", "--size", "16x16", "--out",
                  tmp_path / "r.png", "--float", tmp_path / "r.pfm"])
    assert result.returncode == 0, result.stderr
    assert result.stderr.splitlines() == ["segtrace-render: %s: %s" % (path, line) for line in lines]
    assert max(pfm_floats(tmp_path / "r.pfm", 16, 16)) > 0


def convergence_rows(csv):
    """The rows of a convergence CSV as (passes, rms, seconds), after checking its header."""
    lines = csv.read_text().splitlines()
    assert lines[0] == "passes,rms,seconds"
    return [(int(a), float(b), float(c)) for a, b, c in (line.split(",") for line in lines[1:])]


def test_convergence_rows_follow_the_running_mean(tmp_path):
    """Rows after passes 1, 2, 4 and the last; the last row is the RMS difference between the written picture
    and the reference, and the error falls as passes are added."""
    reference = render(tmp_path, ["--accumulate", "64", "--size", "64x64"], name="reference")[1]
    csv = tmp_path / "c.csv"
    png, pfm = render(tmp_path, ["--accumulate", "6", "--size", "64x64", "--reference", reference,
                                 "--convergence", csv], name="k6")
    rows = convergence_rows(csv)
    assert [k for k, _, _ in rows] == [1, 2, 4, 6]
    mean, ref = pfm_floats(pfm, 64, 64), pfm_floats(reference, 64, 64)
    rms = math.sqrt(sum((a - b) ** 2 for a, b in zip(mean, ref)) / len(mean))
    assert math.isclose(rows[-1][1], rms, rel_tol=1e-7)
    assert rows[0][1] > rows[1][1] > rows[2][1] > rows[3][1] > 0
    # A power of two as the last pass is not listed twice.
    render(tmp_path, ["--accumulate", "8", "--size", "64x64", "--reference", reference, "--convergence", csv],
           name="k8")
    assert [line.split(",")[0] for line in csv.read_text().splitlines()[1:]] == ["1", "2", "4", "8"]


def test_convergence_seconds_are_the_renderings_elapsed_time_and_the_rest_is_exact(tmp_path):
    """The seconds grow with the passes, from above zero to no more than the whole run's wall-clock time;
    the other columns are the same bytes on 1 and 3 threads."""
    reference = render(tmp_path, ["--accumulate", "4", "--size", "64x64", "--seed", "1"], name="reference")[1]
    runs = []
    for threads in ("1", "3"):
        csv = tmp_path / ("c%s.csv" % threads)
        started = time.monotonic()
        render(tmp_path, ["--accumulate", "16", "--size", "64x64", "--threads", threads,
                          "--reference", reference, "--convergence", csv], name="t" + threads)
        wall = time.monotonic() - started
        rows = convergence_rows(csv)
        seconds = [s for _, _, s in rows]
        assert 0 < seconds[0] and seconds == sorted(seconds) and seconds[-1] <= wall, (seconds, wall)
        runs.append([line.rsplit(",", 1)[0] for line in csv.read_text().splitlines()])
    assert runs[0] == runs[1] and len(runs[0]) == 6
    # The plot script reads the renderer's own rows.
    result = plot(tmp_path / "c1.csv", tmp_path / "c3.csv", tmp_path / "plot.png")
    assert (result.returncode, result.stderr) == (0, "")


# ---- refused input: the scene file ----

BAD_SCENES = [
    ("not_json.json", b"{segments: []}", ":1:2: not JSON"),
    ("trailing.json", b'{"segments": []}\n]', ":2:1: unexpected text after the end of the scene"),
    ("zero.json", b'{"segments": [{"from": [0, 0], "to": [0, 0], "color": [1, 1, 1]}]}',
     ":1:15: segment 1 has zero length"),
    ("unknown.json", b'{"segments": [{"from": [0, 0], "to": [1, 0], "colour": [1, 1, 1]}]}',
     ':1:46: segment 1: unknown key "colour"'),
    ("nan.json", b'{"segments": [{"from": [0, NaN]}]}', ":1:28: NaN and infinities are not numbers"),
    ("newline_key.json", b'{"segments": [{"a\\nb": 1}]}', ':1:16: segment 1: unknown key "a\\nb"'),
    ("open_glass.json", b'{"segments": [{"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "material": "glass"}]}',
     ':1:32: segment 1: this glass segment\'s "to" is an open end'),
    # Parts of a scene the window's estimator does not know: the first one is named.
    ("mirror.json", b'{"segments": [{"from": [0, 0], "to": [1, 0], "color": [1, 1, 1]},'
                    b' {"from": [0, 1], "to": [1, 1], "color": [1, 1, 1], "material": "mirror"}],'
                    b' "lights": [{"at": [0, 0], "power": [1, 1, 1]}]}',
     ": segment 2 is a mirror, which the demo estimator cannot render"),
    ("glass.json", b'{"segments": [{"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "material": "glass"},'
                   b' {"from": [1, 0], "to": [0, 1], "color": [1, 1, 1], "material": "glass"},'
                   b' {"from": [0, 1], "to": [0, 0], "color": [1, 1, 1], "material": "glass"}]}',
     ": segment 1 is glass, which the demo estimator cannot render"),
    ("glass_circle.json", b'{"segments": [{"from": [0, 0], "to": [1, 0], "color": [1, 1, 1]}], "shapes":'
                          b' [{"type": "circle", "center": [0, 2], "radius": 0.5, "color": [1, 1, 1]},'
                          b' {"type": "circle", "center": [0, 4], "radius": 0.5, "color": [1, 1, 1],'
                          b' "material": "glass"}]}',
     ": curve 2 of the shapes is glass, which the demo estimator cannot render (--estimator path, nee or light can)"),
    ("mirror_arc.json", b'{"segments": [], "shapes": [{"type": "arc", "center": [0, 0], "radius": 1, "start": 200,'
                        b' "end": 340, "color": [1, 1, 1], "material": "mirror"}]}',
     ": curve 1 of the shapes is a mirror, which the demo estimator cannot render"),
    ("point_light.json", b'{"segments": [], "lights": [{"at": [0, 0], "power": [1, 1, 1]}]}',
     ": light 1 is a point light, which the demo estimator cannot render"),
    ("spot_light.json", b'{"segments": [], "lights": [{"type": "spot", "at": [0, 0], "angle": 0, "spread": 10,'
                        b' "power": [1, 1, 1]}]}',
     ": light 1 is a spot light, which the demo estimator cannot render (--estimator nee or light can)"),
    ("beam.json", b'{"segments": [], "lights": [{"at": [0, 0], "power": [1, 1, 1]},'
                  b' {"type": "beam", "from": [0, 0], "to": [1, 0], "power": [1, 1, 1]}]}',
     ": light 1 is a point light, which the demo estimator cannot render"),
    ("beam_alone.json", b'{"segments": [], "lights": [{"type": "beam", "from": [0, 0], "to": [1, 0],'
                        b' "power": [1, 1, 1]}]}',
     ": light 1 is a beam, which the demo estimator cannot render (--estimator light can)"),
    ("spread_zero.json", b'{"segments": [], "lights": [{"type": "spot", "at": [0, 0], "angle": 0, "spread": 0}]}',
     ':1:82: light 1: "spread": "0" is not above 0 and at most 360 (degrees)'),
    # Dispersive glass and emitters with spectra: the laws, the catalogue and the spectra the loader refuses.
    ("cauchy_below_one.json", b'{"segments": [{"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "material": "glass",'
                              b' "ior": {"cauchy": [0.9, 0.001]}}]}',
     ':1:105: segment 1: "ior" gives an index below 1 inside 360-830 nm'),
    ("sellmeier_below_one.json", b'{"segments": [{"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "material":'
                                 b' "glass", "ior": {"sellmeier": {"b": [-0.5, 0, 0], "c": [0, 0, 0]}}}]}',
     ':1:133: segment 1: "ior" gives an index below 1 inside 360-830 nm'),
    ("sellmeier_pole.json", b'{"segments": [{"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "material": "glass",'
                            b' "ior": {"sellmeier": {"b": [1, 0, 0], "c": [0.25, 0, 0]}}}]}',
     ':1:130: segment 1: "ior" has a pole inside 360-830 nm'),
    ("unknown_glass.json", b'{"segments": [], "shapes": [{"type": "circle", "center": [0, 0], "radius": 0.1,'
                           b' "color": [1, 1, 1], "material": "glass", "ior": "BK8"}]}',
     ':1:129: shape 1: "ior": unknown glass "BK8"'),
    ("zero_kelvin.json", b'{"segments": [{"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "emissive": true,'
                         b' "spectrum": {"blackbody": 0}}]}',
     ':1:110: segment 1: "spectrum": a temperature of "0" K is not above 0'),
    ("too_cold.json", b'{"segments": [{"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "emissive": true,'
                      b' "spectrum": {"blackbody": 1e-50}}]}',
     ':1:110: segment 1: "spectrum": a temperature of "1e-50" K is below 30 K'),
    ("overflowing_kelvin.json", b'{"segments": [{"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "emissive": true,'
                             b' "spectrum": {"blackbody": 1e400}}]}',
     ':1:110: number "1e400" is beyond ±1000000'),
    ("line_beyond.json", b'{"segments": [], "lights": [{"type": "beam", "from": [0, 0], "to": [1, 0], "power":'
                         b' [1, 1, 1], "spectrum": {"line": 831}}]}',
     ':1:117: light 1: "spectrum": "831" nm is outside 360-830 nm'),
    ("spectrum_on_a_wall.json", b'{"segments": [{"from": [0, 0], "to": [1, 0], "color": [1, 1, 1],'
                                b' "spectrum": {"line": 589}}]}',
     ':1:66: segment 1: a "spectrum" is for an emissive segment or a light'),
    ("tinted_power.json", b'{"segments": [], "lights": [{"at": [0, 0], "power": [1, 1, 0.5], "spectrum": {"line":'
                          b' 589}}]}',
     ':1:44: light 1: "power" must be grey [k, k, k] beside a "spectrum"'),
    ("nul.json", b'{"segments": []}\x00{"segments": 5}', ":1:17: a NUL byte (a scene file is text)"),
    # Refused whatever the float mode, which the renderer sets to flush subnormals before reading the scene.
    ("subnormal_colour.json", b'{"segments": [{"from": [0, 0], "to": [1, 0], "color": [1, -1e-45, 1]}]}',
     ':1:59: segment 1: "color": "-1e-45" is negative'),
    ("bom_and_cr.json", b'\xef\xbb\xbf{\r"segments": [],\r\n"x": 1}', ':3:1: unknown key "x"'),
]


@pytest.mark.parametrize("name, text, named", BAD_SCENES, ids=[c[0] for c in BAD_SCENES])
def test_bad_scene_files_are_refused_naming_file_line_and_column(tmp_path, name, text, named):
    (tmp_path / name).write_bytes(text)
    result = run(["--scene", name, "--out", "x.png", "--float", "x.pfm"], cwd=tmp_path)
    refused(result, tmp_path, "segtrace-render: " + name + named, keep=[name])


def test_scene_paths_that_are_not_files_are_refused(tmp_path):
    (tmp_path / "folder.json").mkdir()
    os.mkfifo(tmp_path / "pipe.json")   # nobody writes: opening it to read would wait for ever
    keep = ["folder.json", "pipe.json"]
    for path, named in [("folder.json", "folder.json: is a folder"),
                        ("pipe.json", "pipe.json: is not a regular file"),
                        ("/dev/zero", "/dev/zero: is not a regular file"),
                        ("missing.json", "missing.json: No such file or directory")]:
        refused(run(["--scene", path], cwd=tmp_path), tmp_path, named, keep=keep)


def test_scene_files_over_256_mib_are_refused(tmp_path):
    big = tmp_path / "big.json"
    with open(big, "wb") as f:
        f.write(b'{"segments": []}')
        f.truncate(256 * 1024 * 1024 + 1)   # sparse: the size alone refuses it
    refused(run(["--scene", "big.json"], cwd=tmp_path), tmp_path, "big.json: is larger than 256 MiB", keep=["big.json"])


@pytest.mark.parametrize("out, floats", [("A.PNG", "B.PFM"), ("a.Png", "b.pFm"), (".png", ".pfm")])
def test_endings_in_any_case_are_accepted(tmp_path, out, floats):
    result = run(["--out", out, "--float", floats], cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted([out, floats])


def test_an_output_folder_named_like_a_picture_is_refused(tmp_path):
    (tmp_path / "folder.png").mkdir()
    refused(run(["--out", "folder.png"], cwd=tmp_path), tmp_path, "Is a directory", keep=["folder.png"])


@pytest.mark.parametrize("content, named", [
    (b"P6\n64 64\n255\n", "is not a colour PFM file"),
    (b"PF\n32 32\n-1.0\n" + bytes(32 * 32 * 12), "is 32x32, not the 64x64 rendered"),
    (b"PF\n64 64\n1.0\n" + bytes(64 * 64 * 12), "is big-endian (its scale is positive)"),
    (b"PF\n64 64\n-0.5\n" + bytes(64 * 64 * 12), "has scale -0.5; only unscaled PFMs (scale -1) are read"),
    (b"PF\n64 64\nx\n" + bytes(64 * 64 * 12), "has no valid scale ('x')"),
    (b"Pf\n64 64\n-1.0\n" + bytes(64 * 64 * 4), "is a greyscale PFM, not a colour one"),
    (b"PF\n64 64\n-1.0\n" + bytes(64 * 64 * 12 - 1), "ends early"),
    (b"PF\n64 64\n-1.0\n" + bytes(64 * 64 * 12 + 1), "has data after the last row"),
    (b"PF\n64 64\n-1.0\n" + struct.pack("<f", float("nan")) + bytes(64 * 64 * 12 - 4), "holds a value that is not finite"),
], ids=["ppm", "other_size", "big_endian", "scaled", "no_scale", "grey", "short", "long", "nan"])
def test_bad_references_are_refused(tmp_path, content, named):
    (tmp_path / "r.pfm").write_bytes(content)
    result = run(["--accumulate", "2", "--size", "64x64", "--reference", "r.pfm", "--convergence", "c.csv"],
                 cwd=tmp_path)
    refused(result, tmp_path, "--reference: 'r.pfm': " + named, keep=["r.pfm"])


@pytest.mark.parametrize("header", [b"PF\n64 64\n-1\n", b"PF 64 64 -1.0 ", b"PF\n64 64\n-1e0\n"],
                         ids=["integer_scale", "spaces", "exponent"])
def test_a_reference_written_another_way_reads_as_the_same_picture(tmp_path, header):
    """A header of other whitespace, or the scale -1 written otherwise, holds the same floats: the same rows."""
    ours = run(["--accumulate", "2", "--size", "64x64", "--float", "ref.pfm", "--out", "ref.png"], cwd=tmp_path)
    assert ours.returncode == 0, ours.stderr
    data = (tmp_path / "ref.pfm").read_bytes()
    (tmp_path / "r.pfm").write_bytes(header + data[len(b"PF\n64 64\n-1.0\n"):])
    rows = []
    for name in ("ref.pfm", "r.pfm"):
        result = run(["--accumulate", "2", "--size", "64x64", "--reference", name, "--convergence", name + ".csv",
                      "--out", "a.png"], cwd=tmp_path)
        assert result.returncode == 0, result.stderr
        rows.append([line.split(",")[:2] for line in (tmp_path / (name + ".csv")).read_text().splitlines()])
    assert rows[0] == rows[1] and rows[0][-1] == ["2", "0"], rows


PLOT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "convergence_plot.py"


def plot(*args):
    return subprocess.run(["/usr/bin/python3", PLOT, *map(str, args)], capture_output=True, text=True)


def test_convergence_plot_draws_several_files_against_passes_and_seconds(tmp_path):
    """Two labelled files, and one named after itself: a figure of two panels side by side."""
    fast, slow = tmp_path / "fast.csv", tmp_path / "slow.csv"
    fast.write_text("passes,rms,seconds\n1,0.2,0.01\n2,0.14,0.02\n4,0.1,0.04\n6,0.08,0.06\n")
    slow.write_text("passes,rms,seconds\n1,0.1,0.5\n2,0.07,1.0\n3,0.058,1.5\n")
    picture = tmp_path / "plot.png"
    result = plot(fast, slow, picture, "--label", "path", "--label", "nee", "--title", "Two estimators")
    assert (result.returncode, result.stderr) == (0, "")
    assert png_size(picture).startswith("1000 420 ")
    result = plot(fast, tmp_path / "one.png")
    assert (result.returncode, result.stderr) == (0, "") and png_size(tmp_path / "one.png").startswith("1000 420 ")


@pytest.mark.parametrize("text, named", [
    ("passes,rms\n1,0.2\n", "first line must be 'passes,rms,seconds'"),
    ("rms,passes,seconds\n1,0.2,1\n", "first line"),
    ("passes,rms,seconds\n1,x,1\n", "c.csv:2: expected passes,rms,seconds"),
    ("passes,rms,seconds\n1,0.2\n", "c.csv:2: expected"),
    ("passes,rms,seconds\n1,0.2,1,4\n", "c.csv:2: expected"),
    ("passes,rms,seconds\n", "c.csv: no rows"),
    ("passes,rms,seconds\n0,0.1,1\n", "c.csv:2: passes must be at least 1"),
    ("passes,rms,seconds\n1,0.1,0\n", "seconds positive"),
    ("passes,rms,seconds\n1,nan,1\n", "rms and seconds positive"),
    ("passes,rms,seconds\n1,0.1,1\n2,0.1,0.5\n", "c.csv:3: passes and seconds must grow"),
    ("passes,rms,seconds\n2,0.1,1\n2,0.1,2\n", "c.csv:3: passes and seconds must grow"),
], ids=["two_columns", "header", "not_a_number", "short_row", "long_row", "no_rows", "zero_passes",
        "zero_seconds", "nan", "time_backwards", "passes_repeated"])
def test_convergence_plot_refuses_a_malformed_file_in_one_line_and_draws_nothing(tmp_path, text, named):
    good, rows = tmp_path / "good.csv", tmp_path / "c.csv"
    good.write_text("passes,rms,seconds\n1,0.2,0.01\n")
    rows.write_text(text)
    result = plot(good, rows, tmp_path / "bad.png")
    assert result.returncode == 2 and named in result.stderr and result.stderr.count("\n") == 1, result.stderr
    assert not (tmp_path / "bad.png").exists()


def test_convergence_plot_refuses_labels_that_do_not_match_the_files(tmp_path):
    rows = tmp_path / "c.csv"
    rows.write_text("passes,rms,seconds\n1,0.2,0.01\n")
    for args, named in [((rows, rows, tmp_path / "bad.png", "--label", "one"), "1 labels for 2 files"),
                        ((tmp_path / "bad.png",), "at least one CSV file"),
                        ((tmp_path / "missing.csv", tmp_path / "bad.png"), "No such file")]:
        result = plot(*args)
        assert result.returncode == 2 and named in result.stderr and result.stderr.count("\n") == 1, result.stderr
        assert not (tmp_path / "bad.png").exists()


# ---- scenes at the loader's limits ----

MAX_SCENE_BYTES = 256 * 1024 * 1024
MAX_SCENE_SEGMENTS = 1_000_000


def write_largest_scene(path):
    """A million distinct short segments on a 1000 × 1000 grid, padded with spaces to exactly 256 MiB."""
    coords = ["%.15f" % (-0.5 + (k + 0.5) / 1000) for k in range(1000)]
    ends = ["%.15f" % (-0.5 + (k + 0.9) / 1000) for k in range(1000)]
    rows = []
    for j in range(1000):
        y, y1 = coords[j], ends[j]
        rows.append(",\n".join('{"from": [%s, %s], "to": [%s, %s], "color": [0.5, 0.5, 0.5], "emissive": %s}'
                               % (coords[i], y, ends[i], y1, "true" if i == j else "false") for i in range(1000)))
    text = '{"segments": [\n' + ",\n".join(rows) + "]}"
    assert len(text) <= MAX_SCENE_BYTES
    path.write_text(text[:-2] + " " * (MAX_SCENE_BYTES - len(text)) + "]}")
    return path


def limited_run(args, cwd, address_space):
    """segtrace-render with its address space limited to `address_space` bytes."""
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))
    return subprocess.run([executable(), *map(str, args)], cwd=cwd, capture_output=True, text=True, timeout=300,
                          preexec_fn=limit)


@pytest.mark.skipif(programs.SANITIZED, reason="a sanitized build's shadow memory exceeds any such address-space limit")
def test_a_scene_at_both_limits_renders_in_bounded_memory_and_less_memory_is_announced(tmp_path):
    scene = write_largest_scene(tmp_path / "largest.json")
    assert scene.stat().st_size == MAX_SCENE_BYTES
    args = ["--scene", scene.name, "--size", "16x16", "--accumulate", "1", "--threads", "1", "--out", "out.png"]
    # The 256 MiB of text, the segments and the hierarchy fit in 768 MiB of address space.
    result = limited_run(args, tmp_path, 768 * 1024 * 1024)
    assert result.returncode == 0, result.stderr
    assert result.stderr == ""
    assert png_size(tmp_path / "out.png").split()[:2] == ["16", "16"]
    (tmp_path / "out.png").unlink()
    # In 320 MiB the file is read but its segments do not fit: one line, status 1, and no file.
    result = limited_run(args, tmp_path, 320 * 1024 * 1024)
    assert result.returncode == 1, result.stderr
    lines = result.stderr.splitlines()
    assert len(lines) == 1 and lines[0].startswith("segtrace-render: ") and "memory" in lines[0], result.stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == ["largest.json"]


def refract(d, normal, eta):
    """Snell's law for the unit direction d through a face whose unit normal points against it, eta = n_from / n_to."""
    cos_i = -(d[0] * normal[0] + d[1] * normal[1])
    root = math.sqrt(1 - eta * eta * (1 - cos_i * cos_i))
    return tuple(eta * d[k] + (eta * cos_i - root) * normal[k] for k in range(2))


def lens_axis_crossing(height, n, lens):
    """Where a ray parallel to the axis at `height` crosses it after the shipped plano-convex lens of index n: its
    curved face 1 (radius r1, centre r1 behind its vertex) first, then its flat face 2, Snell's law at each."""
    r, t, centre = lens["r1"], lens["thickness"], lens["center"][0]
    c = centre - t / 2 + r
    x = c - math.sqrt(r * r - height * height)
    normal = ((x - c) / r, height / r)   # outwards, against the ray
    inside = refract((1.0, 0.0), normal, 1 / n)
    flat = centre + t / 2
    y = height + (flat - x) / inside[0] * inside[1]
    out = refract(inside, (-1.0, 0.0), n)
    return flat - y * out[0] / out[1]


def line_beam_light(tmp_path, name, shapes, beam, nm, x0, y1, width, height, pixel):
    """Renders the shapes in the beam at the one wavelength nm (no segments: nothing scatters light back), with
    `--estimator light` and 2 passes, into width x height pixels of side `pixel` whose top left corner is (x0, y1).
    Returns the light per column, top row first: a line's colour is one fixed vector, so |r| + |g| + |b| is
    proportional to the light; and the x of the columns' centres and the y of the rows' centres."""
    path = tmp_path / (name + ".json")
    path.write_text(json.dumps({"segments": [], "shapes": shapes, "lights": [dict(beam, spectrum={"line": nm})]}))
    view = "%.9g,%.9g,%.9g,%.9g" % (x0, y1 - height * pixel, x0 + width * pixel, y1)
    floats = pfm_floats(render(tmp_path, ["--scene", path, "--estimator", "light", "--accumulate", "2", "--size",
                                          "%dx%d" % (width, height), "--view", view], name=name)[1], width, height)
    light = [[sum(abs(v) for v in floats[(row * width + col) * 3:(row * width + col) * 3 + 3])
              for row in range(height)] for col in range(width)]
    return light, [x0 + (col + 0.5) * pixel for col in range(width)], [y1 - (row + 0.5) * pixel for row in range(height)]


def quadratic_vertex(points):
    """The x of the vertex of the least-squares parabola a x² + b x + c through the (x, v) points."""
    sums = [sum(x ** k for x, _ in points) for k in range(5)]
    rhs = [sum(v * x ** k for x, v in points) for k in range(3)]
    matrix = [[sums[i + j] for j in range(3)] for i in range(3)]

    def det(m):
        return (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
                + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]))

    def replaced(column):
        return [[rhs[i] if j == column else matrix[i][j] for j in range(3)] for i in range(3)]

    c, b, a = (det(replaced(k)) / det(matrix) for k in range(3))
    return -b / (2 * a)


def test_the_aberration_scene_focuses_blue_nearer_the_lens_than_red(tmp_path):
    """The shipped scene's beam at one wavelength, its walls left out.  Past the lens each ray i runs at height
    s_i (x − c_i), c_i where it crosses the axis, so the beam's mean square height about the axis, w²(x), is a
    parabola whose vertex, Σ s_i² c_i / Σ s_i², is a weighted mean of the crossings: it lies between the marginal
    rays' crossing and the paraxial focus (spherical aberration brings the outer rays in sooner).  The pixels add
    about a pixel²/12 to w² and move its vertex by less than a pixel; the bound allows one pixel (0.001) beyond
    either end, and the 450 nm vertex must lie nearer the lens than the 650 nm one.  For n = A + B/λ² the two
    intervals are 0.039 apart."""
    scene = json.loads((SCENES / "aberration.json").read_text())
    lens = scene["shapes"][0]
    a, b = lens["ior"]["cauchy"]
    half = abs(scene["lights"][0]["from"][1] - scene["lights"][0]["to"][1]) / 2
    # Pixels of 0.001 from just past the lens to the wall's place, the beam's height within the rows.
    x0, y1, width, height, pixel = -0.2, 0.1, 650, 200, 0.001
    vertex = {}
    for nm in (450, 650):
        light, xs, ys = line_beam_light(tmp_path, "beam%d" % nm, [lens], scene["lights"][0], nm, x0, y1, width, height,
                                        pixel)
        squares = []
        for col in range(width):
            total = sum(light[col])
            assert total > 0, "the beam crosses column %d" % col
            squares.append((xs[col], sum(v * y * y for v, y in zip(light[col], ys)) / total))
        vertex[nm] = quadratic_vertex(squares)
        n = a + b / (nm / 1000) ** 2
        marginal = lens_axis_crossing(half, n, lens)
        paraxial = lens["center"][0] + lens["thickness"] / 2 + lens["r1"] / (n - 1) - lens["thickness"] / n
        assert marginal - pixel <= vertex[nm] <= paraxial + pixel, (nm, marginal, vertex[nm], paraxial)
    assert vertex[450] < vertex[650], vertex


def sf11_index(nm):
    """Schott's SF11 datasheet Sellmeier law, λ in µm."""
    b, c = (1.73759695, 0.313747346, 1.89878101), (0.013188707, 0.0623068142, 155.23629)
    square = (nm / 1000) ** 2
    return math.sqrt(1 + sum(bi * square / (square - ci) for bi, ci in zip(b, c)))


def cauchy_index(nm, a, b):
    return a + b / (nm / 1000) ** 2


# An equilateral prism of side 0.2, apex up: its left face from the lower left corner to the apex, its right face
# from the apex down, and their outward normals at 150° and 30°.
PRISM_SIDE = 0.2
PRISM_POINTS = [(-PRISM_SIDE / 2, -PRISM_SIDE * math.sqrt(3) / 6), (PRISM_SIDE / 2, -PRISM_SIDE * math.sqrt(3) / 6),
                (0.0, PRISM_SIDE * math.sqrt(3) / 3)]
PRISM_LEFT_NORMAL = (-math.sqrt(3) / 2, 0.5)
PRISM_RIGHT_NORMAL = (math.sqrt(3) / 2, 0.5)
PRISM_BEAM_WIDTH = 0.01
# The beam's crossings are measured in every column from x = 0.25 to 0.55, pixels of 0.001.
PRISM_VIEW = dict(x0=0.25, y1=0.05, width=300, height=450, pixel=0.001)


def face_crossing(origin, d, a, b):
    """Where the ray origin + t d meets the line through a and b: (point, fraction along a..b)."""
    ex, ey = b[0] - a[0], b[1] - a[1]
    det = d[0] * -ey + d[1] * ex
    wx, wy = a[0] - origin[0], a[1] - origin[1]
    t = (wx * -ey + wy * ex) / det
    s = (d[0] * wy - d[1] * wx) / det
    return (origin[0] + t * d[0], origin[1] + t * d[1]), s


def prism_exit_ray(origin, d, n):
    """The ray leaving the prism's right face for the ray (origin, d) entering its left face: Snell's law at each."""
    low_left, low_right, apex = PRISM_POINTS
    entry, s = face_crossing(origin, d, low_left, apex)
    assert 0.1 < s < 0.9, s
    inside = refract(d, PRISM_LEFT_NORMAL, 1 / n)
    exit_point, s = face_crossing(entry, inside, apex, low_right)
    assert 0.1 < s < 0.9, s
    return exit_point, refract(inside, tuple(-v for v in PRISM_RIGHT_NORMAL), n)


def beam_crossings(light, ys, pixel, half_window):
    """Each column's centroid of the light within half_window of its brightest pixel (the faint beams the faces
    reflect stay outside it), and the share of the column's light outside that window."""
    centroids, stray = [], []
    for column in light:
        peak = max(range(len(column)), key=column.__getitem__)
        rows = range(max(0, peak - half_window), min(len(column), peak + half_window + 1))
        inside = sum(column[r] for r in rows)
        assert inside > 0, "the beam crosses every column"
        centroids.append(sum(column[r] * ys[r] for r in rows) / inside)
        stray.append(1 - inside / sum(column))
    return centroids, stray


# The other half: the crossings in each of the four cases' 300 columns, each a mean of many independent rays.
PRISM_BUDGET = Budget(2 * 4 * 300)


@pytest.mark.parametrize("nm, glass, entry", [
    (450, "SF11", "minimum"), (550, "SF11", "minimum"), (650, "SF11", "minimum"),
    (500, {"cauchy": [1.6, 0.02]}, 40.0),
], ids=["sf11_450", "sf11_550", "sf11_650", "cauchy_500_at_40_degrees"])
def test_a_prism_bends_a_line_beam_where_snells_law_at_its_index_says(tmp_path, nm, glass, entry):
    """A beam 0.01 wide of one wavelength enters the prism's left face at its middle, along the direction that
    gives the minimum deviation at that wavelength (or at 40° above the x axis), and is rendered beyond the prism.
    In every column the beam's light is centred where its middle ray crosses, which Snell's law at both faces, at
    n(λ), puts; the crossing in the far column must be within one pixel of that.  The track-length estimate of a
    straight uniform beam 10 or more pixels tall in the column has its centroid on the middle ray but for the
    rows' quantisation, which a beam so many pixels tall averages to well below half a pixel; the other half pixel
    is the noise's: N rays spread evenly over the beam's E pixels put its centroid within E / sqrt(12 N) pixels
    (one standard error), and the budget's z of those is held below half a pixel.  At the minimum deviation the
    ray inside runs parallel to the base and the deviation is 2 asin(n sin 30°) − 60°: the direction through the
    first and last columns' crossings, each within a pixel, is within atan(2 / 299) of the rendered ray's, and must
    be within that of the formula's.  An index fixed at n_d moves the far crossing by 56, 10 and 13 pixels at 450,
    550 and 650 nm, and the deviation by 0.077, 0.014 and 0.018 rad (the bound is 0.0067)."""
    n = sf11_index(nm) if glass == "SF11" else cauchy_index(nm, *glass["cauchy"])
    if entry == "minimum":
        incidence = math.asin(n * math.sin(math.radians(30)))
        heading = incidence - math.radians(30)   # the inward normal of the left face points at −30°
    else:
        heading = math.radians(entry)
    d = (math.cos(heading), math.sin(heading))
    low_left, _, apex = PRISM_POINTS
    middle = ((low_left[0] + apex[0]) / 2, (low_left[1] + apex[1]) / 2)
    centre = (middle[0] - 0.25 * d[0], middle[1] - 0.25 * d[1])
    # The beam leaves along its aperture's left normal: from `from` to `to` is d turned clockwise.
    across = (d[1] * PRISM_BEAM_WIDTH / 2, -d[0] * PRISM_BEAM_WIDTH / 2)
    beam = {"type": "beam", "from": [centre[0] - across[0], centre[1] - across[1]],
            "to": [centre[0] + across[0], centre[1] + across[1]], "power": [1, 1, 1]}
    # The Cauchy prism's corners are listed clockwise, which the loader turns about.
    points = [list(p) for p in (PRISM_POINTS if glass == "SF11" else reversed(PRISM_POINTS))]
    prism = {"type": "polygon", "points": points, "color": [1, 1, 1], "material": "glass", "ior": glass}
    view = PRISM_VIEW
    light, xs, ys = line_beam_light(tmp_path, "prism%d" % nm, [prism], beam, nm, **view)
    exit_point, out = prism_exit_ray(centre, d, n)
    pixel = view["pixel"]
    extent = PRISM_BEAM_WIDTH / abs(out[0]) / pixel   # the beam's height in a column, in pixels
    assert extent >= 10
    centroids, stray = beam_crossings(light, ys, pixel, half_window=int(2 * extent))
    assert max(stray) < 0.01, max(stray)
    # Noise: 2 passes of 128 W H / (W + H) paths, half of whose hero wavelengths are the line's, and at least
    # half of those through both faces (Fresnel's reflectance is below 0.2 at each face here).
    width, height = view["width"], view["height"]
    rays = 2 * 128 * width * height / (width + height) / 2 / 2
    assert PRISM_BUDGET.z() * extent / math.sqrt(12 * rays) < 0.5
    predicted = [exit_point[1] + (x - exit_point[0]) * out[1] / out[0] for x in xs]
    assert abs(centroids[-1] - predicted[-1]) <= pixel, (centroids[-1], predicted[-1])
    worst = max(range(width), key=lambda c: abs(centroids[c] - predicted[c]))
    assert abs(centroids[worst] - predicted[worst]) <= pixel, (worst, centroids[worst], predicted[worst])
    if entry == "minimum":
        rendered = heading - math.atan2(centroids[-1] - centroids[0], xs[-1] - xs[0])
        formula = 2 * math.asin(n * math.sin(math.radians(30))) - math.radians(60)
        assert abs(rendered - formula) <= math.atan(2 / (width - 1)), (rendered, formula)


@pytest.mark.parametrize("nm", [450, 650])
def test_a_rough_prism_refracts_each_wavelength_by_its_own_index(tmp_path, nm):
    """The same SF11 prism with roughness 0.01, the beam entering at 33° above the x axis.  Its facets spread the
    beam by about 0.01 rad, 5 pixels at the far column, and bend its mean there by well under a pixel; the bound,
    2 pixels, is a fortieth of the 450 and 650 nm crossings' separation (77 pixels)."""
    heading = math.radians(33)
    d = (math.cos(heading), math.sin(heading))
    low_left, _, apex = PRISM_POINTS
    centre = ((low_left[0] + apex[0]) / 2 - 0.25 * d[0], (low_left[1] + apex[1]) / 2 - 0.25 * d[1])
    across = (d[1] * PRISM_BEAM_WIDTH / 2, -d[0] * PRISM_BEAM_WIDTH / 2)
    beam = {"type": "beam", "from": [centre[0] - across[0], centre[1] - across[1]],
            "to": [centre[0] + across[0], centre[1] + across[1]], "power": [1, 1, 1]}
    prism = {"type": "polygon", "points": [list(p) for p in PRISM_POINTS], "color": [1, 1, 1], "material": "glass",
             "ior": "SF11", "roughness": 0.01}
    light, xs, ys = line_beam_light(tmp_path, "rough%d" % nm, [prism], beam, nm, **PRISM_VIEW)
    exit_point, out = prism_exit_ray(centre, d, sf11_index(nm))
    centroids, _ = beam_crossings([light[-1]], ys, PRISM_VIEW["pixel"], half_window=40)
    predicted = exit_point[1] + (xs[-1] - exit_point[0]) * out[1] / out[0]
    assert abs(centroids[0] - predicted) <= 2 * PRISM_VIEW["pixel"], (centroids[0], predicted)


# The first 16 hex digits of sha256 of the PFM of `segtrace-render --scene scenes/S.json --estimator E
# --accumulate 2 --size 64x48 --float F.pfm`: scenes with no dispersive glass and no spectrum, which render in RGB
# and must keep these bytes whatever the spectral transport does.
RGB_GOLDEN = [
    ("lens", "path", "1e96630f7501ad88"), ("lens", "nee", "0ae68296b720716e"), ("lens", "light", "8de9df6a29a28017"),
    ("doorway", "path", "eeb5acb48dcfb4e2"), ("doorway", "nee", "e8f1d9e8a2a9f86f"),
    ("doorway", "light", "abe6d197c11396ac"), ("prism", "light", "da71b485e6cc4d78"),
    ("spotlight", "nee", "7dbf5c26ac90e53b"), ("two_lights", "light", "320300d09458cf69"),
]


@pytest.mark.parametrize("scene, estimator, digest", RGB_GOLDEN, ids=["%s_%s" % c[:2] for c in RGB_GOLDEN])
def test_a_scene_without_dispersion_or_spectra_renders_its_golden_rgb_bytes(tmp_path, scene, estimator, digest):
    pfm = render(tmp_path, ["--scene", SCENES / (scene + ".json"), "--estimator", estimator, "--accumulate", "2",
                            "--size", "64x48"])[1]
    assert hashlib.sha256(pfm.read_bytes()).hexdigest()[:16] == digest
