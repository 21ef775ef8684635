"""A real X server (Xvfb) and real X input through it."""
import os
import subprocess

from Xlib import X, display as xdisplay

SCREEN_SIZE = (640, 480)


class XServer:
    """An Xvfb server on a free display, started with -noreset so SDL's start-up is reliable."""

    def __init__(self):
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-noreset", "-nolisten", "tcp",
             "-screen", "0", "%dx%dx24" % SCREEN_SIZE],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("SDL_VIDEODRIVER", None)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True,
                              capture_output=True, text=True).stdout

    def move_pointer(self, x, y):
        """Moves the pointer to (x, y) on the screen; one call is one motion event.

        xdotool's --sync waits for the pointer to move, which never happens when
        it is already there, so that case sends nothing.
        """
        if self.pointer_position() == (x, y):
            return
        self.xdotool("mousemove", "--sync", x, y)

    def pointer_position(self):
        fields = dict(item.split(":") for item in self.xdotool("getmouselocation").split())
        return int(fields["x"]), int(fields["y"])

    def key_down(self, key):
        self.xdotool("keydown", key)

    def key_up(self, key):
        self.xdotool("keyup", key)

    def button_down(self, button):
        self.xdotool("mousedown", button)

    def button_up(self, button):
        self.xdotool("mouseup", button)

    def set_key_repeat(self, enabled):
        """Switches the server's auto-repeat, so that a held key sends no further presses."""
        d = xdisplay.Display(self.display)
        try:
            mode = X.AutoRepeatModeOn if enabled else X.AutoRepeatModeOff
            d.change_keyboard_control(auto_repeat_mode=mode)
            d.sync()
        finally:
            d.close()

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
