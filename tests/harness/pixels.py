"""Pixels: the channel conversion, checksums, what a frame of the demo scene can contain, and frame comparisons."""
import collections

from harness.constants import WINDOW_SIZE

SAMPLES = 8
# What one sample adds: nothing, the light seen directly (4, 4, 4), or the light seen in one bounce off the
# red bar (1, 0.25, 0.25) or the green floor (0.25, 1, 0.25), i.e. (4, 1, 1) and (1, 4, 1).
SAMPLE_TERMS = ((4, 4, 4), (4, 1, 1), (1, 4, 1))


def channel_byte(value):
    """What the window does with one linear channel: clamp to [0, 1] (NaN to 0), truncate value x 255."""
    value = 1.0 if 1.0 < value else value
    value = value if value > 0.0 else 0.0
    return int(value * 255.0)


def fnv1a(data):
    """32-bit FNV-1a of the bytes, as the seam library's screen checksum."""
    value = 2166136261
    for byte in data:
        value = ((value ^ byte) * 16777619) & 0xffffffff
    return value


def possible_pixels():
    """Every (r, g, b) byte triple a pixel can show: eight samples, each adding one term or nothing, averaged."""
    pixels = set()
    for direct in range(SAMPLES + 1):
        for red in range(SAMPLES + 1 - direct):
            for green in range(SAMPLES + 1 - direct - red):
                counts = (direct, red, green)
                pixels.add(tuple(channel_byte(sum(n * term[c] for n, term in zip(counts, SAMPLE_TERMS)) / SAMPLES)
                                 for c in range(3)))
    return frozenset(pixels)


POSSIBLE_PIXELS = possible_pixels()


def pixel_histogram(rgb):
    return collections.Counter(zip(rgb[0::3], rgb[1::3], rgb[2::3]))


def impossible_pixels(rgb):
    """The pixels of a screenshot (R, G, B bytes) that no frame of the scene can show, with their counts."""
    return {pixel: n for pixel, n in pixel_histogram(rgb).items() if pixel not in POSSIBLE_PIXELS}


def lit_fraction(rgb):
    histogram = pixel_histogram(rgb)
    return 1.0 - histogram.get((0, 0, 0), 0) / sum(histogram.values())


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


def first_difference(a, b):
    """Where two screenshots first differ, for a failure message."""
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            pixel = i // 3
            return "first difference at column %d, row %d: %d against %d" % (
                pixel % WINDOW_SIZE, pixel // WINDOW_SIZE, x, y)
    return None


def assert_same_frames(actual, expected, what):
    """Both {frame: screenshot} hold the same frames, byte for byte."""
    assert sorted(actual) == sorted(expected)
    for frame in sorted(expected):
        count = differing_pixels(actual[frame], expected[frame])
        assert count == 0, "%s: frame %d differs in %d pixels, %s" % (
            what, frame, count, first_difference(actual[frame], expected[frame]))
