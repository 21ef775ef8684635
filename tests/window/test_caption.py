"""The caption: frames per second of processor time, once a second, on and on across clock()'s 32-bit wrap."""
import re
import time

import pytest

from harness.constants import CAPTION_INTERVAL, EXITED_CLEANLY
from harness.seam_logs import read_captions, signed32

# A report comes in the first frame after the interval; a frame takes a few milliseconds of processor time.
REPORT_LATE = 200000
# The log's clock() reading follows the program's own one within microseconds.
LOG_SLACK = 20000
CAPTIONS = 6

# clock() starts 1.5 s of processor time before a wrap, and how the wrap shows in the readings.
STARTS = {
    # clock_t is a signed 32-bit long: from 2147483647 to -2147483648.
    "signed-wrap": (2 ** 31 - 1500000, lambda clock: clock),
    # The same bits as unsigned: from 0xffffffff to 0.
    "unsigned-wrap": (2 ** 32 - 1500000, lambda clock: clock % 2 ** 32),
}


def settled_title(run, log):
    """The window's title and icon title together with the last caption logged, read while none came between."""
    for _ in range(50):
        before = read_captions(log)
        title, icon = run.title(), run.icon_title()
        if read_captions(log) == before:
            return title, icon, before[-1]
    raise AssertionError("the caption kept changing while it was read")


@pytest.mark.parametrize("start", sorted(STARTS))
def test_caption_keeps_its_pace_across_the_clock_wrap(start, executable, launch, tmp_path):
    """No caption before the first interval; then six over six seconds of processor time, the clock wrapping in
    the second: each comes just over 1 000 000 ticks after the one before, the difference taken as a signed
    32-bit value, counts the frames flipped since, and is what the window shows."""
    log = str(tmp_path / "captions")
    first, as_read = STARTS[start]
    run = launch(executable, pause_frames=[1], extra_env={
        "SEGTRACE_SEAM_CAPTION_LOG": log, "SEGTRACE_SEAM_CLOCK_START": str(first)})
    run.wait_paused(1)
    assert (run.title(), run.icon_title(), read_captions(log)) == ("", None, [])
    run.resume(1)

    deadline = time.monotonic() + 120
    while len(read_captions(log)) < CAPTIONS:
        assert run.process.poll() is None, run.process.communicate()
        assert time.monotonic() < deadline, "only %d captions" % len(read_captions(log))
        time.sleep(0.05)
    title, icon, last = settled_title(run, log)
    run.request_close()
    assert run.wait_exit() == (0, EXITED_CLEANLY, "")
    assert (title, icon) == (last[2], "...")

    captions = read_captions(log)[:CAPTIONS]
    clocks = [signed32(first)] + [clock for clock, _, _, _ in captions]
    flips = [0] + [f for _, f, _, _ in captions]
    intervals = [signed32(later - earlier) for earlier, later in zip(clocks, clocks[1:])]
    assert all(CAPTION_INTERVAL - LOG_SLACK < t < CAPTION_INTERVAL + REPORT_LATE for t in intervals), intervals
    # The wrap falls in the second interval: one reading before it, four after.
    wrapped = [i for i, (a, b) in enumerate(zip(clocks, clocks[1:])) if as_read(b) < as_read(a)]
    assert wrapped == [1], clocks
    for (clock, flip, caption, icon_caption), previous in zip(captions, flips):
        # The count is the frames flipped since the previous report (it is set before this frame's flip).
        assert re.fullmatch(r"fps:[0-9]+\.00", caption) and icon_caption == "..."
        assert caption == "fps:%d.00" % (flip - previous)
