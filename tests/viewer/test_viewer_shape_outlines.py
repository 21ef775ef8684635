"""segtrace-view's outlines of curved shapes under Xvfb: a circle's and an arc's outline pixels lie on the curve
and go all round it, in the colour of its surface; with the outlines off a glass circle is drawn faintly."""
import json
import math
import subprocess
import time

from harness import programs
from harness.viewer import png_rgb

SIDE = 128
SCALE = SIDE   # pixels per scene unit in the standard view of the unit square

# A glass circle and a mirror arc under the bottom, a floor and a point light.
CIRCLE = {"center": [0.05, 0.05], "radius": 0.25}
MIRROR = {"center": [0.0, 0.0], "radius": 0.42, "start": 200, "end": 340}
SCENE = {"segments": [{"from": [-0.5, -0.48], "to": [0.5, -0.48], "color": [0.8, 0.8, 0.8]}],
         "shapes": [dict(CIRCLE, type="circle", color=[1, 1, 1], material="glass", ior=1.5),
                    dict(MIRROR, type="arc", color=[1, 1, 1], material="mirror")],
         "lights": [{"at": [-0.35, 0.35], "power": [0.5, 0.5, 0.5]}]}


def to_pixel(x, y):
    return (x + 0.5) * SCALE, (0.5 - y) * SCALE


def pixels_of(rgb, colour):
    return {(i // 3 % SIDE, i // 3 // SIDE) for i in range(0, len(rgb), 3) if tuple(rgb[i:i + 3]) == colour}


def off_the_curve(pixels, shape, start=0.0, end=360.0, within=1.25):
    """The pixels (by their middles) farther than `within` from the shape's curve in the window, or outside its
    angles; the outline is its chords, within half a pixel of it, drawn into the pixels they cross."""
    cx, cy = to_pixel(*shape["center"])
    r = shape["radius"] * SCALE
    bad = []
    for x, y in pixels:
        dx, dy = x + 0.5 - cx, cy - (y + 0.5)
        angle = math.degrees(math.atan2(dy, dx)) % 360
        on_angles = start - 2 <= angle <= end + 2 if start < end else True
        if abs(math.hypot(dx, dy) - r) > within or not on_angles:
            bad.append((x, y))
    return bad


def gaps(pixels, shape, start=0.0, end=360.0):
    """The angles (every 2 degrees) at which the curve's point has no pixel of `pixels` next to its own."""
    cx, cy = to_pixel(*shape["center"])
    r = shape["radius"] * SCALE
    missing = []
    for k in range(int((end - start) / 2) + 1):
        a = math.radians(start + 2 * k)
        x, y = math.floor(cx + r * math.cos(a)), math.floor(cy - r * math.sin(a))
        if not any((x + i, y + j) in pixels for i in (-1, 0, 1) for j in (-1, 0, 1)):
            missing.append(start + 2 * k)
    return missing


def test_circles_and_arcs_show_in_the_outline_and_glass_circles_faintly_without_it(start_viewer, viewer, tmp_path):
    scene = tmp_path / "curves.json"
    scene.write_text(json.dumps(SCENE))
    run = start_viewer(scene, "--size", "%dx%d" % (SIDE, SIDE), "--threads", "2", "--seed", "3", "--estimator", "nee",
                       executable=viewer, picture_only=False)
    run.wait_passes(2)
    passes = run.pause_and_settle()
    run.press("i")   # the status line away: only the picture and what is drawn over it
    time.sleep(0.5)
    faint = run.screenshot_rgb(SIDE, SIDE)
    run.press("o")
    time.sleep(0.5)
    outlined = run.screenshot_rgb(SIDE, SIDE)

    glass = pixels_of(outlined, (255, 0, 255))
    assert len(glass) > 150, sorted(glass)
    assert off_the_curve(glass, CIRCLE) == [], "magenta off the circle"
    assert gaps(glass, CIRCLE) == [], "the circle's outline has gaps"
    # The mirror arc from 200° to 340°: white on it, all along it, and nowhere past its ends.
    mirror = pixels_of(outlined, (255, 255, 255)) - pixels_of(faint, (255, 255, 255))
    assert off_the_curve(mirror, MIRROR, 200, 340) == [], "white off the mirror arc"
    assert gaps(mirror, MIRROR, 200, 340) == [], "the arc's outline has gaps"

    # Outlines off: the picture, but for the glass circle's pixels, mixed faintly towards magenta.
    out = tmp_path / "picture.png"
    subprocess.run([programs.RENDERER, "--scene", str(scene), "--size", "%dx%d" % (SIDE, SIDE), "--seed", "3",
                    "--accumulate", str(passes), "--estimator", "nee", "--out", str(out)], check=True, capture_output=True)
    picture = png_rgb(out)
    changed = {(i // 3 % SIDE, i // 3 // SIDE) for i in range(0, len(faint), 3) if faint[i:i + 3] != picture[i:i + 3]}
    assert len(changed) > 150, "the glass circle is not drawn faintly"
    assert off_the_curve(changed, CIRCLE) == [], "drawn faintly off the glass circle"
    assert not changed & pixels_of(faint, (255, 0, 255)), "full magenta, not faint"
