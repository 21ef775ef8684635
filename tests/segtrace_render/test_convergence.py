"""--accumulate K averages K independent full-resolution estimates: its error falls like 1/sqrt(K)."""
import math

from render_tool import pfm_floats, render

REFERENCE_PASSES = 64
PASSES = (1, 4, 16)


def rms(a, b):
    return math.sqrt(sum((x - y) ** 2 for x, y in zip(a, b)) / len(a))


def test_error_against_a_long_accumulation_shrinks_like_one_over_sqrt_k(tmp_path):
    """With a per-pass variance s^2, the mean of K passes differs from the mean of the first M passes
    (the same random sequence, so the K passes are the first K of the M) by s^2 (1/K - 1/M) in
    expectation.  RMS / sqrt(1/K - 1/M) is therefore the same s for every K; 65 536 pixels make the
    measured values agree to well under 3 %.  A pass weighted twice, or a running average that halves
    the old value, or a sum divided by K + 1, moves one of them by more than 5 %."""
    reference = pfm_floats(render(tmp_path, ["--accumulate", REFERENCE_PASSES], name="reference")[1])
    spread = {}
    for k in PASSES:
        estimate = pfm_floats(render(tmp_path, ["--accumulate", k], name="k%d" % k)[1])
        spread[k] = rms(estimate, reference) / math.sqrt(1 / k - 1 / REFERENCE_PASSES)
    assert spread[1] > 0.1   # the estimates really are noisy
    for k in PASSES[1:]:
        assert abs(spread[k] / spread[1] - 1) < 0.03, spread
