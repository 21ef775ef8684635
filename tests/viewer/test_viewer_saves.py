"""segtrace-view's saves when things go wrong: a full folder, a signal during the save, a signal the session
ignores.  A save is its three files or none, leaves no temporary file, and leaves the signals as it found them."""
import contextlib
import os
import queue
import signal
import threading
import time

from harness.constants import EXITED_CLEANLY
from harness.viewer import ViewerRun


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


def stderr_line_with(run, text, timeout=30):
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


def ctrl_s(run):
    run.key("Control_L", True)
    run.press("s")
    run.key("Control_L", False)


def test_ctrl_s_saves_again_over_the_same_files_and_a_failed_one_keeps_them(xserver, viewer, small_disk):
    """Ctrl-S writes the last save's three names again, each file replaced whole (a new file renamed over the
    old): no new number, no temporary file left.  When the folder is full it says so and the older files stay
    byte for byte.  Before any save it is S."""
    from harness import png_chunks
    with ViewerRun(xserver, viewer, ("--size", "16x16", "--threads", "2"), cwd=small_disk) as run:
        run.wait_passes(1)
        ctrl_s(run)
        first = run.read_line()
        assert first.startswith("saved segtrace-view-0001.png segtrace-view-0001.exr segtrace-view-0001.json:")
        names = ["segtrace-view-0001." + ext for ext in ("png", "exr", "json")]
        inodes = [os.stat(small_disk / name).st_ino for name in names]
        run.press("e")
        run.wait_caption(lambda f: f["ev"] == "+1")
        ctrl_s(run)
        again = run.read_line()
        assert again.startswith("saved segtrace-view-0001.png segtrace-view-0001.exr segtrace-view-0001.json:")
        assert saved_or_temporary(small_disk) == sorted(names)
        assert all(os.stat(small_disk / name).st_ino != inode for name, inode in zip(names, inodes))
        assert dict(png_chunks.text(small_disk / names[0]))["Exposure"] == "1"

        kept = {name: (small_disk / name).read_bytes() for name in names}
        with contextlib.suppress(OSError), open(small_disk / "filler", "wb") as filler:   # the rest of the 64 KiB
            while True:
                filler.write(b"\0" * 4096)
                filler.flush()
        run.press("d")
        run.wait_caption(lambda f: f["ev"] == "+0")
        ctrl_s(run)
        line = stderr_line_with(run, "cannot save")
        assert "cannot save: cannot write 'segtrace-view-0001." in line and "No space left on device" in line, line
        assert saved_or_temporary(small_disk) == sorted(names)
        assert {name: (small_disk / name).read_bytes() for name in names} == kept
        assert run.quit()[0:2] == (0, EXITED_CLEANLY)
