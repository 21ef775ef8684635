"""A screen that must be locked and refuses: the frame's conversion is skipped and the loop goes on."""
import pytest

from harness.constants import EXITED_CLEANLY, WINDOW_SIZE
from harness.pixels import fnv1a, impossible_pixels, lit_fraction
from harness.seam_logs import read_locks


def test_failed_screen_locks_skip_the_conversion_and_the_loop_goes_on(executable, launch, tmp_path):
    """Under X11 SDL gives a software screen that needs no lock, so the presenter never locks it.  Asked for
    asynchronous blits as well, SDL's X11 driver (with shared memory, on more than one processor) hands out a
    screen that must be locked; the seam then refuses every other lock, from the first frame on."""
    log = tmp_path / "locks"
    run = launch(executable, pause_frames=(33,), extra_env={
        "SEGTRACE_SEAM_ASYNC_BLIT": "1", "SEGTRACE_SEAM_FAIL_LOCK": "odd", "SEGTRACE_SEAM_LOCK_LOG": str(log)})
    run.wait_paused(33)
    shot = run.screenshot_rgb()
    run.request_close()
    run.resume(33)
    assert run.wait_exit() == (0, EXITED_CLEANLY, "")

    frames = read_locks(log)
    if frames[0]["mustlock"] != "1":
        pytest.skip("SDL granted no asynchronous blits here (one processor or no shared memory)")

    assert len(frames) == 34
    black = fnv1a(bytes(WINDOW_SIZE * WINDOW_SIZE * 4))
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
