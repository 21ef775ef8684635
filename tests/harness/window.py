"""One run of a segtrace window program under an X server, with the seam library preloaded."""
import os
import shutil
import subprocess
import tempfile
import time

from Xlib import X, display as xdisplay, protocol

from harness import programs
from harness.constants import SCREENSHOT_BYTES


def seam_environment(base, pause_frames=(), seam_dir=None, extra_env=None):
    """`base` with the seam library preloaded and its settings (tests/seams/segtrace_seams.c) added."""
    env = dict(base)
    env["LD_PRELOAD"] = programs.SEAMS
    if seam_dir:
        env["SEGTRACE_SEAM_DIR"] = seam_dir
    if pause_frames:
        env["SEGTRACE_SEAM_PAUSE_FRAMES"] = ",".join(str(f) for f in pause_frames)
    env.update(extra_env or {})
    return env


def window_rgb(server, window):
    """Window `window`'s pixels as bytes R, G, B, row by row, read back from the X server."""
    return subprocess.run(["import", "-window", str(window), "-depth", "8", "rgb:-"], env=server.env,
                          capture_output=True, check=True).stdout


class ProgramWindow:
    """A program started from `executable` with `args` and environment `env`, in folder `cwd`, on `server`, its
    output read through pipes, and its top-level window.  Subclasses define kill()."""

    def __init__(self, server, executable, args, env, cwd=None):
        self.server = server
        self.executable = executable
        self.process = subprocess.Popen([executable, *map(str, args)], cwd=cwd, env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        self.window = None

    def window_id(self, timeout=30):
        """The top-level window, found by its WM_CLASS (the executable's name) once it is mapped."""
        if self.window is None:
            name = os.path.basename(self.executable)
            out = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--classname", name],
                                 env=self.server.env, capture_output=True, text=True, timeout=timeout).stdout
            self.window = int(out.split()[0])
        return self.window

    def title(self):
        return self.server.xdotool("getwindowname", self.window_id()).strip()

    def wait_exit(self, timeout=30):
        """Waits for the exit; returns (status, stdout, stderr).  A program still running is killed."""
        try:
            out, err = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise
        return self.process.returncode, out, err

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()


class WindowRun(ProgramWindow):
    """One run of a segtrace executable, with the test seams preloaded.

    pause_frames: frame numbers after whose SDL_Flip the program waits until resume(frame) is called.
    extra_env: more SEGTRACE_SEAM_* settings (see tests/seams/segtrace_seams.c) or SDL settings.
    """

    def __init__(self, server, executable, pause_frames=(), extra_env=None):
        self.seam_dir = tempfile.mkdtemp(prefix="segtrace-seam-")
        super().__init__(server, executable, (), seam_environment(server.env, pause_frames, self.seam_dir, extra_env))

    def reached(self, frame):
        """Whether the program has paused after flipping frame `frame` (it must be in pause_frames)."""
        return os.path.exists(os.path.join(self.seam_dir, "paused-%d" % frame))

    def wait_paused(self, frame, timeout=60):
        marker = os.path.join(self.seam_dir, "paused-%d" % frame)
        deadline = time.monotonic() + timeout
        while not os.path.exists(marker):
            if self.process.poll() is not None:
                raise RuntimeError("segtrace exited with %s before frame %d: %s"
                                   % (self.process.returncode, frame, self.process.stdout.read()))
            if time.monotonic() > deadline:
                raise TimeoutError("segtrace did not reach frame %d" % frame)
            time.sleep(0.005)

    def resume(self, frame):
        open(os.path.join(self.seam_dir, "resume-%d" % frame), "w").close()

    def play(self, until, actions=None, shots=()):
        """Steps the paused program through its frames up to `until`, where it is left paused.

        While paused after frame f it takes a screenshot if f is in `shots` and then calls actions[f]();
        the input an action sends is handled in the event phase of frame f + 1.  Every frame named in
        `actions`, `shots` and `until` must be in pause_frames.  Returns {frame: screenshot}.
        """
        actions = actions or {}
        screenshots = {}
        for frame in sorted(set(actions) | set(shots) | {until}):
            self.wait_paused(frame)
            if frame in shots:
                screenshots[frame] = self.screenshot_rgb()
            if frame in actions:
                actions[frame]()
            if frame != until:
                self.resume(frame)
        return screenshots

    def screenshot_rgb(self):
        """The window's pixels as 256*256*3 bytes (R, G, B), read back from the X server."""
        out = window_rgb(self.server, self.window_id())
        if len(out) != SCREENSHOT_BYTES:
            raise RuntimeError("unexpected screenshot size %d" % len(out))
        return out

    def pointer_onto_window(self, x=128, y=128):
        self.server.move_pointer(x, y)

    def request_close(self):
        """What a window manager sends when the user closes the window: WM_DELETE_WINDOW."""
        d = xdisplay.Display(self.server.display)
        try:
            window = d.create_resource_object("window", self.window_id())
            protocols = d.intern_atom("WM_PROTOCOLS")
            delete = d.intern_atom("WM_DELETE_WINDOW")
            event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                                 data=(32, [delete, X.CurrentTime, 0, 0, 0]))
            window.send_event(event, event_mask=X.NoEventMask)
            # A round trip: once it is back the server has passed the message on, so the program's next
            # event phase sees it.
            d.sync()
        finally:
            d.close()

    def icon_title(self):
        """The window's WM_ICON_NAME, or None when none was set."""
        d = xdisplay.Display(self.server.display)
        try:
            return d.create_resource_object("window", self.window_id()).get_wm_icon_name()
        finally:
            d.close()

    def wait_exit_before(self, frame, timeout=30):
        """Like wait_exit, but fails as soon as the program pauses after `frame` (in pause_frames) instead."""
        deadline = time.monotonic() + timeout
        while self.process.poll() is None:
            if self.reached(frame):
                self.kill()
                raise AssertionError("segtrace went on to frame %d" % frame)
            if time.monotonic() > deadline:
                self.kill()
                raise TimeoutError("segtrace did not exit")
            time.sleep(0.005)
        return self.wait_exit()

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate()
        shutil.rmtree(self.seam_dir, ignore_errors=True)
