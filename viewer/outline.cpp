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

constexpr double PI = 3.14159265358979323846;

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

double arcChordAngle(double radiusPixels, double error) {
    if (!(radiusPixels > 0.5 * error)) return 2.0 * PI;   // the whole circle lies within the error of its centre
    return 4.0 * std::asin(std::sqrt(error / (2.0 * radiusPixels)));
}

void arcInWindow(const Arc& arc, const WindowView& view, ArcPolyline& out) {
    out.runs = 0;
    const View& v = view.view;
    const double sx = view.width / (static_cast<double>(v.x1) - v.x0);
    const double sy = view.height / (static_cast<double>(v.y1) - v.y0);
    const double cx = arc.centerX, cy = arc.centerY, r = arc.radius;
    // The counter-clockwise range [a0, a0 + w] of the arc's angles.
    const bool full = std::fabs(static_cast<double>(arc.sweepAngle)) >= 2.0 * PI;
    const double a0 = full ? 0.0 : arc.sweepAngle >= 0.0f ? static_cast<double>(arc.startAngle)
                                                          : static_cast<double>(arc.startAngle) + arc.sweepAngle;
    const double w = full ? 2.0 * PI : std::fabs(static_cast<double>(arc.sweepAngle));

    // The window's bounding circle in scene units, grown by a few pixels, and the angles of the arc's circle
    // inside it: about the direction towards its centre, ±α with (by the law of cosines, free of cancellation)
    // sin²(α/2) = (R² − (d − r)²) / (4·d·r).
    constexpr double MARGIN_PIXELS = 4.0;
    const double wx = 0.5 * (static_cast<double>(v.x0) + v.x1), wy = 0.5 * (static_cast<double>(v.y0) + v.y1);
    const double R = 0.5 * std::hypot(static_cast<double>(v.x1) - v.x0, static_cast<double>(v.y1) - v.y0) +
                     MARGIN_PIXELS / std::min(sx, sy);
    const double d = std::hypot(wx - cx, wy - cy);
    double pieces[2][2];
    int count = 0;
    if (d + r <= R) {
        pieces[count][0] = 0.0, pieces[count][1] = w, ++count;
    } else {
        if (d >= r + R || r >= d + R) return;   // apart, or the window's circle wholly inside the arc's
        const double h = (R - (d - r)) * (R + (d - r)) / (4.0 * d * r);
        const double alpha = 2.0 * std::asin(std::min(1.0, std::sqrt(h)));
        // Where the seen angles begin, measured counter-clockwise from a0 into [0, 2π).
        double s = std::atan2(wy - cy, wx - cx) - alpha - a0;
        s -= 2.0 * PI * std::floor(s / (2.0 * PI));
        if (s >= 2.0 * PI) s = 0.0;
        const double e = s + 2.0 * alpha;
        if (full) {
            pieces[count][0] = s, pieces[count][1] = e, ++count;
        } else {
            if (s < w) pieces[count][0] = s, pieces[count][1] = std::min(e, w), ++count;
            if (e > 2.0 * PI) pieces[count][0] = 0.0, pieces[count][1] = std::min(e - 2.0 * PI, w), ++count;
        }
    }

    // Chords of equal angle, at most the error's; coarser only when the storage could not hold them.
    const double step = arcChordAngle(r * std::max(sx, sy), ARC_OUTLINE_ERROR_PIXELS);
    int chords[2];
    int total = 0;
    for (int i = 0; i < count; ++i) {
        chords[i] = static_cast<int>(std::min(std::ceil((pieces[i][1] - pieces[i][0]) / step), 1.0e6));
        chords[i] = std::max(chords[i], 1);
        total += chords[i] + 1;
    }
    if (total > ARC_POLYLINE_POINTS) {
        const double fit = static_cast<double>(ARC_POLYLINE_POINTS - 2 * count) / (total - count);
        for (int i = 0; i < count; ++i) chords[i] = std::max(1, static_cast<int>(chords[i] * fit));
    }
    const auto at = [&](double angle) {
        return PixelPoint{(cx + r * std::cos(angle) - v.x0) * sx,
                          (static_cast<double>(v.y1) - (cy + r * std::sin(angle))) * sy};
    };
    // The arc's ends, as the arc gives them: the counter-clockwise range's first and last.
    const double start = arc.startAngle, end = static_cast<double>(arc.startAngle) + arc.sweepAngle;
    const PixelPoint first = at(full ? 0.0 : arc.sweepAngle >= 0.0f ? start : end);
    const PixelPoint last = at(full ? 0.0 : arc.sweepAngle >= 0.0f ? end : start);
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const double u0 = pieces[i][0], u1 = pieces[i][1];
        out.runStart[out.runs] = n;
        for (int k = 0; k <= chords[i]; ++k) {
            const double u = k == chords[i] ? u1 : u0 + (u1 - u0) * k / chords[i];
            out.points[n++] = at(a0 + u);
        }
        if (u0 == 0.0) out.points[out.runStart[out.runs]] = first;
        if (u1 == w && (!full || u0 == 0.0)) out.points[n - 1] = full ? first : last;   // a whole circle closes
        out.runEnd[out.runs++] = n;
    }
}

namespace {

OutlineColour colourOf(bool emissive, const Material& material) {
    if (emissive) return LIGHT_OUTLINE;
    const BsdfFlags flags = bsdfFlags(material);
    if (flags.transmits) return GLASS_OUTLINE;
    if (!flags.lambertian) return MIRROR_OUTLINE;
    return DIFFUSE_OUTLINE;
}

}  // namespace

OutlineColour outlineColour(const Arc& a) { return colourOf(a.emissive, a.material); }

OutlineColour outlineColour(const Segment& s) { return colourOf(s.emissive, s.material); }
