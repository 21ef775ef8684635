// View: the rectangle of the plane a picture shows, and where each pixel of a W × H picture is sampled.
#pragma once

#include <cstdint>

// A rectangle in scene units: x from x0 to x1 (left to right), y from y0 to
// y1 (bottom to top).  A usable view has finite corners, x0 < x1 and y0 < y1.
struct View {
    float x0;
    float y0;
    float x1;
    float y1;
};

// The window's view, the unit square about the origin.
constexpr View UNIT_VIEW{-0.5f, -0.5f, 0.5f, 0.5f};

// The view of square pixels at width × height: the unit square's scale on the
// shorter side, the longer side extended symmetrically about the centre.  At
// width = height it is UNIT_VIEW.
View squarePixelView(uint32_t width, uint32_t height);

// Whether `view` is usable (see View) and its pixels at width × height are
// square to within half a pixel: the view's extent along the longer side of
// the picture differs from the one square pixels give by at most half a pixel.
bool viewIsUsable(const View& view);
bool viewFitsSize(const View& view, uint32_t width, uint32_t height);

// Where pixel (c, r) is sampled, as the estimator's position (x, y) in plane
// units shifted by 0.5 (the scene point is (x − 0.5, y − 0.5)):
//   u = (float) c / W,  v = 1 − (float) r / H,
//   x = (x0 + 0.5) + u · (x1 − x0),  y = (y0 + 0.5) + v · (y1 − y0).
// For UNIT_VIEW the offsets are +0 and the spans 1, so x = u and y = v
// exactly: the window's own positions, bit for bit.
class PixelPositions {
public:
    PixelPositions(const View& view, uint32_t width, uint32_t height)
        : offsetX_(view.x0 + 0.5f),
          offsetY_(view.y0 + 0.5f),
          spanX_(view.x1 - view.x0),
          spanY_(view.y1 - view.y0),
          width_(static_cast<float>(width)),
          height_(static_cast<float>(height)) {}

    float x(uint32_t column) const { return offsetX_ + (static_cast<float>(column) / width_) * spanX_; }
    float y(uint32_t row) const { return offsetY_ + (1.0f - static_cast<float>(row) / height_) * spanY_; }

    // A point of pixel (c, r)'s square, the fractions fx, fy in [0, 1) of
    // the way from its sample point (the square's top left corner) to the
    // right and down: u = (c + fx) / W, v = 1 − (r + fy) / H.  At fx = fy = 0
    // it is (x(c), y(r)) bit for bit.
    float x(uint32_t column, float fx) const {
        return offsetX_ + ((static_cast<float>(column) + fx) / width_) * spanX_;
    }
    float y(uint32_t row, float fy) const {
        return offsetY_ + (1.0f - (static_cast<float>(row) + fy) / height_) * spanY_;
    }

private:
    float offsetX_;
    float offsetY_;
    float spanX_;
    float spanY_;
    float width_;
    float height_;
};
