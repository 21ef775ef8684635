"""Long runs: clock() is 32 bits wide and wraps after about 36 minutes of processor time; the caption goes on."""
import os
import re
import time

import pytest

EXITED_CLEANLY = "Exited cleanly\n"
CAPTION_INTERVAL = 1000000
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


def signed32(value):
    return (value + 2 ** 31) % 2 ** 32 - 2 ** 31


def read_captions(path):
    """(clock, flips, title, icon) per SDL_WM_SetCaption call, from the pause seam's caption log."""
    if not os.path.exists(path):
        return []
    with open(path) as log:
        rows = [line.rstrip("\n").split("\t") for line in log if line.endswith("\n")]
    return [(int(clock), int(flips), title, icon) for clock, flips, title, icon in rows]


@pytest.mark.parametrize("start", sorted(STARTS))
def test_caption_keeps_its_pace_across_the_clock_wrap(start, executable, launch, tmp_path):
    """Six captions over six seconds of processor time, the clock wrapping in the second: each comes just over
    1 000 000 ticks after the one before, the difference taken as a signed 32-bit value, and counts the frames
    flipped since."""
    log = str(tmp_path / "captions")
    first, as_read = STARTS[start]
    run = launch(executable, preload=("seams",), extra_env={
        "SEGTRACE_SEAM_CAPTION_LOG": log, "SEGTRACE_SEAM_CLOCK_START": str(first)})
    deadline = time.monotonic() + 120
    while len(read_captions(log)) < CAPTIONS:
        assert run.process.poll() is None, run.process.communicate()
        assert time.monotonic() < deadline, "only %d captions" % len(read_captions(log))
        time.sleep(0.05)
    run.request_close()
    assert run.wait_exit() == (0, EXITED_CLEANLY, "")

    captions = read_captions(log)[:CAPTIONS]
    clocks = [signed32(first)] + [clock for clock, _, _, _ in captions]
    flips = [0] + [f for _, f, _, _ in captions]
    intervals = [signed32(later - earlier) for earlier, later in zip(clocks, clocks[1:])]
    assert all(CAPTION_INTERVAL - LOG_SLACK < t < CAPTION_INTERVAL + REPORT_LATE for t in intervals), intervals
    # The wrap falls in the second interval: one reading before it, four after.
    wrapped = [i for i, (a, b) in enumerate(zip(clocks, clocks[1:])) if as_read(b) < as_read(a)]
    assert wrapped == [1], clocks
    for (clock, flip, title, icon), previous in zip(captions, flips):
        assert re.fullmatch(r"fps:[0-9]+\.00", title) and icon == "..."
        assert int(title[4:-3]) == flip - previous
