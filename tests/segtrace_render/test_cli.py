"""segtrace-render's command line: what it writes where, and how it refuses bad input."""
import os
import pty
import signal
import stat
import subprocess
import time

import pytest

from harness import programs
from harness.unwritable_output import REASONS, run_with_unwritable_stdout
from render_tool import channel_byte, executable, pfm_floats, png_rgb, png_size, render, run


@pytest.mark.parametrize("args, default_name", [
    ([], "segtrace-frame1.png"),
    (["--frames", "3"], "segtrace-frame3.png"),
    (["--accumulate", "2"], "segtrace-accumulate2.png"),
])
def test_default_output_is_named_after_the_work_and_printed(tmp_path, args, default_name):
    result = run(args, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout == default_name + "\n"
    assert result.stderr == ""   # not a terminal: no progress line
    assert sorted(os.listdir(tmp_path)) == [default_name]   # no temporary file left beside it
    assert png_size(tmp_path / default_name) == "256 256 8 rgb"


def test_named_output_prints_nothing_and_replaces_an_old_file_with_ordinary_permissions(tmp_path):
    out = tmp_path / "picture.png"
    out.write_bytes(b"old contents")
    os.chmod(out, 0o600)
    result = run(["--out", out], cwd=tmp_path)
    assert (result.returncode, result.stdout, result.stderr) == (0, "", "")
    assert png_size(out) == "256 256 8 rgb"
    umask = os.umask(0)
    os.umask(umask)
    assert stat.S_IMODE(os.stat(out).st_mode) == 0o666 & ~umask
    assert sorted(os.listdir(tmp_path)) == ["picture.png"]


@pytest.mark.parametrize("args", [["--frames", "1"], ["--frames", "20", "--drag", "4:-30:12"],
                                  ["--accumulate", "3"]])
def test_png_is_the_float_image_converted_like_the_window(tmp_path, args):
    """The PFM holds the unclamped image bottom row first; clamping and truncating it gives the PNG."""
    png, pfm = render(tmp_path, args)
    floats = pfm_floats(pfm)
    assert bytes(channel_byte(v) for v in floats) == png_rgb(png)
    assert max(floats) > 1.0   # unclamped: the light bar and its surroundings exceed 1
    # Not symmetric top to bottom, so a missing row flip would show: the light sits in the upper half.
    top = sum(floats[:len(floats) // 2])
    assert top > sum(floats[len(floats) // 2:])


def test_one_accumulated_pass_is_a_full_estimate_from_its_own_random_numbers(tmp_path):
    """The first frame draws from rand(), an accumulated pass from its own generator: other pixels, the same
    picture on average."""
    frame = pfm_floats(render(tmp_path, ["--frames", "1"], name="frame")[1])
    accumulated = pfm_floats(render(tmp_path, ["--accumulate", "1"], name="accumulated")[1])
    assert frame != accumulated
    assert abs(sum(accumulated) / sum(frame) - 1) < 0.02


def test_drag_shapes_the_frame_after_its_event_phase(tmp_path):
    """The scene of frame F is built before F's events, so a drag in frame F first shows in frame F+1."""
    def pfm(args, name):
        return render(tmp_path, args, name=name)[1].read_bytes()
    assert pfm(["--frames", "3", "--drag", "3:10:10"], "a") == pfm(["--frames", "3"], "b")
    assert pfm(["--frames", "4", "--drag", "3:10:10"], "c") != pfm(["--frames", "4"], "d")
    # With --accumulate the drags place the light before the first pass.
    assert pfm(["--accumulate", "1", "--drag", "7:-20:10"], "g") != pfm(["--accumulate", "1"], "h")
    # Drags are applied by frame, whatever their order on the command line.
    assert (pfm(["--frames", "6", "--drag", "5:-7:3", "--drag", "2:10:10"], "e")
            == pfm(["--frames", "6", "--drag", "2:10:10", "--drag", "5:-7:3"], "f"))


def test_help_groups_every_option_within_80_columns_and_says_the_window_does_not_accumulate():
    result = run(["--help"])
    assert result.returncode == 0 and result.stderr == ""
    lines = result.stdout.splitlines()
    assert max(map(len, lines)) <= 80
    headings = [line for line in lines if line and not line.startswith(" ")][3:]
    assert headings == ["Input:", "Output:", "Sampling:", "Threads:", "Information:", "Examples:",
                        "Every output is a function of the options and the input files alone, but for",
                        "the seconds of --convergence, the elapsed time, which no two runs share.",
                        "Files appear complete or not at all; Ctrl-C stops the work and writes none.",
                        "Exit status: 0 on success, 2 for bad options or input files, 1 when writing",
                        "fails, memory runs out or the default output's name cannot be printed, 130",
                        "after Ctrl-C."]
    options = [line.split()[0] for line in lines if line.startswith("  --")]
    assert sorted(options) == sorted({"--scene", "--drag", "--out", "--float", "--size", "--reference",
                                      "--convergence", "--frames", "--accumulate", "--estimator", "--bounces", "--pixel-filter",
                                      "--threads", "--list-scenes", "--help", "--version", "--exr", "--exposure",
                                      "--transfer", "--seed", "--view", "--sweep", "--spectral"})
    assert "window program never does this" in result.stdout
    assert "rand()" not in result.stdout


def test_the_helps_examples_run(tmp_path):
    lines = run(["--help"]).stdout.split("Examples:\n")[1].splitlines()
    examples = [line.split()[1:] for line in lines if line.startswith("  segtrace-render ")]
    assert len(examples) == 3
    for number, example in enumerate(examples):
        # As written, but with 2 passes for any --accumulate count, to keep the run short (under the sanitizers too).
        example = ["2" if i and example[i - 1] == "--accumulate" else word for i, word in enumerate(example)]
        folder = tmp_path / str(number)
        folder.mkdir()
        result = run(example, cwd=folder)
        assert result.returncode == 0, (example, result.stderr)
        [written] = os.listdir(folder)
        assert written.endswith(".png")


@pytest.mark.parametrize("abbreviated, whole", [
    (["--fr", "3"], ["--frames", "3"]),
    (["--fr=3"], ["--frames", "3"]),
    (["--acc", "2", "--th", "1"], ["--accumulate", "2", "--threads", "1"]),
    (["--sc", "demo"], ["--scene", "demo"]),
])
def test_a_unique_abbreviation_is_the_option(tmp_path, abbreviated, whole):
    a, b = tmp_path / "a.png", tmp_path / "b.png"
    assert run([*abbreviated, "--out", a]).returncode == 0
    assert run([*whole, "--out", b]).returncode == 0
    assert a.read_bytes() == b.read_bytes()


def test_version_and_list_scenes_answer_on_standard_output():
    assert run(["--vers"]).stdout == run(["--version"]).stdout == "segtrace-render %s\n" % programs.VERSION
    listing = run(["--list"])
    assert listing.returncode == 0 and listing.stdout.split()[0] == "aberration"


@pytest.mark.parametrize("how", ["full", "closed", "closed_pipe"])
@pytest.mark.parametrize("option, what", [("--help", "the help"), ("--version", "the version"),
                                          ("--list-scenes", "the scene list")])
def test_an_answer_that_cannot_be_written_exits_1_with_one_line(how, option, what):
    assert run_with_unwritable_stdout([executable(), option], how) == (
        1, "segtrace-render: cannot write %s: %s\n" % (what, REASONS[how]))


def test_progress_line_appears_on_a_terminal_and_is_erased(tmp_path):
    controller, terminal = pty.openpty()
    try:
        process = subprocess.Popen([executable(), "--accumulate", "48", "--threads", "1", "--out", tmp_path / "a.png"],
                                   stdout=subprocess.DEVNULL, stderr=terminal)
        os.close(terminal)
        terminal = None
        shown = b""
        while True:
            try:
                chunk = os.read(controller, 4096)
            except OSError:   # the other end closed
                break
            if not chunk:
                break
            shown += chunk
        assert process.wait(timeout=60) == 0
    finally:
        os.close(controller)
        if terminal is not None:
            os.close(terminal)
    assert b"pass" in shown and b"of 48" in shown and b"passes/s" in shown and b"left" in shown
    assert shown.endswith(b"\r\x1b[K")


def test_names_that_are_not_plain_files_are_left_alone(tmp_path):
    """Replacing by rename would swap out a link, a pipe or a device instead of writing through it."""
    target = tmp_path / "target.png"
    target.write_bytes(b"kept")
    (tmp_path / "link.png").symlink_to(target)
    os.mkfifo(tmp_path / "pipe.png")
    for name in ("link.png", "pipe.png"):
        result = run(["--out", tmp_path / name], cwd=tmp_path)
        assert result.returncode == 2 and name in result.stderr
    assert os.path.islink(tmp_path / "link.png") and target.read_bytes() == b"kept"
    assert stat.S_ISFIFO(os.lstat(tmp_path / "pipe.png").st_mode)
    assert sorted(os.listdir(tmp_path)) == ["link.png", "pipe.png", "target.png"]


def test_no_temporary_file_exists_during_the_work_and_an_interrupt_keeps_the_old_file(tmp_path):
    """The files are created once the picture is done, so ending the work by any signal (SIGKILL too) leaves the
    folder as it was."""
    (tmp_path / "a.png").write_bytes(b"old")
    for ending in (signal.SIGTERM, signal.SIGKILL):
        process = subprocess.Popen([executable(), "--accumulate", "1000", "--threads", "2", "--out", tmp_path / "a.png",
                                    "--float", tmp_path / "a.pfm"], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            time.sleep(0.5)   # 1000 passes on two threads take several seconds
            assert process.poll() is None
            assert os.listdir(tmp_path) == ["a.png"]
            process.send_signal(ending)
            assert process.wait(timeout=30) == -ending
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        assert os.listdir(tmp_path) == ["a.png"] and (tmp_path / "a.png").read_bytes() == b"old"
