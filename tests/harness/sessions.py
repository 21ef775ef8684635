"""Scripted user sessions of the window program: drags as a person makes them, and where they put the light."""
from harness.constants import EXITED_CLEANLY, WINDOW_SIZE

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


