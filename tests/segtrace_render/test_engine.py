"""--seed, --view, square pixels, the thread count under an affinity mask, and Ctrl-C."""
import os
import signal
import subprocess
import time

import pytest

from render_tool import executable, pfm_pixels, render

# ---- seeds ----


def test_a_seed_selects_independent_streams_and_the_same_seed_the_same_bytes(tmp_path):
    def floats(seed, name):
        args = ["--accumulate", "2", "--size", "64x64"] + (["--seed", seed] if seed is not None else [])
        return render(tmp_path, args, name=name)[1].read_bytes()

    default = floats(None, "default")
    assert floats("0", "zero") == default
    assert floats("18446744073709551615", "top") == floats("18446744073709551615", "top_again")
    for seed in ("1", "4294967296", "18446744073709551615"):
        assert floats(seed, "s" + seed) != default


def test_a_reference_with_another_seed_is_independent_so_the_error_follows_one_over_root_k(tmp_path):
    """Against an independent reference of R passes the expected squared error after K passes is
    sigma^2 (1/K + 1/R): it falls from K = 1 to K = 16 by a factor near sqrt(17/2) for R = 256, not below it."""
    _, reference = render(tmp_path, ["--accumulate", "256", "--size", "48x48", "--seed", "1"], name="ref")
    csv = tmp_path / "c.csv"
    render(tmp_path, ["--accumulate", "16", "--size", "48x48", "--reference", reference, "--convergence", csv])
    rows = [line.split(",") for line in csv.read_text().splitlines()[1:]]
    rms = {int(k): float(v) for k, v, _ in rows}
    expected = ((1 + 1 / 256) / (1 / 16 + 1 / 256)) ** 0.5   # 3.88
    assert 0.85 * expected < rms[1] / rms[16] < 1.15 * expected


# ---- square pixels and views ----


def light_bar(tmp_path, size, scale, view=None, passes=16):
    """Where a short vertical light bar at x = 0.1, y from -0.1 to 0.1 shows, at `scale` pixels per scene unit:
    the centre of the columns lit to at least 90 % of the brightest in the rows beside the bar's middle (those
    within 5 pixels of it, where the bar fills more than 160 degrees of the view), and how many rows are lit to
    half the brightest in the columns next to it (the bar's ends, seen from beside them, fill half of that)."""
    scene = tmp_path / "bar.json"
    scene.write_text('{"segments": [{"from": [0.1, -0.1], "to": [0.1, 0.1], "color": [4, 4, 4], '
                     '"emissive": true}]}')
    name = "%dx%d%s" % (size[0], size[1], "-view" if view else "")
    args = ["--scene", scene, "--accumulate", passes, "--size", "%dx%d" % size] + (["--view", view] if view else [])
    pixels = pfm_pixels(render(tmp_path, args, name=name)[1], *size)
    width, height = size
    middle = [r for r in range(height) if abs(r - height / 2) <= 0.05 * scale]
    columns = [sum(sum(pixels[r][c]) for r in middle) for c in range(width)]
    lit = [c for c in range(width) if columns[c] >= 0.9 * max(columns)]
    centre = sum(c * columns[c] for c in lit) / sum(columns[c] for c in lit)
    near = [c for c in range(width) if abs(c - centre) <= 1.5]
    rows = [sum(sum(pixels[r][c]) for c in near) for r in range(height)]
    return centre, sum(v >= max(rows) / 2 for v in rows)


def test_a_wide_picture_is_not_stretched(tmp_path):
    """480 x 270 shows the 270 x 270 picture in its middle 270 columns at the same scale: the bar stands 105
    columns further right (0.6 * 270 + 105 = 267; stretched it would stand at 0.6 * 480 = 288) and is as tall."""
    square_centre, square_rows = light_bar(tmp_path, (270, 270), 270)
    wide_centre, wide_rows = light_bar(tmp_path, (480, 270), 270)
    assert abs(square_centre - 162) <= 1
    assert abs(wide_centre - (square_centre + 105)) <= 1
    assert abs(wide_rows - square_rows) <= 2 and abs(square_rows - 0.2 * 270) <= 6


def test_a_view_zooms_and_pans(tmp_path):
    """The view -0.2,-0.2,0.2,0.2 at 100 x 100 has the scale of the 250 x 250 picture and its middle: the bar at
    column 75 instead of 150, as tall."""
    full_centre, full_rows = light_bar(tmp_path, (250, 250), 250)
    zoomed_centre, zoomed_rows = light_bar(tmp_path, (100, 100), 250, view="-0.2,-0.2,0.2,0.2")
    assert abs(full_centre - 150) <= 1
    assert abs(zoomed_centre - (full_centre - 75)) <= 1
    assert abs(zoomed_rows - full_rows) <= 2


def test_a_view_that_fits_to_half_a_pixel_is_taken(tmp_path):
    render(tmp_path, ["--view", "-0.8889,-0.5,0.8889,0.5", "--size", "192x108"])


# ---- threads ----


def test_the_default_thread_count_follows_the_affinity_mask(tmp_path):
    """Under taskset -c 0 the engine runs one thread: the process's own threads (from /proc) never exceed one
    more than the mask while it works.  The picture is the same bytes either way."""
    out = tmp_path / "a.pfm"
    process = subprocess.Popen(["taskset", "-c", "0", executable(), "--accumulate", "400", "--out",
                                tmp_path / "a.png", "--float", out], stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    most = 0
    while process.poll() is None:
        try:
            most = max(most, len(os.listdir("/proc/%d/task" % process.pid)))
        except FileNotFoundError:
            break
        time.sleep(0.01)
    assert process.wait(timeout=120) == 0
    assert most == 1


# ---- Ctrl-C ----


@pytest.mark.parametrize("args, unit, total", [(["--accumulate", "100000"], "passes", 100000),
                                               (["--frames", "100000"], "frames", 100000)],
                         ids=["accumulate", "frames"])
def test_ctrl_c_says_how_much_was_done_and_writes_nothing(tmp_path, args, unit, total):
    process = subprocess.Popen([executable(), *args, "--out", tmp_path / "a.png", "--float", tmp_path / "a.pfm"],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        time.sleep(1.0)
        process.send_signal(signal.SIGINT)
        out, err = process.communicate(timeout=30)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    assert process.returncode == 130 and out == ""
    lines = err.splitlines()
    assert len(lines) == 1, err
    prefix = "segtrace-render: interrupted after "
    suffix = " of %d %s; no file written" % (total, unit)
    assert lines[0].startswith(prefix) and lines[0].endswith(suffix), lines[0]
    assert 0 < int(lines[0][len(prefix):-len(suffix)]) < total
    assert os.listdir(tmp_path) == []
