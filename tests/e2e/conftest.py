"""pytest options and fixtures for the end-to-end tests: which executables to drive, an Xvfb per test."""
import os
import subprocess

import pytest

from harness import Segtrace, XServer


def pytest_addoption(parser):
    group = parser.getgroup("segtrace")
    group.addoption("--segtrace", action="append", default=[], metavar="PATH",
                    help="a segtrace-<level> executable to drive (repeatable)")
    group.addoption("--seams", metavar="PATH", help="the preloaded test seam library (libsegtrace_sdl_seams.so)")
    group.addoption("--renderer", action="append", default=[], metavar="PATH",
                    help="a segtrace-render-<level> executable, the reference for that level's frames "
                         "(repeatable; an empty value is ignored)")


def level_of(path, prefix):
    name = os.path.basename(path)
    if not name.startswith(prefix):
        raise pytest.UsageError("%s is not a %s<level> executable" % (path, prefix))
    return name[len(prefix):]


def executables(config):
    """{level: path} of the window programs given with --segtrace."""
    return {level_of(p, "segtrace-"): os.path.abspath(p) for p in config.getoption("segtrace")}


def pytest_generate_tests(metafunc):
    if "executable" in metafunc.fixturenames:
        found = executables(metafunc.config)
        if not found:
            raise pytest.UsageError("no --segtrace executable given")
        metafunc.parametrize("executable", sorted(found.values()), ids=sorted(found))


@pytest.fixture
def all_executables(request):
    return executables(request.config)


@pytest.fixture
def seams(request):
    path = request.config.getoption("seams")
    if not path:
        raise pytest.UsageError("--seams is required")
    return os.path.abspath(path)


@pytest.fixture
def xserver():
    with XServer() as server:
        yield server


@pytest.fixture
def launch(xserver, seams):
    """launch(executable, pause_frames=(), extra_env=None): a Segtrace run on this test's server, killed at the end."""
    runs = []

    def start(executable, pause_frames=(), extra_env=None):
        run = Segtrace(xserver, executable, seams, pause_frames=pause_frames, extra_env=extra_env)
        runs.append(run)
        return run

    yield start
    for run in runs:
        run.kill()


@pytest.fixture
def reference_frame(request, tmp_path):
    """reference_frame(executable, frames, drags): the renderer's RGB bytes for frame `frames`.

    drags: (frame, dx, dy) motion events with the left button held, as the window's event phases got them.
    Skips the test when no renderer of the executable's level was given.
    """
    renderers = {level_of(p, "segtrace-render-"): os.path.abspath(p)
                 for p in request.config.getoption("renderer") if p}

    def render(executable, frames, drags=()):
        level = level_of(executable, "segtrace-")
        if level not in renderers:
            pytest.skip("no segtrace-render-%s given (--renderer)" % level)
        out = tmp_path / ("frame%d-%d.png" % (frames, len(list(tmp_path.iterdir()))))
        command = [renderers[level], "--frames", str(frames), "--out", str(out)]
        # Drags after the frame asked for have not happened yet.
        for frame, dx, dy in drags:
            if frame <= frames:
                command += ["--drag", "%d:%d:%d" % (frame, dx, dy)]
        result = subprocess.run(command, capture_output=True, text=True)
        assert result.returncode == 0, result.stderr
        return subprocess.run(["convert", str(out), "-depth", "8", "rgb:-"], check=True,
                              capture_output=True).stdout

    return render
