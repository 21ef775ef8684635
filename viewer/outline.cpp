// Outlines: the pixels of each segment's line and each light's outline in the window, clipped to it, for drawing over the picture.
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

namespace {

// The unit direction in window pixels (y down) of the scene's direction (dx, dy).
void pixelDirection(double dx, double dy, const WindowView& view, double& px, double& py) {
    const View& v = view.view;
    px = dx * (view.width / (static_cast<double>(v.x1) - v.x0));
    py = -dy * (view.height / (static_cast<double>(v.y1) - v.y0));
    const double length = std::hypot(px, py);
    px /= length;
    py /= length;
}

}  // namespace

LightOutline lightInWindow(const PointLight& light, const WindowView& view) {
    LightOutline outline;
    const auto add = [&](double x0, double y0, double x1, double y1) {
        outline.lines[outline.count++] = PixelLine{x0, y0, x1, y1};
    };
    if (light.kind == LightKind::Beam) {
        Segment aperture;
        aperture.x0 = light.x, aperture.y0 = light.y, aperture.x1 = light.toX, aperture.y1 = light.toY;
        const PixelLine a = segmentInWindow(aperture, view);
        add(a.x0, a.y0, a.x1, a.y1);
        // The left normal of from → to in the scene, (−e.y, e.x).
        double nx, ny;
        pixelDirection(-(static_cast<double>(light.toY) - light.y), static_cast<double>(light.toX) - light.x, view, nx,
                       ny);
        for (int i = 0; i < BEAM_ARROWS; ++i) {
            const double t = (i + 0.5) / BEAM_ARROWS;
            const double x = a.x0 + t * (a.x1 - a.x0), y = a.y0 + t * (a.y1 - a.y0);
            const double tipX = x + ARROW_PIXELS * nx, tipY = y + ARROW_PIXELS * ny;
            add(x, y, tipX, tipY);
            // Two strokes back from the tip at 45° on either side of the shaft.
            const double h = ARROW_HEAD_PIXELS * std::sqrt(0.5);
            add(tipX, tipY, tipX - h * (nx - ny), tipY - h * (ny + nx));
            add(tipX, tipY, tipX - h * (nx + ny), tipY - h * (ny - nx));
        }
        return outline;
    }
    const PixelCross cross = pointLightInWindow(light, view);
    add(cross.across.x0, cross.across.y0, cross.across.x1, cross.across.y1);
    add(cross.upright.x0, cross.upright.y0, cross.upright.x1, cross.upright.y1);
    if (light.kind == LightKind::Spot && light.spreadDegrees < 360.0f) {
        constexpr double DEGREE = 3.14159265358979323846 / 180.0;
        const double x = cross.across.x0 + CROSS_HALF_PIXELS, y = cross.across.y0;
        for (const double side : {-0.5, 0.5}) {
            const double angle = (light.angleDegrees + side * light.spreadDegrees) * DEGREE;
            double dx, dy;
            pixelDirection(std::cos(angle), std::sin(angle), view, dx, dy);
            add(x, y, x + CONE_EDGE_PIXELS * dx, y + CONE_EDGE_PIXELS * dy);
        }
    }
    return outline;
}

OutlineColour outlineColour(const Segment& s) {
    if (s.emissive) return LIGHT_OUTLINE;
    const BsdfFlags flags = bsdfFlags(s.material);
    if (flags.transmits) return GLASS_OUTLINE;
    if (!flags.lambertian) return MIRROR_OUTLINE;
    return DIFFUSE_OUTLINE;
}
