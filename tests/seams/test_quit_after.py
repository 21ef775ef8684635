"""The seam library's scripted quit, which benchmarks rely on: SEGTRACE_SEAM_QUIT_AFTER=N renders exactly N frames."""
import os
import subprocess

import pytest

from harness.constants import EXITED_CLEANLY
from harness.seam_logs import read_events, read_locks
from harness.window import seam_environment

SDL_QUIT = 12


@pytest.mark.parametrize("frames", [1, 2, 37])
def test_quit_after_n_frames_without_an_x_server(frames, executable, tmp_path):
    """With SDL's dummy video driver: N flips, each after its frame was presented (the lock log writes one line per
    flip, numbered from 1), one SDL_QUIT handed to the program, status 0 and the clean-exit line."""
    events, locks = tmp_path / "events", tmp_path / "locks"
    env = seam_environment(os.environ, extra_env={
        "SDL_VIDEODRIVER": "dummy", "SEGTRACE_SEAM_QUIT_AFTER": str(frames),
        "SEGTRACE_SEAM_EVENT_LOG": str(events), "SEGTRACE_SEAM_LOCK_LOG": str(locks)})
    env.pop("DISPLAY", None)
    result = subprocess.run([executable], env=env, capture_output=True, text=True, timeout=60)
    assert (result.returncode, result.stdout, result.stderr) == (0, EXITED_CLEANLY, "")
    types, totals = read_events(events)
    assert totals["frames"] == frames
    assert types.get(SDL_QUIT) == 1
    assert [int(line["frame"]) for line in read_locks(locks)] == list(range(1, frames + 1))
