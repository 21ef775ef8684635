"""What any frame of the demo scene can contain, wherever the light is: the checks for garbage on screen."""
import collections

SAMPLES = 8
# What one sample adds: nothing, the light seen directly (4, 4, 4), or the light seen in one bounce off the
# red bar (1, 0.25, 0.25) or the green floor (0.25, 1, 0.25), i.e. (4, 1, 1) and (1, 4, 1).
SAMPLE_TERMS = ((4, 4, 4), (4, 1, 1), (1, 4, 1))


def channel_byte(value):
    """The presenter's rule: clamp to [0, 1], then truncate value x 255."""
    return int(min(1.0, max(0.0, value)) * 255)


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
