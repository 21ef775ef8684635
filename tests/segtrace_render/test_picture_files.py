"""--exposure, --transfer and --exr: the PNG's bytes, colour chunk and text chunks, and the EXR's bits."""
import json
import math
import pathlib
import re
import struct
import subprocess

import pytest

from harness import png_chunks, programs
from render_tool import SCENES, channel_byte, pfm_floats, png_rgb, render, run

ROOT = pathlib.Path(__file__).resolve().parents[2]
DEMO = ROOT / "scenes" / "demo.json"
VERSION = re.search(r"project\(segtrace VERSION (\S+)", (ROOT / "CMakeLists.txt").read_text()).group(1)
VIEW = "-0.5,-0.5,0.5,0.5"   # the window's, at every size (--view's form)
FLT_MIN = 2.0 ** -126
# What libpng writes for sRGB: the sRGB chunk's perceptual intent, with the gAMA and cHRM chunks that stand for it.
SRGB_CHUNKS = {"sRGB": 0, "gAMA": 45455, "cHRM": (31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000)}
LINEAR_CHUNKS = {"gAMA": 100000}


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def srgb_byte(value):
    """The sRGB curve's formula, rounded to the nearest byte, of a value clamped to [0, 1] (NaN to 0)."""
    x = 1.0 if value > 1.0 else value if value > 0.0 else 0.0
    encoded = 12.92 * x if x <= 0.0031308 else 1.055 * x ** (1 / 2.4) - 0.055
    return math.floor(255.0 * encoded + 0.5)


def display_byte(value, exposure, transfer):
    """The picture byte of one linear channel: value × 2^EV in single precision, then the transfer's byte."""
    value = 0.0 if abs(value) < FLT_MIN else value
    exposed = f32(value * f32(2.0 ** exposure))
    return channel_byte(exposed) if transfer == "linear" else srgb_byte(exposed)


def write(tmp_path, args, outputs=("png", "pfm")):
    paths = {kind: tmp_path / ("picture." + kind) for kind in outputs}
    flags = {"png": "--out", "pfm": "--float", "exr": "--exr"}
    result = run([*args, *(x for kind in outputs for x in (flags[kind], paths[kind]))])
    assert result.returncode == 0 and result.stdout == "" and result.stderr == "", result.stderr
    return paths


@pytest.mark.parametrize("args, colour, text", [
    ([], LINEAR_CHUNKS,
     [("Scene", "the window's scene"), ("Size", "256x256"), ("View", VIEW), ("Frames", "1"), ("Exposure", "0"),
      ("Transfer", "linear")]),
    (["--frames", "3", "--drag", "2:5:-4", "--drag", "3:1:1", "--exposure", "-1.5", "--transfer", "srgb"],
     SRGB_CHUNKS,
     [("Scene", "the window's scene"), ("Drags", "2:5:-4 3:1:1"), ("Size", "256x256"), ("View", VIEW),
      ("Frames", "3"), ("Exposure", "-1.5"), ("Transfer", "srgb")]),
    (["--scene", DEMO, "--accumulate", "2", "--size", "40x24", "--exposure", "0.1", "--transfer", "linear"],
     LINEAR_CHUNKS,
     # Square pixels: the unit square's scale on the shorter side, 40/24 of it across; the passes' seed.
     [("Scene", str(DEMO)), ("Size", "40x24"), ("View", "-0.8333333,-0.5,0.8333333,0.5"), ("Passes", "2"),
      ("Seed", "0"), ("Estimator", "demo"), ("Pixel filter", "point"), ("Exposure", "0.1"), ("Transfer", "linear")]),
    (["--scene", DEMO, "--accumulate", "1", "--size", "8x8", "--estimator", "path", "--bounces", "3",
      "--pixel-filter", "box", "--seed", "5"],
     LINEAR_CHUNKS,
     [("Scene", str(DEMO)), ("Size", "8x8"), ("View", VIEW), ("Passes", "1"), ("Seed", "5"), ("Estimator", "path"),
      ("Bounces", "3"), ("Pixel filter", "box"), ("Exposure", "0"), ("Transfer", "linear")]),
    # The light estimator spreads every arrival over the pixel's square, whatever --pixel-filter says.
    (["--scene", DEMO, "--accumulate", "1", "--size", "8x8", "--estimator", "light", "--pixel-filter", "point"],
     LINEAR_CHUNKS,
     [("Scene", str(DEMO)), ("Size", "8x8"), ("View", VIEW), ("Passes", "1"), ("Seed", "0"), ("Estimator", "light"),
      ("Bounces", "16"), ("Pixel filter", "box"), ("Exposure", "0"), ("Transfer", "linear")]),
], ids=["default", "srgb_drags", "scene_accumulate", "estimator", "light_is_box_filtered"])
def test_png_names_its_curve_and_what_it_shows(tmp_path, args, colour, text):
    png = write(tmp_path, args, outputs=("png",))["png"]
    assert png_chunks.colour_chunks(png) == colour
    assert png_chunks.text(png) == [("Software", "segtrace-render " + VERSION), *text]


def test_scene_names_outside_printable_ascii_are_escaped(tmp_path):
    scene = tmp_path / "sc\u00e8ne\tdemo.json"
    scene.write_bytes(DEMO.read_bytes())
    png = write(tmp_path, ["--scene", scene], outputs=("png",))["png"]
    assert dict(png_chunks.text(png))["Scene"] == str(tmp_path) + "/sc\\xc3\\xa8ne\\x09demo.json"


@pytest.mark.parametrize("exposure, transfer", [(1, "linear"), (-2.25, "linear"), (0, "srgb"), (-2, "srgb"),
                                                (0.5, "srgb")])
def test_png_bytes_are_the_float_image_exposed_and_encoded(tmp_path, exposure, transfer):
    paths = write(tmp_path, ["--accumulate", "5", "--threads", "2", "--exposure", exposure, "--transfer", transfer])
    expected = bytes(display_byte(v, exposure, transfer) for v in pfm_floats(paths["pfm"]))
    assert png_rgb(paths["png"]) == expected


@pytest.mark.parametrize("args", [["--accumulate", "2", "--size", "33x17"], ["--frames", "2", "--exposure", "3"]],
                         ids=["accumulate", "frames"])
def test_exr_holds_the_pfm_bits_and_the_pictures_record(tmp_path, args):
    paths = write(tmp_path, args, outputs=("png", "pfm", "exr"))
    read_back = tmp_path / "read.pfm"
    result = subprocess.run([programs.EXR_READ, paths["exr"], read_back], capture_output=True, text=True,
                            check=True)
    assert read_back.read_bytes() == paths["pfm"].read_bytes()
    width, height = (33, 17) if "--size" in args else (256, 256)
    lines = result.stdout.splitlines()
    assert lines[:4] == ["window 0 0 %d %d" % (width - 1, height - 1), "channel B float", "channel G float",
                         "channel R float"]
    # The PNG's record, but for how its bytes were made: the EXR holds the unexposed mean.
    png_record = [(k, v) for k, v in png_chunks.text(paths["png"]) if k not in ("Exposure", "Transfer")]
    exr_record = [tuple(line[len("text "):].split("=", 1)) for line in lines if line.startswith("text ")]
    assert sorted(exr_record) == sorted(png_record)


def auto_exposure(floats):
    """The exposure taking the 99th percentile of luminance to white, as display_bytes.h states it."""
    luminances = sorted(0.2126 * floats[i] + 0.7152 * floats[i + 1] + 0.0722 * floats[i + 2]
                        for i in range(0, len(floats), 3))
    luminances = [0.0 if math.isnan(y) else y for y in luminances]
    level = sorted(luminances)[int(0.99 * (len(luminances) - 1))]
    return min(max(-math.log2(level), -126.0), 127.0) if level > 0.0 else 0.0


# --exposure auto: the PNG is the picture at the exposure taking its 99th percentile of luminance to white, written
# as with that exposure given, and records it; a black picture keeps exposure 0.
@pytest.mark.parametrize("scene,expect_change", [("doorway.json", True), (None, False)], ids=["bright", "black"])
def test_auto_exposure_is_the_pictures_99th_percentile_to_white(tmp_path, scene, expect_change):
    args = ["--estimator", "path", "--accumulate", 2, "--threads", 2]
    if scene:
        args += ["--scene", SCENES / scene]
    else:
        (tmp_path / "dark.json").write_text('{"segments": [{"from": [0, 0], "to": [0.1, 0], "color": [1, 1, 1]}]}')
        args += ["--scene", tmp_path / "dark.json"]
    png, pfm = render(tmp_path, [*args, "--exposure", "auto", "--transfer", "srgb"], name="auto")
    floats = pfm_floats(pfm)
    exposure = auto_exposure(floats)
    assert (exposure != 0.0) == expect_change, exposure
    recorded = dict(png_chunks.text(png))["Exposure"]
    assert float(recorded) == exposure, (recorded, exposure)
    assert png_rgb(png) == bytes(display_byte(v, exposure, "srgb") for v in floats)


LENS = {"type": "lens", "center": [0, 0], "angle": 0, "diameter": 0.2, "thickness": 0.04, "r1": 0.3, "r2": 0.3,
        "color": [1, 1, 1], "material": "glass"}
WALL = {"from": [0.4, -0.4], "to": [0.4, 0.4], "color": [1, 1, 1], "emissive": True}


@pytest.mark.parametrize("scene, spectral", [
    ({"segments": [WALL], "shapes": [dict(LENS, ior=1.5)]}, False),
    ({"segments": [WALL], "shapes": [dict(LENS, ior="SF11")]}, True),
    ({"segments": [WALL], "shapes": [dict(LENS, ior={"cauchy": [1.5, 0.01]})]}, True),
    ({"segments": [], "shapes": [{"type": "arc", "center": [0, 0], "radius": 0.3, "start": 0, "end": 90,
                                  "color": [1, 1, 1], "emissive": True, "spectrum": {"blackbody": 3000}}]}, True),
    ({"segments": [dict(WALL, spectrum={"line": 589})]}, True),
], ids=["plain_lens", "sf11_lens", "cauchy_lens", "blackbody_arc", "sodium_segment"])
def test_a_scene_with_a_dispersive_glass_or_an_emitter_spectrum_is_said_to_be_spectral(tmp_path, scene, spectral):
    """Whether in its segments or in its shapes, in the PNG's text and the EXR's header alike; the record's other
    entries are those of any render."""
    path = tmp_path / "scene.json"
    path.write_text(json.dumps(scene))
    paths = write(tmp_path, ["--scene", path, "--accumulate", "1", "--size", "4x4", "--estimator", "path"],
                  outputs=("png", "exr"))
    assert (("Spectral", "yes") in png_chunks.text(paths["png"])) == spectral
    header = subprocess.run([programs.EXR_READ, paths["exr"], tmp_path / "read.pfm"], capture_output=True,
                            text=True, check=True).stdout.splitlines()
    assert ("text Spectral=yes" in header) == spectral


def test_a_colour_beyond_the_gamut_keeps_its_negative_channel_in_the_pfm_and_exr_and_is_clipped_in_the_png(tmp_path):
    """The sodium line at 589 nm lies outside sRGB's triangle: its blue is negative.  The floats keep it (the EXR
    the PFM's bits), and the PNG writes each channel clamped to [0, 1], its blue 0."""
    path = tmp_path / "sodium.json"
    path.write_text(json.dumps({"segments": [{"from": [-0.5, -0.5], "to": [0.5, -0.5], "color": [1, 1, 1],
                                              "emissive": True, "spectrum": {"line": 589}}]}))
    paths = write(tmp_path, ["--scene", path, "--accumulate", "1", "--size", "8x8", "--estimator", "path"],
                  outputs=("png", "pfm", "exr"))
    floats = pfm_floats(paths["pfm"], 8, 8)
    subprocess.run([programs.EXR_READ, paths["exr"], tmp_path / "read.pfm"], capture_output=True, check=True)
    assert (tmp_path / "read.pfm").read_bytes() == paths["pfm"].read_bytes()
    lit = [floats[i:i + 3] for i in range(0, len(floats), 3) if floats[i] > 0]
    assert lit and all(b < 0 for _, _, b in lit), lit[:4]
    stored = png_rgb(paths["png"], 8, 8)
    assert list(stored) == [display_byte(v, 0.0, "linear") for v in floats]
    assert all(stored[i + 2] == 0 for i in range(0, len(floats), 3) if floats[i] > 0)
