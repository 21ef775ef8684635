// squarePixelView and the checks of a view given on the command line.
#include "image/view.h"

#include <algorithm>
#include <cmath>
#include <limits>

View squarePixelView(uint32_t width, uint32_t height) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    if (width >= height) {
        const float half = 0.5f * w / h;
        return View{-half, -0.5f, half, 0.5f};
    }
    const float half = 0.5f * h / w;
    return View{-0.5f, -half, 0.5f, half};
}

bool viewIsUsable(const View& view) {
    // The spans, in double so that the flush-to-zero mode cannot hide them,
    // are normal floats: a subnormal one would read as zero while rendering.
    const double spanX = static_cast<double>(view.x1) - view.x0;
    const double spanY = static_cast<double>(view.y1) - view.y0;
    return std::isfinite(view.x0) && std::isfinite(view.y0) && std::isfinite(view.x1) &&
           std::isfinite(view.y1) && view.x0 < view.x1 && view.y0 < view.y1 &&
           std::isfinite(view.x1 - view.x0) && std::isfinite(view.y1 - view.y0) &&
           spanX >= std::numeric_limits<float>::min() && spanY >= std::numeric_limits<float>::min();
}

bool viewFitsSize(const View& view, uint32_t width, uint32_t height) {
    // In double: the spans of any usable view and sizes up to 2^32 are exact enough.
    const double spanX = static_cast<double>(view.x1) - view.x0;
    const double spanY = static_cast<double>(view.y1) - view.y0;
    const double pixelX = spanX / width;
    const double pixelY = spanY / height;
    const double pixel = std::min(pixelX, pixelY);
    const double longer = std::max(width, height);
    return std::fabs(pixelX - pixelY) * longer <= 0.5 * pixel;
}
