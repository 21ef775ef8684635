"""A long run: 20 000 frames of real X input, with memory that stops growing and a last frame the renderer replays."""
import os
import random
import threading
import time

from Xlib import X, XK, display as xdisplay
from Xlib.ext import xtest

from harness.constants import EXITED_CLEANLY, WINDOW_SIZE
from harness.pixels import first_difference
from harness.seam_logs import read_motions

FRAMES = 20000
SAMPLE_EVERY = 1000
# Resident memory may differ by this much between the sample after frame 1000 and any later one.
GROWTH_LIMIT = 64 * 1024
# Keys pressed and released in the window: letters, digits, modifiers, editing and function keys, never Escape.
KEYS = ("a", "z", "1", "space", "Return", "Tab", "BackSpace", "Shift_L", "Control_L", "Alt_L", "F1", "Left", "Up",
        "Delete", "Home")
SEED = 20000


class InputScript(threading.Thread):
    """Real X input (XTest) into the window until stopped: drags inside it, drags that leave it and come back,
    drags that start outside it, clicks of every pointer button and presses of keys other than Escape, in a
    seeded random order.  Every action ends with all buttons and keys up."""

    def __init__(self, display_name, window):
        super().__init__(daemon=True)
        self.display = xdisplay.Display(display_name)
        root = self.display.screen().root
        origin = self.display.create_resource_object("window", window).translate_coords(root, 0, 0)
        self.left, self.top = -origin.x, -origin.y
        self.screen = (self.display.screen().width_in_pixels, self.display.screen().height_in_pixels)
        self.buttons = len(self.display.get_pointer_mapping())
        self.keycodes = [self.display.keysym_to_keycode(XK.string_to_keysym(k)) for k in KEYS]
        self.rng = random.Random(SEED)
        self.stopping = threading.Event()
        self.actions = {"drag-inside": 0, "drag-out-and-back": 0, "drag-from-outside": 0, "click": 0, "key": 0}
        self.error = None

    def inside(self):
        return (self.left + self.rng.randrange(8, WINDOW_SIZE - 8), self.top + self.rng.randrange(8, WINDOW_SIZE - 8))

    def outside(self):
        return (self.left + WINDOW_SIZE + self.rng.randrange(10, 200), self.top + self.rng.randrange(0, 300))

    def move(self, x, y):
        xtest.fake_input(self.display, X.MotionNotify, x=x, y=y)
        self.display.sync()
        time.sleep(0.004)

    def press(self, kind, detail):
        xtest.fake_input(self.display, kind, detail)
        self.display.sync()
        time.sleep(0.004)

    def path(self, start, end, steps):
        for i in range(1, steps + 1):
            self.move(start[0] + (end[0] - start[0]) * i // steps, start[1] + (end[1] - start[1]) * i // steps)

    def drag(self, start, points):
        self.move(*start)
        self.press(X.ButtonPress, 1)
        here = start
        for point in points:
            self.path(here, point, self.rng.randrange(2, 6))
            here = point
        self.press(X.ButtonRelease, 1)

    def act(self):
        kind = self.rng.choice(sorted(self.actions))
        self.actions[kind] += 1
        if kind == "drag-inside":
            self.drag(self.inside(), [self.inside() for _ in range(self.rng.randrange(1, 4))])
        elif kind == "drag-out-and-back":
            start = self.inside()
            self.drag(start, [self.outside(), (start[0] + self.rng.randrange(-6, 7), start[1])])
        elif kind == "drag-from-outside":
            self.drag(self.outside(), [self.inside(), self.inside()])
        elif kind == "click":
            self.move(*self.inside())
            for button in range(1, self.buttons + 1):
                self.press(X.ButtonPress, button)
                self.press(X.ButtonRelease, button)
        else:
            self.move(*self.inside())   # keys go to the window under the pointer
            keycode = self.rng.choice(self.keycodes)
            self.press(X.KeyPress, keycode)
            self.press(X.KeyRelease, keycode)

    def run(self):
        try:
            while not self.stopping.is_set():
                self.act()
        except Exception as error:   # reported by the test, which must not hang on a dead input thread
            self.error = error

    def stop(self):
        self.stopping.set()
        self.join(timeout=30)
        assert not self.is_alive() and self.error is None, self.error

    def quit_with_escape(self):
        """The pointer onto the window, no button held, and one Escape press and release."""
        self.move(self.left + WINDOW_SIZE // 2, self.top + WINDOW_SIZE // 2)
        escape = self.display.keysym_to_keycode(XK.string_to_keysym("Escape"))
        self.press(X.KeyPress, escape)
        self.press(X.KeyRelease, escape)
        self.display.close()


def resident_bytes(pid):
    with open("/proc/%d/statm" % pid) as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def test_twenty_thousand_frames_of_real_input(level, executable, launch, xserver, reference_frame, tmp_path,
                                              record_property):
    motion_log = tmp_path / "motions"
    samples = list(range(SAMPLE_EVERY, FRAMES + 1, SAMPLE_EVERY))
    last = FRAMES + 1
    run = launch(executable, pause_frames=samples + [last], extra_env={"SEGTRACE_SEAM_MOTION_LOG": str(motion_log)})
    script = InputScript(xserver.display, run.window_id())
    script.start()

    resident = {}
    for frame in samples:
        run.wait_paused(frame, timeout=300)
        resident[frame] = resident_bytes(run.process.pid)
        if frame == FRAMES:
            # The script finishes its action, so no button is held; Escape then comes in the event phase of the
            # last frame, which is still rendered, presented and flipped.
            script.stop()
            script.quit_with_escape()
        run.resume(frame)
    run.wait_paused(last, timeout=60)
    shown = run.screenshot_rgb()
    run.resume(last)
    status, out, err = run.wait_exit(timeout=60)
    record_property("resident bytes", resident)
    record_property("actions", script.actions)
    assert (status, out, err) == (0, EXITED_CLEANLY, "")

    growth = max(resident.values()) - resident[SAMPLE_EVERY]
    assert growth <= GROWTH_LIMIT, "resident memory grew by %d bytes after frame %d: %s" % (
        growth, SAMPLE_EVERY, resident)

    # The drags the program applied: the motions after which it read the left button as held.
    motions = read_motions(motion_log)
    drags = [(frame, dx, dy) for frame, dx, dy, buttons in motions if buttons >= 0 and buttons & 1]
    record_property("motions", len(motions))
    record_property("drags", len(drags))
    assert min(script.actions.values()) > 0, script.actions
    # The input reached the program all through the run, and not every motion was a drag.
    assert len(drags) > 100 and len(motions) > len(drags)
    assert max(frame for frame, _, _ in drags) > FRAMES - 2 * SAMPLE_EVERY
    assert all(frame <= last for frame, _, _, _ in motions)

    expected = reference_frame(level, last, drags)
    assert shown == expected, "frame %d: %s" % (last, first_difference(shown, expected))
