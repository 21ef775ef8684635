"""Scripted user sessions shared by the end-to-end tests, and the pixel measures their frames are compared with."""
from harness import WINDOW_SIZE

EXITED_CLEANLY = "Exited cleanly\n"

# A drag as a person makes it: the pointer enters the window, the button goes down, the mouse moves in two
# steps, the button comes up.  Each step happens while the program is paused after one frame, so it is handled
# in the event phase of the next frame.  The light starts at (0.5, 0.5), the window's top right corner, and
# these moves bring it to (0.1, 0.0), just right of the window's centre.
DRAG_START = (200, 60)
DRAG_MOVES = ((-20, 20), (-20, 30))
# Input sent while paused after frame f reaches the event phase of frame f + 1.
POINTER_ENTERS_AFTER = 1
FIRST_MOTION_FRAME = POINTER_ENTERS_AFTER + 2
LAST_MOTION_FRAME = FIRST_MOTION_FRAME + len(DRAG_MOVES) - 1
# The motion of frame f moves the light of frame f + 1; sixteen interleaved passes later every pixel shows it.
SETTLED_FRAME = LAST_MOTION_FRAME + 16
# The pointer may start outside the window only in tests that want it there.
OUTSIDE_WINDOW = (400, 400)


def pointer_session(server, button, start=DRAG_START, moves=DRAG_MOVES):
    """The actions {paused-after frame: callable} of a drag with `button` held (None: no button at all).

    Timing matters because SDL_GetMouseState reports the buttons as they are after the whole X queue was
    read, not as they were when a motion event happened:
    - the pointer enters the window one frame before the press: entering is itself a motion, from where
      SDL last saw the pointer, and with the button already down it would count as a drag;
    - the press comes with the first move, each further move in a frame of its own;
    - the release comes one frame after the last move: released in the same frame, the last move would
      find the button up and be ignored.
    One xdotool mousemove is one motion event of exactly the distance moved.
    """
    x, y = start
    actions = {POINTER_ENTERS_AFTER: lambda: server.move_pointer(*start)}
    for i, (dx, dy) in enumerate(moves):
        x, y = x + dx, y + dy
        steps = []
        if i == 0 and button is not None:
            steps.append(lambda: server.button_down(button))
        steps.append(lambda x=x, y=y: server.move_pointer(x, y))
        actions[POINTER_ENTERS_AFTER + 1 + i] = lambda steps=steps: [step() for step in steps]
    if button is not None:
        actions[POINTER_ENTERS_AFTER + 1 + len(moves)] = lambda: server.button_up(button)
    return actions


def drag_events(moves=DRAG_MOVES):
    """The (frame, dx, dy) motion events with the left button held that a left-button session delivers."""
    return [(FIRST_MOTION_FRAME + i, dx, dy) for i, (dx, dy) in enumerate(moves)]


def run_session(launch, executable, last, actions=None, shots=()):
    """Plays a session to frame `last`, closes the window and checks the clean exit; returns the screenshots."""
    actions = actions or {}
    run = launch(executable, pause_frames=sorted(set(actions) | set(shots) | {last}))
    frames = run.play(last, actions, shots)
    run.request_close()
    run.resume(last)
    status, out, _ = run.wait_exit()
    assert (status, out) == (0, EXITED_CLEANLY)
    return frames


def light_pixel(moves):
    """Where the centre of the light bar is drawn after `moves`: (column, row), fractional.

    The light starts at (0.5, 0.5) in scene units and moves by 0.01 per pixel of motion, downwards when the
    mouse moves down; the window shows x and y from -0.5 to 0.5 on 256 pixels, y upwards.
    """
    x = 0.5 + 0.01 * sum(dx for dx, _ in moves)
    y = 0.5 - 0.01 * sum(dy for _, dy in moves)
    return (x + 0.5) * WINDOW_SIZE, (0.5 - y) * WINDOW_SIZE


def brightest_spot(rgb, box=24):
    """The centre (column, row) of the box x box square with the largest sum of channels.

    With eight samples per pixel each pixel is very noisy, but the light bar lights its neighbourhood most,
    so the brightest square sits on it (within about half a square).
    """
    n = WINDOW_SIZE
    # Summed-area table of the channel sums.
    table = [[0] * (n + 1) for _ in range(n + 1)]
    for row in range(n):
        running = 0
        above, here = table[row], table[row + 1]
        base = row * n * 3
        for column in range(n):
            i = base + 3 * column
            running += rgb[i] + rgb[i + 1] + rgb[i + 2]
            here[column + 1] = above[column + 1] + running
    best = None
    for row in range(n - box + 1):
        top, bottom = table[row], table[row + box]
        for column in range(n - box + 1):
            total = bottom[column + box] - bottom[column] - top[column + box] + top[column]
            if best is None or total > best[0]:
                best = (total, column + box / 2, row + box / 2)
    return best[1], best[2]


def differing_pixels(a, b):
    """How many pixels of two RGB screenshots differ in at least one channel."""
    if a == b:
        return 0
    return sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])


def assert_same_frames(actual, expected, what):
    """Both {frame: screenshot} hold the same frames, byte for byte."""
    assert sorted(actual) == sorted(expected)
    for frame in sorted(expected):
        count = differing_pixels(actual[frame], expected[frame])
        assert count == 0, "%s: frame %d differs in %d pixels" % (what, frame, count)
