"""pytest options and fixtures for the robustness tests: the executables and seam libraries under test."""
import os
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from harness import Segtrace, XServer  # noqa: E402


PATH_OPTIONS = {
    "segtrace": "a segtrace-<level> window executable (repeatable)",
    "seams": "libsegtrace_sdl_seams.so (pause at frames, failing video mode, clock shift, caption log)",
    "robust-seams": "libsegtrace_robust_seams.so (event floods, scripted quit, failing locks, frame clock)",
    "alloc-seam": "libsegtrace_alloc_count.so (heap allocations inside and outside SDL)",
    "flood": "the x_event_flood executable",
    "renderer": "a segtrace-render executable",
    "suppressions": "the memcheck suppression file",
    "leak-probe": "the leak_probe executable (leaks on purpose)",
}


def pytest_addoption(parser):
    group = parser.getgroup("segtrace robustness")
    for name, text in PATH_OPTIONS.items():
        group.addoption("--" + name, action="append", default=[], metavar="PATH", help=text)


def pytest_generate_tests(metafunc):
    if "executable" in metafunc.fixturenames:
        # Without --segtrace these tests are deselected (an empty parameter set), so that one file's other
        # tests can run alone.
        paths = [os.path.abspath(p) for p in metafunc.config.getoption("segtrace")]
        metafunc.parametrize("executable", paths, ids=[os.path.basename(p) for p in paths])


def single_path(config, name):
    values = config.getoption(name.replace("-", "_"))
    if len(values) != 1:
        raise pytest.UsageError("exactly one --%s is required" % name)
    return os.path.abspath(values[0])


@pytest.fixture
def paths(request):
    """paths("robust-seams") and so on: the one path given for that option."""
    return lambda name: single_path(request.config, name)


@pytest.fixture
def xserver():
    with XServer() as server:
        yield server


@pytest.fixture
def launch(xserver, paths):
    """launch(executable, preload=("robust-seams", "seams"), pause_frames=(), extra_env=None): a run on this
    test's server with the named seam libraries preloaded in that order; killed at the end of the test."""
    runs = []

    def start(executable, preload=("robust-seams", "seams"), pause_frames=(), extra_env=None):
        libraries = ":".join(paths(name) for name in preload)
        run = Segtrace(xserver, executable, libraries, pause_frames=pause_frames, extra_env=extra_env)
        runs.append(run)
        return run

    yield start
    for run in runs:
        run.kill()
