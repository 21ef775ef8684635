"""One run of segtrace-view under an X server: its window, its caption, real X input into it, its saved files."""
import re
import struct
import subprocess
import time

from Xlib import X, display as xdisplay
from Xlib.ext import xtest

from harness import programs
from harness.window import ProgramWindow, seam_environment, window_rgb

CAPTION = re.compile(r"^(?P<scene>.+) - (?P<passes>\d+) pass(es)? - (?P<rate>[\d.]+) passes/s - EV (?P<ev>[-+]\d+(\.\d+)?) "
                     r"- (?P<transfer>linear|srgb)(?P<paused> - paused)?$")
SAVED = re.compile(r"^saved (?P<png>\S+) (?P<exr>\S+) (?P<json>\S+): (?P<passes>\d+) passes, --size (?P<size>\S+) "
                   r"--view (?P<view>\S+) --seed (?P<seed>\d+)$")


class ViewerRun(ProgramWindow):
    """segtrace-view with `args`, in folder `cwd` (where it saves), on `server`; the seam library preloaded when
    `seams` (a dict of SEGTRACE_SEAM_* settings) is given; with `picture_only` (the default) no status line and
    no faint glass."""

    def __init__(self, server, executable, args=(), cwd=None, seams=None, env=None, picture_only=True):
        # The tests that compare the window with segtrace-render's picture see the picture alone.
        args = ("--picture-only", *args) if picture_only else tuple(args)
        run_env = seam_environment(server.env, extra_env=seams) if seams is not None else dict(server.env)
        run_env.update(env or {})
        super().__init__(server, executable, args, run_env, cwd)
        self.display = xdisplay.Display(server.display)
        self.lines = []

    def origin(self):
        """The window's top-left corner on the screen."""
        window = self.display.create_resource_object("window", self.window_id())
        at = window.translate_coords(self.display.screen().root, 0, 0)
        return -at.x, -at.y

    def caption(self):
        """The caption's fields, or None while it is not (yet) the viewer's."""
        match = CAPTION.match(self.title())
        return match.groupdict() if match else None

    def wait_caption(self, condition, timeout=60, what="the caption"):
        deadline = time.monotonic() + timeout
        while True:
            fields = self.caption()
            if fields and condition(fields):
                return fields
            if self.process.poll() is not None:
                raise AssertionError("segtrace-view exited (%s) while waiting for %s: %s"
                                     % (self.process.returncode, what, self.process.stderr.read()))
            if time.monotonic() > deadline:
                raise TimeoutError("%s never came; last caption %r" % (what, self.title()))
            time.sleep(0.05)

    def wait_passes(self, passes, timeout=60):
        return self.wait_caption(lambda f: int(f["passes"]) >= passes, timeout, "%d passes" % passes)

    # Real X input, through XTest; keys go to the window under the pointer.
    def _sync(self):
        self.display.sync()
        time.sleep(0.01)

    def move(self, x, y):
        left, top = self.origin()
        xtest.fake_input(self.display, X.MotionNotify, x=left + x, y=top + y)
        self._sync()

    def button(self, button, down):
        xtest.fake_input(self.display, X.ButtonPress if down else X.ButtonRelease, button)
        self._sync()

    def drag(self, button, start, end, steps=20, key=None):
        """Presses `button` at `start` (window pixels), moves to `end` in `steps` motions, releases; with `key`
        (a keysym name such as "Shift_L") held throughout."""
        self.move(*start)
        if key:
            self.key(key, True)
        self.button(button, True)
        for i in range(1, steps + 1):
            self.move(start[0] + (end[0] - start[0]) * i // steps, start[1] + (end[1] - start[1]) * i // steps)
        self.button(button, False)
        if key:
            self.key(key, False)

    def wheel(self, at, notches):
        """`notches` wheel steps at `at`: positive away from the user (button 4), negative towards (button 5)."""
        self.move(*at)
        for _ in range(abs(notches)):
            self.button(4 if notches > 0 else 5, True)
            self.button(4 if notches > 0 else 5, False)

    def key(self, name, down):
        from Xlib import XK
        code = self.display.keysym_to_keycode(XK.string_to_keysym(name))
        xtest.fake_input(self.display, X.KeyPress if down else X.KeyRelease, code)
        self._sync()

    def press(self, name):
        """A key pressed and released with the pointer over the window."""
        left, top = self.origin()
        self.move(4, 4)
        self.key(name, True)
        self.key(name, False)

    def read_line(self, timeout=60):
        """The next line the viewer prints on standard output."""
        import selectors
        selector = selectors.DefaultSelector()
        selector.register(self.process.stdout, selectors.EVENT_READ)
        if not selector.select(timeout):
            raise TimeoutError("segtrace-view printed nothing")
        line = self.process.stdout.readline()
        self.lines.append(line)
        return line.rstrip("\n")

    def pause_and_settle(self, settle=0.8):
        """Pauses (Space) and waits until the caption says paused and its pass count holds; returns that count."""
        self.press("space")
        fields = self.wait_caption(lambda f: f["paused"] is not None, what="the paused caption")
        while True:
            time.sleep(settle)
            again = self.caption()
            if again["passes"] == fields["passes"]:
                return int(fields["passes"])
            fields = again

    def save(self, timeout=60):
        """Presses S and returns the saved line's fields."""
        self.press("s")
        line = self.read_line(timeout)
        match = SAVED.match(line)
        assert match, "not a save line: %r" % line
        return match.groupdict()

    def screenshot_rgb(self, width, height):
        out = window_rgb(self.server, self.window_id())
        assert len(out) == width * height * 3, len(out)
        return out

    def quit(self, timeout=30):
        """Escape; returns (status, the rest of stdout, stderr)."""
        self.press("Escape")
        return self.wait_exit(timeout)

    def resident_kib(self):
        with open("/proc/%d/status" % self.process.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        raise RuntimeError("no VmRSS")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate()
        self.display.close()


def png_rgb(path):
    """A PNG's stored pixel bytes, R, G, B ("-set colorspace sRGB" keeps ImageMagick from converting the bytes of
    a PNG whose gAMA chunk says linear)."""
    return subprocess.run(["convert", str(path), "-set", "colorspace", "sRGB", "-depth", "8", "rgb:-"], check=True,
                          capture_output=True).stdout


def exr_floats(path):
    """(width, height, floats) of an EXR file's R, G, B channels, rows top first, through OpenEXR's reader."""
    pfm = str(path) + ".read.pfm"
    subprocess.run([programs.EXR_READ, str(path), pfm], check=True, capture_output=True)
    return pfm_floats(pfm)


def pfm_floats(path):
    """(width, height, floats) of a PFM file, rows top first (PFM stores them bottom first)."""
    data = open(path, "rb").read()
    parts = data.split(b"\n", 3)
    assert parts[0] == b"PF", parts[0]
    width, height = map(int, parts[1].split())
    scale = float(parts[2])
    order = "<" if scale < 0 else ">"
    floats = struct.unpack("%s%df" % (order, width * height * 3), parts[3][:width * height * 12])
    row = width * 3
    rows = [floats[r * row:(r + 1) * row] for r in range(height)]
    return width, height, tuple(v for r in reversed(rows) for v in r)
