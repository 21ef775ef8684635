// Image: the frame's row-major array of unclamped Color pixels, row 0 at the top.
#include "image/image.h"

#include <cstddef>

Image::Image(uint32_t width, uint32_t height)
    : width(width), height(height),
      pixels(new Color[static_cast<size_t>(width) * height]()) {}
