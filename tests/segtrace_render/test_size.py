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


def square_pixel_view(width, height):
    """The renderer's default view at width x height, in floats: the unit square on the shorter side."""
    if width >= height:
        half = f32(Fraction(f32(Fraction(width, 2))) / height)
        return (-half, -0.5, half, 0.5)
    half = f32(Fraction(f32(Fraction(height, 2))) / width)
    return (-0.5, -half, 0.5, half)


def traced_point(view, size, column, row):
    """The scene point pixel (column, row) is traced at, with the renderer's float rounding (image/view.h)."""
    (x0, y0, x1, y1), (width, height) = view, size
    u = f32(Fraction(column, width))
    v = f32(1 - Fraction(f32(Fraction(row, height))))
    x = f32(Fraction(f32(Fraction(x0) + Fraction(1, 2))) + Fraction(f32(Fraction(u) * Fraction(f32(Fraction(x1) - Fraction(x0))))))
    y = f32(Fraction(f32(Fraction(y0) + Fraction(1, 2))) + Fraction(f32(Fraction(v) * Fraction(f32(Fraction(y1) - Fraction(y0))))))
    return f32(Fraction(x) - Fraction(1, 2)), f32(Fraction(y) - Fraction(1, 2))


POSITION_CASES = [
    ((640, 360), 161, 97, None), ((3, 5), 1, 3, None), ((256, 256), 77, 200, None),
    ((1920, 1080), 1500, 333, None), ((96, 64), 40, 9, (0.125, -0.25, 0.5, 0.0)),
]


@pytest.mark.parametrize("size, column, row, view", POSITION_CASES,
                         ids=["640x360", "3x5", "256x256", "1920x1080", "96x64-view"])
def test_each_pixel_is_traced_at_its_position_in_the_view(tmp_path, size, column, row, view):
    """A point that lies exactly on a light sees it with every ray (at distance 0), so it is exactly the light's
    colour; a point a pixel away is not.  A vertical light through the scene point of (column, any row) and a
    horizontal one through that of (any column, row), computed with the renderer's float rounding: red exactly 4
    down that column and green exactly 4 along that row show where each pixel is traced.  Red and green never
    tint each other's bounces, and where the two meet the later segment in the file wins the tie.  At 256 x 256
    the position is the window's (c / W, 1 - r / H); at other sizes pixels are square."""
    width, height = size
    if size == (256, 256):
        assert traced_point(square_pixel_view(*size), size, column, row) == (
            f32(Fraction(f32(Fraction(column, width))) - Fraction(1, 2)),
            f32(Fraction(f32(1 - Fraction(f32(Fraction(row, height))))) - Fraction(1, 2)))
    x, y = traced_point(view or square_pixel_view(*size), size, column, row)
    scene = write_scene(tmp_path / "cross.json", [
        {"from": [x, -10], "to": [x, 10], "color": [4, 0, 0], "emissive": True},
        {"from": [-10, y], "to": [10, y], "color": [0, 4, 0], "emissive": True},
    ])
    view_args = ["--view", ",".join(repr(v) for v in view)] if view else []
    _, pfm = render_sized(tmp_path, ["--scene", scene, "--accumulate", "1", *view_args], size)
    pixels = pfm_pixels(pfm, width, height)
    # Bounces only add: a bounce that leaves the light almost along it may find it again (after rounding moved
    # its start by nothing), so a traced point on a light sees at least the light's colour, and a few see more.
    more = 0
    for r in range(height):
        red, green, blue = pixels[r][column]
        assert blue == 0.0, (r, pixels[r][column])
        if r == row:
            assert red == 0.0 and green >= 4.0, (r, pixels[r][column])
        else:
            assert red >= 4.0, (r, pixels[r][column])
            more += red > 4.0
    assert more <= max(2, height // 50)
    assert all(pixels[row][c][1] >= 4.0 for c in range(width))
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
