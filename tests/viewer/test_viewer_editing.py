"""segtrace-view as a bench, under Xvfb with real XTest input: a scene built from an empty one with the palette,
turned, duplicated and deleted, saved and compared with the expected scene; undone to empty and redone to the same
bytes; an edit the loader would refuse refused in the status line with nothing changed; a lens added from the
palette made too thin by its handle, refused the same way."""
import json
import math
import struct
import time

from harness.viewer import ViewerRun

# 512 × 256: the standard view is x in [−1, 1], y in [−0.5, 0.5], 256 pixels a unit.
W, H = 512, 256
PALETTE = ["segment", "emissive segment", "mirror", "splitter", "glass prism", "point light", "spot light", "beam",
           "circle", "arc mirror", "glass lens", "glass polygon", "emissive arc"]
SPAN = 0.2   # what the palette adds spans this share of the view's shorter side


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def pixel(x, y):
    return round((x + 1) * 256), round((0.5 - y) * 256)


def place(run, kind, px, py):
    """The palette's `kind` placed at pixel (px, py) with Shift held: on the grid."""
    for _ in range(PALETTE.index(kind) + 1):
        run.press("n")
    run.move(px, py)
    run.key("Shift_L", True)
    run.button(1, True)
    run.button(1, False)
    run.key("Shift_L", False)


def drag(run, start, end, keys=(), steps=12):
    run.move(*start)
    for k in keys:
        run.key(k, True)
    run.button(1, True)
    for i in range(1, steps + 1):
        run.move(start[0] + (end[0] - start[0]) * i // steps, start[1] + (end[1] - start[1]) * i // steps)
    run.button(1, False)
    for k in reversed(keys):
        run.key(k, False)


def ctrl(run, name, shift=False):
    run.move(4, 4)
    run.key("Control_L", True)
    if shift:
        run.key("Shift_L", True)
    run.key(name, True)
    run.key(name, False)
    if shift:
        run.key("Shift_L", False)
    run.key("Control_L", False)


def saved_text(run, tmp_path):
    return (tmp_path / run.save()["json"]).read_text()


def prism_corners(cx, cy, size):
    """The palette's prism: an equilateral triangle of sides `size` about (cx, cy), corners counter-clockwise from
    the top, each rounded to float as the viewer rounds it."""
    r = size / math.sqrt(3.0)
    return [(f32(cx + r * math.cos(math.pi / 2 + i * 2 * math.pi / 3)),
             f32(cy + r * math.sin(math.pi / 2 + i * 2 * math.pi / 3))) for i in range(3)]


def turned(corners, radians):
    """The corners turned about their mean, as the viewer turns a selection about its centre."""
    cx = sum(x for x, _ in corners) / len(corners)
    cy = sum(y for _, y in corners) / len(corners)
    c, s = (0.0 if abs(v) < 1e-15 else v for v in (math.cos(radians), math.sin(radians)))   # a quarter turn exact
    return [(f32(cx + c * (x - cx) - s * (y - cy)), f32(cy + s * (x - cx) + c * (y - cy))) for x, y in corners]


def text_mask(rgb, left, top, right, bottom):
    """Which pixels of the rectangle are near white: glyphs of the status text (the picture under the status line
    is halved, so nothing else there reaches 200 in every channel)."""
    return [min(rgb[3 * (y * W + x):3 * (y * W + x) + 3]) >= 200 for y in range(top, bottom) for x in range(left, right)]


def test_a_bench_built_from_nothing_saved_undone_and_redone(xserver, viewer, tmp_path):
    empty = tmp_path / "bench.json"
    empty.write_text('{"name": "Bench", "description": "built in the window", "segments": []}\n')
    with ViewerRun(xserver, viewer, ("--size", "%dx%d" % (W, H), "--threads", "2", str(empty)), cwd=tmp_path,
                   picture_only=False) as run:
        run.wait_passes(1)
        before_all = saved_text(run, tmp_path)

        light_at = pixel(0.0, 0.35)
        place(run, "point light", light_at[0], light_at[1] + 3)    # 3 pixels off the grid point
        place(run, "segment", *pixel(0.02, -0.41))                  # a floor, snapped to (0, −0.4)
        place(run, "glass prism", *pixel(0.0, 0.0))
        # Ctrl + Shift: the prism turned about its centre from its bottom side (−90°) to its right (0°): 90°.
        bottom = (pixel(0.0, 0.0)[0], pixel(0.0, 0.0)[1] + 15)
        drag(run, bottom, (pixel(0.0, 0.0)[0] + 15, pixel(0.0, 0.0)[1]), keys=("Control_L", "Shift_L"))
        ctrl(run, "d")                                              # the copy beside it, selected
        built = saved_text(run, tmp_path)
        scene = json.loads(built)
        assert len(scene["segments"]) == 7, built

        # The copy dragged onto the original: refused, the copy back, the reason on standard error and in the
        # status line, whose message line (rows 226 to 236 for lines of 14 to 18 pixels) then says something else
        # than the last save's names.
        band = (0, H - 30, W, H - 19)
        time.sleep(0.5)
        said_before = text_mask(run.screenshot_rgb(W, H), *band)
        assert sum(said_before) > 100, "the last save is not named in the status line"
        copy_right = max(s["from"][0] for s in scene["segments"][4:7])
        grab = pixel(copy_right, 0.0)
        drag(run, (grab[0] - 1, grab[1]), (grab[0] - 70, grab[1]))
        deadline = time.monotonic() + 10
        while sum(a != b for a, b in zip(text_mask(run.screenshot_rgb(W, H), *band), said_before)) < 100:
            assert time.monotonic() < deadline, "the refusal never showed in the status line"
            time.sleep(0.1)
        assert saved_text(run, tmp_path) == built, "a refused edit changed the scene"

        run.press("Delete")                                         # the copy, still selected
        final = saved_text(run, tmp_path)

        # The expected scene, to float precision: the floor, the prism turned by 90°, the light.
        got = json.loads(final)
        assert (got["name"], got["description"]) == ("Bench", "built in the window")
        floor, prism = got["segments"][0], got["segments"][1:]
        assert [f32(v) for v in floor["from"] + floor["to"]] == [f32(-0.1), f32(-0.4), f32(0.1), f32(-0.4)]
        assert "material" not in floor and "emissive" not in floor
        expected = turned(prism_corners(0.0, 0.0, SPAN), 6 * (math.pi / 12))   # six whole steps of 15°
        assert len(prism) == 3
        for i, s in enumerate(prism):
            assert (s["material"], s["ior"]) == ("glass", 1.5)
            assert tuple(map(f32, s["from"])) == expected[i], (i, s, expected)
            assert tuple(map(f32, s["to"])) == expected[(i + 1) % 3], (i, s, expected)
        assert got["lights"] == [{"at": [0, 0.35], "power": [1, 1, 1]}], got["lights"]

        # Undone to the empty scene's bytes, and redone to the same bytes again.
        for _ in range(6):
            ctrl(run, "z")
        assert saved_text(run, tmp_path) == before_all
        for i in range(6):
            ctrl(run, "y") if i % 2 else ctrl(run, "z", shift=True)
        assert saved_text(run, tmp_path) == final
        status, out, err = run.quit()
        assert status == 0, err
        assert "refused move" in err and "glass loop" in err, err


def test_a_lens_made_too_thin_by_its_handle_is_refused_and_nothing_changes(xserver, viewer, tmp_path):
    empty = tmp_path / "bench.json"
    empty.write_text('{"segments": []}\n')
    with ViewerRun(xserver, viewer, ("--size", "%dx%d" % (W, H), "--threads", "2", str(empty)), cwd=tmp_path,
                   picture_only=False) as run:
        run.wait_passes(1)
        place(run, "glass lens", *pixel(0.0, 0.0))   # selected: diameter 0.2, faces of radius 0.2, 0.07 thick
        added = saved_text(run, tmp_path)
        lens = json.loads(added)["shapes"]
        assert [(s["type"], s["center"], f32(s["thickness"])) for s in lens] == [("lens", [0, 0], f32(0.07))], added

        band = (0, H - 30, W, H - 19)
        time.sleep(0.5)
        said_before = text_mask(run.screenshot_rgb(W, H), *band)
        # Its handle, on the axis at the +axis face (0.035, 0), dragged to 0.01: thickness 0.02, under the 0.054
        # its faces take (each bulges 0.2 − √0.03 ≈ 0.027).
        handle = pixel(0.035, 0.0)
        drag(run, handle, pixel(0.01, 0.0))
        deadline = time.monotonic() + 10
        while sum(a != b for a, b in zip(text_mask(run.screenshot_rgb(W, H), *band), said_before)) < 100:
            assert time.monotonic() < deadline, "the refusal never showed in the status line"
            time.sleep(0.1)
        assert saved_text(run, tmp_path) == added, "a refused resize changed the scene"
        # Widened by the handle instead, the lens takes the size: the handle works, and the refusal was the size.
        drag(run, handle, pixel(0.05, 0.0))
        widened = json.loads(saved_text(run, tmp_path))["shapes"][0]
        assert abs(widened["thickness"] - 0.1) < 2 / 256, widened
        status, out, err = run.quit()
        assert status == 0, err
        assert "refused resize" in err and "too small" in err, err
