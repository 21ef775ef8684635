"""The SSE2, SSE3 and SSE3-alt builds of segtrace-render write byte-identical files; path and nee all four."""
import json

import pytest

from harness.programs import EXACT_LEVELS, LEVELS
from render_tool import pfm_floats, render


@pytest.mark.parametrize("args", [
    ["--frames", "1"],
    ["--frames", "17"],
    ["--frames", "40", "--drag", "9:25:-14", "--drag", "9:-3:30", "--drag", "30:-60:5"],
    ["--accumulate", "3", "--drag", "1:-20:10"],
], ids=["frame1", "frame17", "drags", "accumulate"])
def test_exact_levels_agree_byte_for_byte(tmp_path, args):
    outputs = {level: render(tmp_path, args, level, name=level) for level in EXACT_LEVELS}
    png, pfm = outputs["sse2"]
    for level in EXACT_LEVELS[1:]:
        assert outputs[level][0].read_bytes() == png.read_bytes(), level
        assert outputs[level][1].read_bytes() == pfm.read_bytes(), level


# ---- the physically based estimators (docs/estimators.md, "What the CPU levels agree on") ----

ROUGH_SCENE = {"segments": [
    {"from": [-0.1, 0.4], "to": [0.1, 0.4], "color": [4, 3.5, 3], "emissive": True},
    {"from": [-0.45, -0.4], "to": [0.45, -0.4], "color": [0.7, 0.7, 0.7], "material": "mirror", "roughness": 0.4},
    *[{"from": a, "to": b, "color": [0.9, 0.95, 1], "material": "glass", "ior": 1.6, "roughness": 0.3}
      for a, b in [([-0.2, -0.1], [0.2, -0.1]), ([0.2, -0.1], [0.2, 0.1]), ([0.2, 0.1], [-0.2, 0.1]),
                   ([-0.2, 0.1], [-0.2, -0.1])]],
    {"from": [0.45, -0.4], "to": [0.45, 0.4], "color": [0.6, 0.3, 0.2]},
]}


@pytest.mark.parametrize("scene,size", [("rough", "100x60"), ("lens", "64x64"), ("demo", "64x64")])
def test_path_and_nee_agree_on_every_level_and_light_on_the_exact_ones(tmp_path, scene, size):
    """path and nee write the same bytes on all four levels, glass and rough surfaces included; light on SSE2,
    SSE3 and SSE3-alt, while the SSE-only build, whose doubles are the x87's, is within a millionth of each value
    (plus 10^-12 of the picture's largest), its last bits where they differ (here: the rough scene at 100x60 and
    the demo scene)."""
    if scene == "rough":
        path = tmp_path / "rough.json"
        path.write_text(json.dumps(ROUGH_SCENE))
        scene = path
    width, height = map(int, size.split("x"))
    for estimator in ("path", "nee", "light"):
        args = ["--scene", scene, "--accumulate", 16, "--estimator", estimator, "--size", size]
        pfms = {level: render(tmp_path, args, level, name=estimator + level)[1] for level in LEVELS}
        exact = LEVELS if estimator != "light" else EXACT_LEVELS
        for level in exact:
            assert pfms[level].read_bytes() == pfms["sse2"].read_bytes(), (estimator, level)
        if estimator == "light":
            sse, sse2 = pfm_floats(pfms["sse"], width, height), pfm_floats(pfms["sse2"], width, height)
            peak = max(map(abs, sse2))
            assert all(abs(a - b) <= 1e-6 * abs(b) + 1e-12 * peak for a, b in zip(sse, sse2))
