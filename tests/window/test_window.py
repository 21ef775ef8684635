"""The window program under Xvfb, driven with real X input as a person would: quitting and dragging the light."""
import pytest

from harness.constants import EXITED_CLEANLY
from harness.pixels import assert_same_frames, brightest_spot
from harness.sessions import (DRAG_MOVES, FIRST_MOTION_FRAME, OUTSIDE_WINDOW, SETTLED_FRAME, light_pixel,
                              pointer_session, run_session)

# --- Quitting -------------------------------------------------------------------------------------------------


def pointer_inside(server):
    server.move_pointer(128, 128)


def escape_held_from_outside(server):
    """Escape goes down while the pointer is outside the window, then the pointer enters the window.

    SDL 1.2 drops a key release for a key its own key table says is up, and a release of a key the server
    thinks is up (a bare `xdotool keyup`) is no X event at all.  Without a window manager the keyboard focus
    follows the pointer; when it enters the window, the server sends the window a KeymapNotify and SDL copies
    the keys held into its table without producing any key-down event.  The release that follows therefore
    reaches the program as an SDL_KEYUP of Escape with no SDL_KEYDOWN before it.  Auto-repeat is switched off
    so that the held key sends no further presses, which would go to the window once it has the focus.
    """
    server.set_key_repeat(False)
    server.move_pointer(*OUTSIDE_WINDOW)
    server.key_down("Escape")
    server.move_pointer(128, 128)


# name: (input while paused after frame 1, quit input while paused after QUIT_AFTER)
QUITS = {
    "escape-pressed": (pointer_inside, lambda server, run: server.key_down("Escape")),
    "escape-released-alone": (escape_held_from_outside, lambda server, run: server.key_up("Escape")),
    "window-closed": (None, lambda server, run: run.request_close()),
}
QUIT_AFTER = 3


@pytest.mark.parametrize("how", sorted(QUITS))
def test_quit_input_ends_the_run_after_showing_its_frame(how, executable, launch, xserver):
    prepare, quit_input = QUITS[how]
    run = launch(executable, pause_frames=range(1, QUIT_AFTER + 3))
    run.wait_paused(1)
    run.window_id()
    if prepare:
        prepare(xserver)
    # The preparation is handled in frame 2; pausing after frame 3 shows it did not quit.
    run.resume(1)
    run.wait_paused(2)
    run.resume(2)
    run.wait_paused(QUIT_AFTER)
    before = run.screenshot_rgb()
    quit_input(xserver, run)
    run.resume(QUIT_AFTER)

    # The frame whose event phase saw the quit is still rendered, presented and flipped ...
    run.wait_paused(QUIT_AFTER + 1)
    shown = run.screenshot_rgb()
    run.resume(QUIT_AFTER + 1)
    # ... and it is the last one.
    status, out, _ = run.wait_exit_before(QUIT_AFTER + 2)
    assert (status, out) == (0, EXITED_CLEANLY)
    # Each interleaved pass re-traces a sixteenth of the pixels with fresh random numbers.
    assert shown != before


# --- Dragging the light ---------------------------------------------------------------------------------------

SHOTS = (FIRST_MOTION_FRAME, FIRST_MOTION_FRAME + 1, SETTLED_FRAME)
# The brightest square lies within this many pixels of the light's centre (see brightest_spot); a drag scale
# off by a factor of two, or a motion taken with the wrong sign, puts it 50 pixels or more away.
SPOT_TOLERANCE = 12


def test_left_button_drag_moves_the_light_from_the_next_frame_on(executable, launch, xserver):
    still = run_session(launch, executable, SETTLED_FRAME, shots=SHOTS)
    dragged = run_session(launch, executable, SETTLED_FRAME, pointer_session(xserver, 1), shots=SHOTS)

    # The scene of a frame is built before its events: its own motion shows only in the next frame.
    assert_same_frames({FIRST_MOTION_FRAME: dragged[FIRST_MOTION_FRAME]},
                       {FIRST_MOTION_FRAME: still[FIRST_MOTION_FRAME]}, "dragged")
    assert dragged[FIRST_MOTION_FRAME + 1] != still[FIRST_MOTION_FRAME + 1]

    expected = light_pixel(DRAG_MOVES)
    spot = brightest_spot(dragged[SETTLED_FRAME])
    assert abs(spot[0] - expected[0]) <= SPOT_TOLERANCE and abs(spot[1] - expected[1]) <= SPOT_TOLERANCE, \
        "light drawn around %s, expected around %s" % (spot, expected)
    # Without the drag the light stays in the top right corner.
    start = light_pixel([])
    still_spot = brightest_spot(still[SETTLED_FRAME])
    assert abs(still_spot[0] - start[0]) <= 2 * SPOT_TOLERANCE and still_spot[1] <= 2 * SPOT_TOLERANCE


@pytest.mark.parametrize("button", [None, 2, 3], ids=["no-button", "middle-button", "right-button"])
def test_motion_without_the_left_button_leaves_the_light(button, executable, launch, xserver):
    still = run_session(launch, executable, SETTLED_FRAME, shots=SHOTS)
    moved = run_session(launch, executable, SETTLED_FRAME, pointer_session(xserver, button), shots=SHOTS)
    # The random sequence is the same in every run, so an unmoved light gives the very same frames.
    assert_same_frames(moved, still, "moved without the left button")
