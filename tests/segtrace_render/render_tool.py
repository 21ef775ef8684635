"""Runs the segtrace-render builds and reads what they write (PNG pixels through ImageMagick, the rest directly)."""
import os
import pathlib
import struct
import subprocess

from harness import png_chunks, programs
from harness.constants import WINDOW_SIZE as SIZE
from harness.pixels import channel_byte  # noqa: F401  (the window's conversion, which the PNG must show)

LEVELS = programs.LEVELS
SCENES = pathlib.Path(__file__).resolve().parents[2] / "scenes"
# Debian's ImageMagick; any other convert on PATH is only a fallback.
CONVERT = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"


# The native 64-bit build's name where a level is asked for.
NATIVE = "x86-64"


def executable(level=None):
    """The segtrace-render build for a level (None: the plain segtrace-render, the 32-bit SSE2 build; NATIVE: the
    native 64-bit one)."""
    if level == NATIVE:
        return programs.NATIVE_RENDERER
    return programs.RENDERER if level is None else programs.RENDERER_OF_LEVEL[level]


def run(args, level=None, cwd=None):
    return subprocess.run([executable(level), *map(str, args)], cwd=cwd, capture_output=True, text=True,
                          timeout=120)


def render(tmp_path, args, level=None, name="out"):
    """Renders with --out and --float into tmp_path; returns (png path, pfm path)."""
    png = tmp_path / (name + ".png")
    pfm = tmp_path / (name + ".pfm")
    result = run([*args, "--out", png, "--float", pfm], level)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "" and result.stderr == ""
    return png, pfm


def png_rgb(path, width=SIZE, height=SIZE):
    """The PNG's stored pixel bytes as width*height*3 bytes, rows top first.

    "-set colorspace sRGB" keeps ImageMagick from converting the bytes of a PNG whose gAMA chunk says linear."""
    out = subprocess.run([CONVERT, str(path), "-set", "colorspace", "sRGB", "-depth", "8", "rgb:-"],
                         capture_output=True, check=True).stdout
    assert len(out) == width * height * 3
    return out


def png_size(path):
    """'W H DEPTH COLOURTYPE' from the PNG's header, as "256 256 8 rgb"."""
    return png_chunks.header(path)


def chunks_but_scene(path):
    """The PNG's chunks, all but the text naming the scene file: what a picture of the same scene shares."""
    return png_chunks.chunks_without_text(path, "Scene")


def pfm_floats(path, width=SIZE, height=SIZE):
    """The PFM's floats reordered to rows top first, R, G, B per pixel; checks the header for the size."""
    data = open(path, "rb").read()
    header = b"PF\n%d %d\n-1.0\n" % (width, height)
    assert data.startswith(header)
    body = data[len(header):]
    assert len(body) == width * height * 3 * 4
    row_bytes = width * 3 * 4
    rows = [body[i * row_bytes:(i + 1) * row_bytes] for i in range(height)]
    return struct.unpack("<%df" % (width * height * 3), b"".join(reversed(rows)))


def pfm_pixels(path, width, height):
    """The PFM's pixels as rows top first of (r, g, b) tuples."""
    floats = pfm_floats(path, width, height)
    return [[tuple(floats[(r * width + c) * 3:(r * width + c) * 3 + 3]) for c in range(width)]
            for r in range(height)]


def refused(result, tmp_path, named, keep=()):
    """One line on standard error naming the problem, status 2, and no file beyond those that were there."""
    assert result.returncode == 2, result.stderr
    assert result.stdout == ""
    lines = result.stderr.splitlines()
    assert len(lines) == 1 and lines[0].startswith("segtrace-render: "), result.stderr
    assert named in lines[0], lines[0]
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted(keep)
