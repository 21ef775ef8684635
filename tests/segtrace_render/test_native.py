"""The native 64-bit segtrace-render writes the same bytes as the 32-bit SSE2 build: the physically based estimators
on every shipped scene, the window's frames and the demo estimator, on any thread count."""
import pytest

from render_tool import NATIVE, SCENES, render

SHIPPED = sorted(path.stem for path in SCENES.glob("*.json"))
# demo refuses mirrors and glass; these scenes have them.
DEMO_REFUSES = {"lens", "mirror", "spectrum"}
# The scenes of beams and spot lights, and the estimators that render all of them (the others say on standard
# error what they leave out, or refuse).
ONLY = {"aberration": {"light"}, "beam_mirror": {"light"}, "beam_lens": {"light"}, "prism": {"light"},
        "spotlight": {"nee", "light"}}

CASES = [(["--frames", "1"], "frame1"),
         (["--frames", "30", "--drag", "5:25:-14", "--drag", "20:-60:5"], "frames-drags"),
         (["--accumulate", "5", "--drag", "1:-20:10", "--size", "96x64"], "demo-drag")]
CASES += [(["--scene", scene, "--estimator", estimator, "--accumulate", "12", "--size", "48x40", "--seed", "7"],
           "%s-%s" % (estimator, scene))
          for estimator in ("path", "nee", "light", "demo") for scene in SHIPPED
          if not (estimator == "demo" and scene in DEMO_REFUSES) and estimator in ONLY.get(scene, {estimator})]
CASES += [(["--scene", "gap", "--estimator", "light", "--accumulate", "6", "--size", "64x64", "--bounces", "40",
            "--pixel-filter", "box", "--exposure", "1.5", "--transfer", "linear"], "light-options"),
          (["--scene", "doorway", "--estimator", "nee", "--accumulate", "6", "--size", "64x48",
            "--view", "-0.6,-0.45,0.6,0.45"], "nee-view")]


@pytest.mark.parametrize("args", [case for case, _ in CASES], ids=[name for _, name in CASES])
def test_native_build_writes_the_sse2_builds_bytes(tmp_path, args):
    png, pfm = render(tmp_path, args, name="sse2")
    # Many threads against the 32-bit build's default: the passes are summed in the same order on any count.
    threads = ["--threads", "5"] if "--accumulate" in args else []
    native_png, native_pfm = render(tmp_path, args + threads, NATIVE, name="native")
    assert native_pfm.read_bytes() == pfm.read_bytes()
    assert native_png.read_bytes() == png.read_bytes()
