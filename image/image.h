// Image: the frame's row-major array of unclamped Color pixels, row 0 at the top.
#pragma once

#include <cstdint>
#include <memory>

#include "common/color.h"

struct Image {
    uint32_t width;
    uint32_t height;
    std::unique_ptr<Color[]> pixels;

    Image(uint32_t width, uint32_t height);
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    Color& at(uint32_t column, uint32_t row) { return pixels[row * width + column]; }
    const Color& at(uint32_t column, uint32_t row) const { return pixels[row * width + column]; }
};
