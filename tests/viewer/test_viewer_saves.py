"""segtrace-view's saves when things go wrong: a full folder, a signal during the save, a signal the session
ignores.  A save is its three files or none, leaves no temporary file, and leaves the signals as it found them."""
import contextlib
import os
import queue
import signal
import subprocess
import threading
import time

import pytest

from harness.constants import EXITED_CLEANLY
from harness.viewer import ViewerRun


@pytest.fixture
def viewer(level):
    from harness import programs
    return programs.VIEWER[level]


@contextlib.contextmanager
def ignoring(signal_number):
    """The signal ignored in this process while programs are started, as nohup starts them (an ignored signal
    stays ignored across exec)."""
    previous = signal.signal(signal_number, signal.SIG_IGN)
    try:
        yield
    finally:
        signal.signal(signal_number, previous)


def saved_or_temporary(folder):
    return sorted(name for name in os.listdir(folder) if "segtrace-view-" in name)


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


def stderr_line_with(run, text, timeout):
    """The first line of the viewer's standard error that holds `text`; fails, rather than waits for ever, when
    none comes within `timeout` seconds."""
    lines = queue.Queue()
    threading.Thread(target=lambda: [lines.put(line) for line in iter(run.process.stderr.readline, "")],
                     daemon=True).start()
    deadline = time.monotonic() + timeout
    while True:
        try:
            line = lines.get(timeout=max(0.0, deadline - time.monotonic()))
        except queue.Empty:
            raise AssertionError("no line with %r on standard error within %d s" % (text, timeout)) from None
        if text in line:
            return line


def test_a_save_into_a_full_folder_leaves_no_file_and_the_session_goes_on(xserver, viewer, small_disk):
    """At 128x96 the PNG and the scene fit in 64 KiB and the EXR (147 kB) does not: nothing is saved, the next
    number stays free, and the viewer keeps running."""
    with ViewerRun(xserver, viewer, ("--size", "128x96", "--threads", "2"), cwd=small_disk) as run:
        run.wait_passes(1)
        run.press("s")
        line = stderr_line_with(run, "cannot save", timeout=30)
        assert line == ("segtrace-view: cannot save: cannot write 'segtrace-view-0001.exr': No space left on "
                        "device; nothing written\n"), line
        assert saved_or_temporary(small_disk) == []
        assert run.quit()[0:2] == (0, EXITED_CLEANLY)


def test_signals_ignored_or_handled_before_a_save_are_so_after_it(xserver, viewer, tmp_path):
    """Under nohup a hangup after a save changes nothing, and SIGTERM still ends the session cleanly (SDL's
    handler, as before any save)."""
    with ignoring(signal.SIGHUP):
        run = ViewerRun(xserver, viewer, ("--size", "64x64", "--threads", "2"), cwd=tmp_path)
    with run:
        run.wait_passes(1)
        assert run.save()["png"] == "segtrace-view-0001.png"
        run.process.send_signal(signal.SIGHUP)
        assert run.save()["png"] == "segtrace-view-0002.png", "the hangup ended the session"
        run.process.send_signal(signal.SIGTERM)
        status, out, err = run.wait_exit()
        assert (status, out) == (0, EXITED_CLEANLY), (status, err)


def test_a_signal_while_a_temporary_file_is_made_leaves_no_file(xserver, viewer, tmp_path):
    """With each temporary file's creation slowed down, a hangup sent while one exists (whichever thread of the
    viewer the kernel picks) ends the viewer by that signal with no file of the save left behind."""
    from harness.window import seam_environment
    for attempt in range(3):
        folder = tmp_path / str(attempt)
        folder.mkdir()
        env = seam_environment(xserver.env, extra_env={"SEGTRACE_SEAM_SLOW_MKSTEMP": "300"})
        with ViewerRun(xserver, viewer, ("--size", "64x64", "--threads", "4"), cwd=folder, env=env) as run:
            run.wait_passes(1)
            run.press("s")
            deadline = time.monotonic() + 30
            while not saved_or_temporary(folder):
                assert time.monotonic() < deadline and run.process.poll() is None, "no temporary file came"
                time.sleep(0.005)
            run.process.send_signal(signal.SIGHUP)
            status, out, err = run.wait_exit()
            assert status == -signal.SIGHUP, (status, err)
            assert saved_or_temporary(folder) == [], attempt
