"""What segtrace-view writes over its picture: the status line (I), the help of every key (F1 or H), glass drawn
faintly; and the same keys in --help and the man page."""
import pathlib
import re
import subprocess
import time

from harness import programs
from harness.viewer import ViewerRun, png_rgb

ROOT = pathlib.Path(__file__).resolve().parents[2]
W, H = 160, 120
BAND = 40   # the status line's rows at the foot, with the last save's line above it, are within this many


def rows(rgb, first, last):
    return rgb[first * W * 3:last * W * 3]




def renderer_picture(tmp_path, scene, passes):
    out = tmp_path / "render.png"
    args = ["--scene", scene] if scene else []
    subprocess.run([programs.RENDERER, *map(str, args), "--size", "%dx%d" % (W, H), "--accumulate", str(passes),
                    "--out", str(out)], check=True, capture_output=True)
    return png_rgb(out)


def shot(run, settle=0.5):
    time.sleep(settle)
    return run.screenshot_rgb(W, H)


# The status line covers the foot of the window and nothing else; it changes when a save is made (the save is
# named there); I takes it away, leaving exactly the renderer's picture.  F1 and H each show the help over the
# picture and take it away again, giving back the same pixels.
def test_status_line_and_help_over_the_picture_and_off_again(xserver, viewer, tmp_path):
    with ViewerRun(xserver, viewer, ("--size", "%dx%d" % (W, H), "--threads", "2"), cwd=tmp_path,
                   picture_only=False) as run:
        run.wait_passes(2)
        passes = run.pause_and_settle()
        picture = renderer_picture(tmp_path, None, passes)
        with_status = shot(run)
        assert rows(with_status, 0, H - BAND) == rows(picture, 0, H - BAND), "the status line reaches up the picture"
        assert rows(with_status, H - BAND, H) != rows(picture, H - BAND, H), "no status line at the foot"
        run.press("s")
        assert run.read_line().startswith("saved segtrace-view-0001.png")
        deadline = time.monotonic() + 10
        while (after_save := shot(run, 0.2)) == with_status and time.monotonic() < deadline:
            pass
        assert rows(after_save, H - BAND, H) != rows(with_status, H - BAND, H), "the save is not in the status line"
        run.press("i")
        assert shot(run) == picture, "with the status line off the window is not the picture alone"
        for key in ("F1", "h"):
            run.press(key)
            helped = shot(run)
            assert rows(helped, 0, H // 2) != rows(picture, 0, H // 2), "%s shows no help" % key
            run.press(key)
            assert shot(run) == picture, "%s again does not take the help away" % key


# Glass scatters little light back: with the outlines off it is drawn faintly (never with --picture-only), a mix
# over the picture rather than the outline's full magenta, only on the glass's pixels.
def test_glass_is_drawn_faintly_without_the_outlines(xserver, viewer, tmp_path):
    scene = tmp_path / "prism.json"
    scene.write_text('{"segments": [{"from": [-0.4, 0.45], "to": [0.4, 0.45], "color": [3, 3, 3], "emissive": true},'
                     + ", ".join('{"from": %s, "to": %s, "color": [1, 1, 1], "material": "glass", "ior": 1.5}' % p
                                 for p in [([-0.2, -0.2], [0.2, -0.2]), ([0.2, -0.2], [0, 0.1]),
                                           ([0, 0.1], [-0.2, -0.2])]) + "]}")
    with ViewerRun(xserver, viewer, (scene, "--size", "%dx%d" % (W, H), "--threads", "2", "--estimator", "path"),
                   cwd=tmp_path, picture_only=False) as run:
        run.wait_passes(2)
        passes = run.pause_and_settle()
        run.press("i")
        faint = shot(run)
        out = tmp_path / "path.png"
        subprocess.run([programs.RENDERER, "--scene", str(scene), "--size", "%dx%d" % (W, H), "--accumulate",
                        str(passes), "--estimator", "path", "--out", str(out)], check=True, capture_output=True)
        picture = png_rgb(out)
        changed = [i // 3 for i in range(0, len(faint), 3) if faint[i:i + 3] != picture[i:i + 3]]
        assert len(changed) > 50, "the glass is not drawn"
        # The prism spans x in [-0.2, 0.2], y in [-0.2, 0.1] of a 1.333 x 1 view: every changed pixel is on it.
        for p in changed:
            x, y = p % W, p // W
            assert 40 <= x <= 120 and 40 <= y <= 90, (x, y)
        assert not any(tuple(faint[3 * p:3 * p + 3]) == (255, 0, 255) for p in changed), "full magenta, not faint"


def help_keys(viewer):
    text = subprocess.run([viewer, "--help"], capture_output=True, text=True, check=True).stdout
    block = text.split("Keys and mouse:\n", 1)[1].split("\n\n", 1)[0]
    return [re.split(r"\s{2,}", line.strip())[0] for line in block.splitlines()]


# Every key the window takes is in --help and in the man page's list of keys.
def test_every_key_is_in_the_help_and_the_man_page(viewer):
    keys = help_keys(viewer)
    assert {"Tab", "A", "I", "F1 / H", "Ctrl-S", "Escape"} <= set(keys), keys
    man = (ROOT / "packaging" / "man" / "segtrace-view.h2m").read_text()
    section = man.split("[KEYS AND MOUSE]", 1)[1].split("\n[", 1)[0]
    listed = re.sub(r'\s*" / "\s*', " / ", section.replace("\\-", "-")).replace(".BR ", "").replace(".B ", "")
    for key in keys:
        assert key in listed, "%s is not in the man page's keys" % key


# A window too small for every key pages the help: PageDown shows another page, PageUp the first again to the
# pixel, F1 takes it away to the picture alone.  At the smallest window the viewer opens (1 × 1) the keys
# still turn the pages and close the help, and the viewer quits cleanly.
def test_the_help_pages_in_a_small_window(xserver, viewer, tmp_path):
    with ViewerRun(xserver, viewer, ("--size", "%dx%d" % (W, H), "--threads", "2"), cwd=tmp_path,
                   picture_only=False) as run:
        run.wait_passes(2)
        run.pause_and_settle()
        run.press("i")
        picture = shot(run, 0.3)
        run.press("F1")
        first = shot(run, 0.3)
        assert first != picture, "F1 shows no help"
        run.press("Next")
        second = shot(run, 0.3)
        assert second != first, "PageDown shows the same page"
        run.press("Prior")
        assert shot(run, 0.3) == first, "PageUp does not give back the first page"
        run.press("F1")
        assert shot(run, 0.3) == picture, "F1 does not take the paged help away"
    with ViewerRun(xserver, viewer, ("--size", "1x1", "--threads", "1"), cwd=tmp_path, picture_only=False) as run:
        run.wait_passes(1)
        run.move(0, 0)
        for name in ["F1", "Next", "Next", "Prior", "F1", "h", "Next", "h", "Escape"]:
            run.key(name, True)
            run.key(name, False)
        status, out, err = run.wait_exit()
        assert status == 0, err
        assert "Exited cleanly" in out, out
