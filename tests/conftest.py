"""pytest options and fixtures of every Python test: the CPU levels to test, an X server, runs of the window program and
of segtrace-view, a small real disk."""
import os
import subprocess

import pytest

from harness import programs
from harness.window import WindowRun
from harness.xserver import XServer


def pytest_addoption(parser):
    parser.getgroup("segtrace").addoption(
        "--level", action="append", default=[], choices=programs.LEVELS,
        help="a CPU level whose builds to test (repeatable; default: every level)")


def pytest_generate_tests(metafunc):
    if "level" in metafunc.fixturenames:
        levels = metafunc.config.getoption("level") or list(programs.LEVELS)
        metafunc.parametrize("level", levels)


@pytest.fixture
def executable(level):
    """The window program of the level under test."""
    return programs.WINDOW[level]


@pytest.fixture
def viewer(level):
    """segtrace-view of the level under test."""
    return programs.VIEWER[level]


@pytest.fixture
def xserver():
    with XServer() as server:
        yield server


def killed_at_the_end(make):
    """Yields start(*args, **kw): the run make(*args, **kw) makes, each killed when the test ends."""
    runs = []

    def start(*args, **kw):
        run = make(*args, **kw)
        runs.append(run)
        return run

    yield start
    for run in runs:
        run.kill()


@pytest.fixture
def launch(xserver):
    """launch(executable, pause_frames=(), extra_env=None): a WindowRun on this test's server, killed at the end."""
    yield from killed_at_the_end(lambda executable, pause_frames=(), extra_env=None: WindowRun(
        xserver, executable, pause_frames=pause_frames, extra_env=extra_env))


@pytest.fixture
def start_viewer(xserver, tmp_path):
    """start_viewer(*args, executable, **kw): a ViewerRun of `args` on this test's server, in tmp_path (where it
    saves; it holds no scene), killed at the end."""
    from harness.viewer import ViewerRun
    yield from killed_at_the_end(lambda *args, executable, **kw: ViewerRun(xserver, executable, args, cwd=tmp_path,
                                                                            **kw))


@pytest.fixture
def small_disk(tmp_path):
    """A 64 KiB tmpfs at tmp_path/d: a real file system that fills up."""
    if os.geteuid() != 0:
        pytest.skip("mounting a tmpfs needs root (CI runs as root)")
    disk = tmp_path / "d"
    disk.mkdir()
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k,mode=0755", "tmpfs", disk], check=True)
    yield disk
    subprocess.run(["umount", disk], check=True)


@pytest.fixture
def reference_frame(tmp_path):
    """reference_frame(level, frames, drags=()): segtrace-render's RGB bytes of frame `frames` for that level.

    drags: (frame, dx, dy) motion events with the left button held, as the window's event phases got them;
    those after the frame asked for have not happened yet and are left out.
    """
    def render(level, frames, drags=()):
        out = tmp_path / ("frame%d-%d.png" % (frames, len(list(tmp_path.iterdir()))))
        command = [programs.RENDERER_OF_LEVEL[level], "--frames", str(frames), "--out", str(out)]
        for frame, dx, dy in drags:
            if frame <= frames:
                command += ["--drag", "%d:%d:%d" % (frame, dx, dy)]
        result = subprocess.run(command, capture_output=True, text=True)
        assert result.returncode == 0, result.stderr
        # The stored bytes, which the PNG's gAMA chunk of 1.0 must not make ImageMagick convert.
        return subprocess.run(["convert", str(out), "-set", "colorspace", "sRGB", "-depth", "8", "rgb:-"], check=True,
                              capture_output=True).stdout

    return render
