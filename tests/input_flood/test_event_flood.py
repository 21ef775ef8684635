"""Event floods: the window program handed far more input in one frame than any user makes keeps running."""
import subprocess

from harness import programs
from harness.constants import EXITED_CLEANLY, SDL_QUEUE
from harness.pixels import impossible_pixels, lit_fraction
from harness.seam_logs import read_events

FLOOD = 100000

# SDL 1.2 event types.
ACTIVEEVENT, KEYDOWN, KEYUP, MOUSEMOTION, MOUSEBUTTONDOWN, MOUSEBUTTONUP, QUIT, VIDEORESIZE = 1, 2, 3, 4, 5, 6, 12, 16
ALL_BUT_QUIT = [t for t in range(1, 32) if t != QUIT]


def quit_with_escape(run, xserver, frame):
    # The pointer is on the window already (keys go to the window under it).
    xserver.xdotool("key", "Escape")
    run.resume(frame)
    return run.wait_exit()


def test_x_input_flood_in_one_frame(executable, launch, xserver, tmp_path, record_property):
    """A million X events reach the paused program: keys but Escape, every button, motion in and out of the
    window, a drag, resize notifications, focus and crossing changes, unmapping and mapping, exposures, keymap
    reports, client messages.  SDL reads them all in the next frame's event phase (the X ones become active,
    key, motion, button and resize events; exposures make SDL redraw; keymap reports and client messages other
    than WM_DELETE_WINDOW give no event) and drops what its queue cannot hold."""
    log = tmp_path / "events"
    run = launch(executable, pause_frames=(3, 4, 24), extra_env={"SEGTRACE_SEAM_EVENT_LOG": str(log)})
    run.wait_paused(3)
    # The flood ends with the left button held, so that the motions SDL queued count as a drag.
    flood = subprocess.run([programs.X_EVENT_FLOOD, str(run.window_id()), str(FLOOD), "--hold-left"], env=xserver.env,
                           capture_output=True, text=True, timeout=120, check=True)
    sent = {kind: int(n) for kind, n in (line.split() for line in flood.stdout.splitlines())}
    assert len(sent) == 10 and min(sent.values()) >= FLOOD, sent
    run.resume(3)

    run.wait_paused(4, timeout=300)
    xserver.button_up(1)
    run.resume(4)
    run.wait_paused(24)
    after = run.screenshot_rgb()
    assert quit_with_escape(run, xserver, 24) == (0, EXITED_CLEANLY, "")

    assert impossible_pixels(after) == {}
    types, totals = read_events(log)
    record_property("sent", sent)
    record_property("handed to the program", (types, totals))
    assert totals["frames"] == 25
    # The whole flood came in one event phase: a full queue's worth, of every kind X input maps to.
    assert totals["max-frame-events"] >= SDL_QUEUE
    assert {ACTIVEEVENT, KEYDOWN, KEYUP, MOUSEMOTION, MOUSEBUTTONDOWN, MOUSEBUTTONUP, VIDEORESIZE} <= set(types)
    assert QUIT not in types


def test_injected_flood_of_every_event_type(executable, launch, xserver, tmp_path, record_property):
    """SDL's queue holds 127 events, so the seam pushes the flood one event per SDL_PollEvent: the program gets
    all of it in one event phase, 100 000 of each of SDL's 30 event types but SDL_QUIT (user events, joystick,
    window-manager, resize and expose events included, which X input cannot produce), with the left button
    held; then 100 000 motions of +-32767 pixels without it; then 100 000 of +32767 with it."""
    log = tmp_path / "events"
    run = launch(executable, pause_frames=(2, 3, 23, 43, 63), extra_env={
        "SEGTRACE_SEAM_EVENT_LOG": str(log), "SEGTRACE_SEAM_INJECT_COUNT": str(FLOOD),
        "SEGTRACE_SEAM_INJECT": "3=all,23=motion,43=outward"})
    # The pointer's move onto the window is an event of frame 3, before the button goes down: SDL's button
    # state is the one after all X input pending in an event phase, so the two must not share a frame.
    run.wait_paused(2)
    run.pointer_onto_window()
    run.resume(2)
    run.wait_paused(3)
    xserver.button_down(1)
    run.resume(3)
    # Every type's motions come in sign pairs that cancel out, so the drag leaves the light where it was
    # (within float rounding: at (0.500013, 0.499983)); 19 frames later every pixel has been traced again.
    run.wait_paused(23, timeout=300)
    balanced = run.screenshot_rgb()
    xserver.button_up(1)
    run.resume(23)
    # Motion without the button moves nothing.
    run.wait_paused(43, timeout=120)
    undragged = run.screenshot_rgb()
    xserver.button_down(1)
    run.resume(43)
    # 100 000 drags of (+32767, +32767) put the light near (3.3e7, -3.3e7): the view is dark.
    run.wait_paused(63, timeout=120)
    outward = run.screenshot_rgb()
    xserver.button_up(1)
    assert quit_with_escape(run, xserver, 63) == (0, EXITED_CLEANLY, "")

    for shot in (balanced, undragged, outward):
        assert impossible_pixels(shot) == {}
    assert lit_fraction(balanced) > 0.2
    assert abs(lit_fraction(undragged) - lit_fraction(balanced)) < 0.05
    assert lit_fraction(outward) == 0.0

    types, totals = read_events(log)
    record_property("handed to the program", (types, totals))
    record_property("lit", [lit_fraction(shot) for shot in (balanced, undragged, outward)])
    assert totals["frames"] == 64
    assert totals["injected"] == FLOOD * (len(ALL_BUT_QUIT) + 2)
    assert totals["max-frame-events"] >= FLOOD * len(ALL_BUT_QUIT)
    assert all(types.get(t, 0) >= FLOOD for t in ALL_BUT_QUIT), types
    assert types[MOUSEMOTION] >= 3 * FLOOD
    assert QUIT not in types
