// View: which part of the plane the viewer's window shows, and the pan and zoom that move it.
#include "viewer/view.h"

#include <algorithm>
#include <cmath>

namespace {

double clampCentre(double c) { return std::clamp(c, -MAX_VIEW_CENTRE, MAX_VIEW_CENTRE); }

}  // namespace

View View::standard(uint32_t width, uint32_t height) {
    View view;
    view.width = width;
    view.height = height;
    view.unitsPerPixel = 1.0 / static_cast<double>(std::min(width, height));
    return view;
}

ScenePoint View::sceneAt(double px, double py) const {
    const double x0 = centre.x - 0.5 * width * unitsPerPixel;
    const double y1 = centre.y + 0.5 * height * unitsPerPixel;
    return ScenePoint{x0 + px * unitsPerPixel, y1 - py * unitsPerPixel};
}

ViewBounds View::bounds() const {
    const double halfW = 0.5 * width * unitsPerPixel;
    const double halfH = 0.5 * height * unitsPerPixel;
    return ViewBounds{static_cast<float>(centre.x - halfW), static_cast<float>(centre.y - halfH),
                      static_cast<float>(centre.x + halfW), static_cast<float>(centre.y + halfH)};
}

void View::pan(int dx, int dy) {
    centre.x = clampCentre(centre.x - dx * unitsPerPixel);
    centre.y = clampCentre(centre.y + dy * unitsPerPixel);
}

void View::zoom(int notches, double px, double py) {
    const double factor = std::pow(ZOOM_STEP, -notches);
    const double span = unitsPerPixel * factor * std::min(width, height);
    if (span < MIN_VIEW_SPAN || span > MAX_VIEW_SPAN) return;
    // The point under (px, py) keeps its place: centre' = p + (centre − p) · factor.
    const ScenePoint p = sceneAt(px, py);
    centre.x = clampCentre(p.x + (centre.x - p.x) * factor);
    centre.y = clampCentre(p.y + (centre.y - p.y) * factor);
    unitsPerPixel *= factor;
}
