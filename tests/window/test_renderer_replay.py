"""The window's frames, byte for byte, are segtrace-render's replay of the same input."""
import pytest

from harness.pixels import assert_same_frames
from harness.sessions import SETTLED_FRAME, drag_events, pointer_session, run_session


def press_and_move_in_one_frame(server):
    """The button goes down and the pointer moves once by (13, 21) while the program is paused after frame 17;
    frame 18's event phase sees both (SDL reports the button state after the whole queue is read), so the drag
    belongs to frame 18.  The button comes up after frame 18."""
    def press_and_move():
        server.button_down(1)
        server.xdotool("mousemove_relative", "--sync", "--", 13, 21)
    return {1: lambda: server.move_pointer(100, 100), 17: press_and_move, 18: lambda: server.button_up(1)}


# name: (actions of the session given the X server, the drags it applies, the frames compared).  Frame 17 has
# had the full-resolution pass and sixteen interleaved ones; sixteen frames after a drag every pixel shows it.
SESSIONS = {
    "no-input": (lambda server: {}, [], (1, 17)),
    "drag-in-two-moves": (lambda server: pointer_session(server, 1), drag_events(),
                          (drag_events()[0][0], drag_events()[0][0] + 1, SETTLED_FRAME)),
    "press-and-move-in-one-frame": (press_and_move_in_one_frame, [(18, 13, 21)], (1, 17, 19, 35)),
}


@pytest.mark.parametrize("session", sorted(SESSIONS))
def test_frames_equal_the_renderer_replay(session, level, executable, launch, xserver, reference_frame):
    actions, drags, shots = SESSIONS[session]
    frames = run_session(launch, executable, max(shots), actions(xserver), shots=shots)
    assert_same_frames(frames, {frame: reference_frame(level, frame, drags) for frame in shots}, session)
    if drags:
        # The drag really moved the light: the last frame is not the undragged one.
        assert frames[max(shots)] != reference_frame(level, max(shots))
