"""SDL failing to start or to open the window: one line, status 1, and nothing left behind."""
import os
import time

import pytest
from Xlib import display as xdisplay
from Xlib.ext import res  # noqa: F401  (registers the X-Resource requests)

from harness import memcheck
from harness.window import seam_environment

FAILURES = {
    # SDL_Init finds no video driver of that name.
    "no-such-driver": ({"SDL_VIDEODRIVER": "segtrace-no-such-driver"},
                       "Unable to init SDL: No available video device\n"),
    # The X11 driver is asked for and there is no display to open.
    "no-display": ({"SDL_VIDEODRIVER": "x11", "DISPLAY": ""}, "Unable to init SDL: No available video device\n"),
    # SDL is up (connected to the server, its windows created) when the video mode is refused.
    "video-mode": ({"SEGTRACE_SEAM_FAIL_VIDEO": "Couldn't find matching visual"},
                   "Unable to set 256x256 video: Couldn't find matching visual\n"),
}


def x_clients(server):
    d = xdisplay.Display(server.display)
    try:
        return len(d.res_query_clients().clients) - 1   # less this connection
    finally:
        d.close()


def processes_in_session(session):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[3]) == session:   # the session id
                found.append(int(entry))
    return found


@pytest.mark.parametrize("failure", sorted(FAILURES))
def test_sdl_failure_under_memcheck_leaves_nothing_behind(failure, executable, xserver, tmp_path):
    """The one message and status 1, no memory error, nothing of the program's own left allocated (the image and
    the scene are released on the way out), no process left in its session and no connection left on the
    X server."""
    env_change, message = FAILURES[failure]
    clients_before = x_clients(xserver)
    env = seam_environment(xserver.env, extra_env=env_change)
    log = tmp_path / "memcheck.log"
    process = memcheck.start([executable], env, log)
    report = memcheck.finish(process, log, timeout=120)

    assert (report.status, report.stdout) == (1, message)
    assert report.errors == 0, report.log[-3000:]
    assert report.own_allocations() == []
    assert processes_in_session(process.pid) == []
    # The server notices the closed connection on its own time.
    deadline = time.monotonic() + 10
    while x_clients(xserver) != clients_before and time.monotonic() < deadline:
        time.sleep(0.05)
    assert x_clients(xserver) == clients_before
