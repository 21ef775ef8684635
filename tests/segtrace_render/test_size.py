"""--size WxH: pictures of any size, every pixel traced at its own position, and the interleaved passes covering all."""
import json
import struct
from concurrent.futures import ThreadPoolExecutor
from fractions import Fraction

import pytest

from render_tool import pfm_pixels, png_size, run

SIZES = [(1, 1), (3, 5), (256, 256), (640, 360)]


def render_sized(tmp_path, args, size, name="out"):
    png, pfm = tmp_path / (name + ".png"), tmp_path / (name + ".pfm")
    result = run([*args, "--size", "%dx%d" % size, "--out", png, "--float", pfm])
    assert result.returncode == 0, result.stderr
    return png, pfm


def write_scene(path, segments):
    path.write_text(json.dumps({"segments": segments}))
    return path


def f32(value):
    """The float nearest to the exact rational `value` (ties to even), as a Python float."""
    d = float(value)   # nearest double
    f = struct.unpack("<f", struct.pack("<f", d))[0]
    if Fraction(f) == value:
        return f
    # Rounding the double again may round twice; decide between the two neighbours exactly.
    bits = struct.unpack("<I", struct.pack("<f", f))[0]
    other = struct.unpack("<f", struct.pack("<I", bits + (1 if Fraction(f) < value else -1)))[0]
    near, far = abs(Fraction(f) - value), abs(Fraction(other) - value)
    if near != far:
        return f if near < far else other
    return f if bits % 2 == 0 else other


@pytest.mark.parametrize("size", SIZES, ids=["%dx%d" % s for s in SIZES])
def test_the_picture_has_the_size_asked_for(tmp_path, size):
    png, pfm = render_sized(tmp_path, ["--frames", "2"], size)
    assert png_size(png) == "%d %d 8 rgb" % size
    pfm_pixels(pfm, *size)


def test_256x256_is_the_default_byte_for_byte(tmp_path):
    plain = [tmp_path / "plain.png", tmp_path / "plain.pfm"]
    assert run(["--frames", "3", "--out", plain[0], "--float", plain[1]]).returncode == 0
    sized = render_sized(tmp_path, ["--frames", "3"], (256, 256), name="sized")
    assert [p.read_bytes() for p in plain] == [p.read_bytes() for p in sized]


@pytest.mark.parametrize("size, column, row", [((640, 360), 161, 97), ((3, 5), 1, 3), ((256, 256), 77, 200)],
                         ids=["640x360", "3x5", "256x256"])
def test_each_pixel_is_traced_at_c_over_w_and_one_minus_r_over_h(tmp_path, size, column, row):
    """A point that lies exactly on a light sees it with every ray (at distance 0), so it is exactly the light's
    colour; a point a pixel away is not.  A vertical light through the scene point of (column, any row) and a
    horizontal one through that of (any column, row), computed with the renderer's float rounding: red exactly 4
    down that column and green exactly 4 along that row show where each pixel is traced.  Red and green never
    tint each other's bounces, and where the two meet the later segment in the file wins the tie."""
    width, height = size
    x = f32(Fraction(f32(Fraction(column, width))) - Fraction(1, 2))
    y_image = f32(1 - Fraction(f32(Fraction(row, height))))
    y = f32(Fraction(y_image) - Fraction(1, 2))
    scene = write_scene(tmp_path / "cross.json", [
        {"from": [x, -10], "to": [x, 10], "color": [4, 0, 0], "emissive": True},
        {"from": [-10, y], "to": [10, y], "color": [0, 4, 0], "emissive": True},
    ])
    _, pfm = render_sized(tmp_path, ["--scene", scene, "--accumulate", "1"], size)
    pixels = pfm_pixels(pfm, width, height)
    for r in range(height):
        expected = (0.0, 4.0, 0.0) if r == row else (4.0, None, 0.0)
        red, green, blue = pixels[r][column]
        assert (red, blue) == (expected[0], expected[2]), (r, pixels[r][column])
        if expected[1] is not None:
            assert green == expected[1]
    assert all(pixels[row][c][1] == 4.0 for c in range(width))
    # One pixel to either side the light is a half plane: all eight rays hit it once in 256 estimates.
    neighbours = [pixels[r][c][0] for r in range(height) for c in (column - 1, column + 1) if 0 <= c < width]
    if len(neighbours) >= 20:
        assert sum(v == 4.0 for v in neighbours) < len(neighbours) / 10


def phase_pixels(frame, width, height):
    """The pixels frame `frame` (from 2 on) re-traces: phase (frame - 2) of the 4 x 4 interleave, x fastest."""
    phase = (frame - 2) % 16
    px, py = phase % 4, phase // 4
    return {(c, r) for r in range(py, height, 4) for c in range(px, width, 4)}


@pytest.mark.parametrize("size", [(640, 360), (3, 5), (1, 1)], ids=["640x360", "3x5", "1x1"])
def test_interleaved_frames_retrace_one_pixel_per_block_and_cover_all_in_sixteen(tmp_path, size):
    """Frame 1 traces everything; frame N then changes only the pixels of its phase, and over frames 2 to 17 the
    phases cover every pixel once.  The scene is a long light across the middle, which every point sees over
    about half its directions, so a re-traced pixel almost always changes."""
    width, height = size
    scene = write_scene(tmp_path / "half.json",
                        [{"from": [-10, 0.0503], "to": [10, 0.0503], "color": [4, 4, 4], "emissive": True}])

    def frames(n):
        return pfm_pixels(render_sized(tmp_path, ["--scene", scene, "--frames", n], size, name="f%d" % n)[1],
                        width, height)

    with ThreadPoolExecutor(max_workers=4) as pool:
        images = list(pool.map(frames, range(1, 18)))
    covered = set()
    for frame in range(2, 18):
        before, after = images[frame - 2], images[frame - 1]
        changed = {(c, r) for r in range(height) for c in range(width) if before[r][c] != after[r][c]}
        expected = phase_pixels(frame, width, height)
        assert changed <= expected, frame
        if len(expected) >= 100:
            assert len(changed) > 0.6 * len(expected), frame
        covered |= expected
    assert covered == {(c, r) for r in range(height) for c in range(width)}
    if width * height >= 100:
        # Every pixel has been re-traced since frame 1 (almost always to another value).
        same = sum(images[0][r][c] == images[16][r][c] for r in range(height) for c in range(width))
        assert same < 0.4 * width * height


@pytest.mark.parametrize("size", [(4096, 8), (8, 4096)], ids=["4096x8", "8x4096"])
def test_the_largest_side_renders(tmp_path, size):
    png, pfm = render_sized(tmp_path, ["--frames", "1"], size)
    assert png_size(png) == "%d %d 8 rgb" % size
    assert max(max(p) for row in pfm_pixels(pfm, *size) for p in row) > 0   # the light is seen
