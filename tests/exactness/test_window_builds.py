"""End-to-end exactness across the four builds: the frames they present, compared byte for byte."""
from harness.constants import WINDOW_SIZE
from harness.pixels import assert_same_frames, differing_pixels
from harness.programs import EXACT_LEVELS, WINDOW as builds
from harness.sessions import SETTLED_FRAME, pointer_session, run_session

SHOTS = (1, SETTLED_FRAME)


def dragged_session(launch, xserver, executable):
    return run_session(launch, executable, SETTLED_FRAME, pointer_session(xserver, 1), shots=SHOTS)


def test_sse2_sse3_and_sse3_alt_present_identical_frames(launch, xserver):
    frames = {level: dragged_session(launch, xserver, builds[level]) for level in EXACT_LEVELS}
    again = dragged_session(launch, xserver, builds["sse2"])

    reference = frames["sse2"]
    # Two runs of one build: nothing but the input shapes the frames.
    assert_same_frames(again, reference, "second sse2 run")
    for level in EXACT_LEVELS[1:]:
        assert_same_frames(frames[level], reference, level)
    # The drag changed the picture, so the later frame compares more than the first one again.
    assert reference[SETTLED_FRAME] != reference[1]


def test_sse_build_differs_from_sse2_in_few_pixels(launch, xserver, record_property):
    sse = dragged_session(launch, xserver, builds["sse"])
    sse2 = dragged_session(launch, xserver, builds["sse2"])
    pixels = WINDOW_SIZE * WINDOW_SIZE
    for frame in SHOTS:
        count = differing_pixels(sse[frame], sse2[frame])
        record_property("sse_vs_sse2_differing_pixels_frame_%d" % frame, count)
        print("frame %d: %d of %d pixels differ between sse and sse2" % (frame, count, pixels))
        # Only the double-precision steps may round differently on the x87, and most of them land on the
        # same float; a different random angle changes one sample of one pixel.  A difference in the single
        # precision arithmetic itself would change nearly every lit pixel.
        assert count < pixels // 100, "frame %d: %d pixels differ" % (frame, count)
