"""Fault paths: SDL failing to start or to open the window, and the screen refusing to be locked."""
import os
import time

import pytest
from Xlib import display as xdisplay
from Xlib.ext import res  # noqa: F401  (registers the X-Resource requests)

import memcheck
from frame_checks import impossible_pixels, lit_fraction

EXITED_CLEANLY = "Exited cleanly\n"

FAILURES = {
    # The X11 driver is asked for and there is no display to open.
    "sdl-init": ({"SDL_VIDEODRIVER": "x11", "DISPLAY": ""}, "Unable to init SDL: No available video device\n"),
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
def test_sdl_failure_under_memcheck_leaves_nothing_behind(failure, executable, paths, xserver, tmp_path):
    """The one message and status 1, no memory error, nothing of the program's own left allocated (the image and
    the scene are released on the way out), no process left in its session and no connection left on the
    X server."""
    env_change, message = FAILURES[failure]
    clients_before = x_clients(xserver)
    env = dict(xserver.env, LD_PRELOAD=paths("seams"), **env_change)
    log = tmp_path / "memcheck.log"
    process = memcheck.start([executable], env, log, paths("suppressions"))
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


def test_failed_screen_locks_skip_the_conversion_and_the_loop_goes_on(executable, launch, xserver, tmp_path):
    """Under X11 SDL gives a software screen that needs no lock, so the presenter never locks it.  Asked for
    asynchronous blits as well, SDL's X11 driver (with shared memory, on more than one processor) hands out a
    screen that must be locked; the seam then refuses every other lock, from the first frame on."""
    log = tmp_path / "locks"
    run = launch(executable, pause_frames=(33,), extra_env={
        "SEGTRACE_ROBUST_ASYNC_BLIT": "1", "SEGTRACE_ROBUST_FAIL_LOCK": "1", "SEGTRACE_ROBUST_LOCK_LOG": str(log)})
    run.wait_paused(33)
    shot = run.screenshot_rgb()
    run.request_close()
    run.resume(33)
    assert run.wait_exit() == (0, EXITED_CLEANLY, "")

    with open(log) as lines:
        # "frame N locks L failed F unlocks U mustlock M sum S" per flip
        frames = [dict(zip(words[0::2], words[1::2])) for words in map(str.split, lines)]
    if frames[0]["mustlock"] != "1":
        pytest.skip("SDL granted no asynchronous blits here (one processor or no shared memory)")

    assert len(frames) == 34
    black = fnv1a(bytes(256 * 256 * 4))
    previous = black
    for number, frame in enumerate(frames, start=1):
        refused = number % 2 == 1
        assert (frame["mustlock"], frame["locks"], frame["failed"], frame["unlocks"]) == \
            ("1", "1", "1" if refused else "0", "0" if refused else "1"), frame
        checksum = int(frame["sum"], 16)
        if refused:
            assert checksum == previous, "frame %d changed the screen without its lock" % number
        else:
            assert checksum != previous, "frame %d did not convert the image" % number
        previous = checksum
    assert impossible_pixels(shot) == {} and lit_fraction(shot) > 0.2


def fnv1a(data):
    value = 2166136261
    for byte in data:
        value = ((value ^ byte) * 16777619) & 0xffffffff
    return value
