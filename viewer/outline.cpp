// Outlines: the pixels of each segment's line and each point light's cross in the window, clipped to it, for drawing over the picture.
#include "viewer/outline.h"

#include "render/bsdf.h"

std::optional<PixelLine> clipLine(const PixelLine& line, uint32_t width, uint32_t height) {
    const double dx = line.x1 - line.x0;
    const double dy = line.y1 - line.y0;
    // Inside means p ≥ q for each pair below: −dx·t ≤ x0, dx·t ≤ (W − ε) − x0, and the same in y.
    const double right = std::nextafter(static_cast<double>(width), 0.0);
    const double bottom = std::nextafter(static_cast<double>(height), 0.0);
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {line.x0, right - line.x0, line.y0, bottom - line.y0};
    double t0 = 0.0, t1 = 1.0;
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return std::nullopt;   // parallel to this edge and outside it
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
    }
    if (!(t0 <= t1)) return std::nullopt;
    return PixelLine{line.x0 + t0 * dx, line.y0 + t0 * dy, line.x0 + t1 * dx, line.y0 + t1 * dy};
}

PixelLine segmentInWindow(const Segment& s, const WindowView& view) {
    const View& v = view.view;
    const double sx = view.width / (static_cast<double>(v.x1) - v.x0);
    const double sy = view.height / (static_cast<double>(v.y1) - v.y0);
    return PixelLine{(s.x0 - static_cast<double>(v.x0)) * sx, (static_cast<double>(v.y1) - s.y0) * sy,
                     (s.x1 - static_cast<double>(v.x0)) * sx, (static_cast<double>(v.y1) - s.y1) * sy};
}

PixelCross pointLightInWindow(const PointLight& light, const WindowView& view) {
    Segment point;   // of zero length, at the light
    point.x0 = point.x1 = light.x;
    point.y0 = point.y1 = light.y;
    const PixelLine at = segmentInWindow(point, view);
    return PixelCross{PixelLine{at.x0 - CROSS_HALF_PIXELS, at.y0, at.x0 + CROSS_HALF_PIXELS, at.y0},
                      PixelLine{at.x0, at.y0 - CROSS_HALF_PIXELS, at.x0, at.y0 + CROSS_HALF_PIXELS}};
}

OutlineColour outlineColour(const Segment& s) {
    if (s.emissive) return LIGHT_OUTLINE;
    const BsdfFlags flags = bsdfFlags(s.material);
    if (flags.transmits) return GLASS_OUTLINE;
    if (!flags.lambertian) return MIRROR_OUTLINE;
    return DIFFUSE_OUTLINE;
}
