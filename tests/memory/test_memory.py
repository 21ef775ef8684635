"""Memory: the frame loop allocates nothing, and memcheck finds no invalid access, uninitialised use or own leak."""
import os
import re

from harness import memcheck, programs
from harness.constants import EXITED_CLEANLY
from harness.seam_logs import read_allocations
from harness.window import seam_environment


def test_frames_allocate_nothing_once_the_scene_has_its_size(executable, launch, tmp_path, record_property):
    """Counted in-process: allocations made outside every SDL call (by the program's own code and the runtime
    serving it) stop after the first frame; SDL's own (its X11 flip syncs with the server) are reported."""
    log = tmp_path / "allocations"
    run = launch(executable, extra_env={
        "SEGTRACE_SEAM_ALLOC_LOG": str(log), "SEGTRACE_SEAM_ALLOC_FRAMES": "1,2,10,50",
        "SEGTRACE_SEAM_QUIT_AFTER": "50"})
    assert run.wait_exit(timeout=60) == (0, EXITED_CLEANLY, "")
    counts = read_allocations(log)
    record_property("allocations", counts)
    own = {frame: counts[frame][0] for frame in (1, 2, 10, 50)}
    assert own[2] == own[1] and own[10] == own[1] and own[50] == own[1], own
    # Start-up allocates the image and the scene's storage; "Exited cleanly" then gets stdout its buffer.
    assert own[1] > 0 and counts["exit"][0] == own[1] + 1


def test_memcheck_of_10_and_50_frames(executable, xserver, tmp_path, record_property):
    """Two runs under memcheck that quit after frame 10 and after frame 50.  The frame clock makes the caption
    change in frames 2 to 4 of both runs and never again, so the runs differ in frames only."""
    reports = {}
    processes = {}
    for frames in (10, 50):
        env = seam_environment(xserver.env, extra_env={
            "SEGTRACE_SEAM_QUIT_AFTER": str(frames), "SEGTRACE_SEAM_FRAME_CLOCK": "3"})
        log = tmp_path / ("memcheck-%d.log" % frames)
        processes[frames] = (memcheck.start([executable], env, log), log)
    for frames, (process, log) in processes.items():
        reports[frames] = memcheck.finish(process, log, timeout=600)

    for frames, report in reports.items():
        assert (report.status, report.stdout) == (0, EXITED_CLEANLY), report.log[-3000:]
        assert report.errors == 0, report.log[-3000:]
        assert report.own_allocations() == []
    short, long = reports[10], reports[50]
    record_property("heap", {frames: (r.allocs, r.frees, r.bytes_allocated, r.blocks_in_use)
                             for frames, r in reports.items()})
    # What frames 11 to 50 allocated they freed again: the runs end with the same blocks in use.
    assert (long.allocs - short.allocs) == (long.frees - short.frees)
    assert (long.bytes_in_use, long.blocks_in_use) == (short.bytes_in_use, short.blocks_in_use)


def test_memcheck_report_names_a_leak_of_the_programs_own_code(tmp_path):
    """The check above can fail: a program of this tree that leaks is caught, both its lost and its still
    reachable block, and no library's block is taken for its own."""
    log = tmp_path / "probe.log"
    report = memcheck.finish(memcheck.start([programs.LEAK_PROBE], dict(os.environ), log), log, timeout=120)
    assert report.status == 99
    own = report.own_allocations()
    assert len(own) == 2, report.log
    kinds = sorted(re.search(r"are (definitely lost|still reachable)", headline).group(1) for headline, _ in own)
    assert kinds == ["definitely lost", "still reachable"]

