// WindowView: which part of the plane the viewer's window shows, and the pan and zoom that move it.
#include "viewer/view.h"

#include <algorithm>
#include <cmath>

WindowView WindowView::standard(uint32_t width, uint32_t height) {
    return WindowView{width, height, squarePixelView(width, height)};
}

// Pixel rows grow downwards and y grows upwards, so py is taken off the top edge y1. In a 512 ×
// 512 window on the view 0,0,1,1, pixel (256, 128) is the point (0.5, 0.75).
ScenePoint WindowView::sceneAt(double px, double py) const {
    const double spanX = static_cast<double>(view.x1) - view.x0;
    const double spanY = static_cast<double>(view.y1) - view.y0;
    return ScenePoint{view.x0 + px * spanX / width, view.y1 - py * spanY / height};
}

double WindowView::unitsPerPixel() const {
    return width <= height ? (static_cast<double>(view.x1) - view.x0) / width
                           : (static_cast<double>(view.y1) - view.y0) / height;
}

// The rectangle moves against the pointer in x, and with dy in y because the axis is flipped. With
// 500 pixels across 2 units, dx = 50 takes 0.2 off both x0 and x1.
bool WindowView::pan(int dx, int dy) {
    const double ux = (static_cast<double>(view.x1) - view.x0) / width;
    const double uy = (static_cast<double>(view.y1) - view.y0) / height;
    return moveTo(view.x0 - dx * ux, view.y0 + dy * uy, view.x1 - dx * ux, view.y1 + dy * uy);
}

bool WindowView::zoom(int notches, double px, double py) {
    // Each corner keeps its offset from the point under the pointer, scaled: c' = p + (c − p) · factor.
    const double factor = std::pow(ZOOM_STEP, -notches);
    // One notch in gives the factor 1 / 1.25 = 0.8, so a span of 2 becomes 1.6.
    const ScenePoint p = sceneAt(px, py);
    return moveTo(p.x + (view.x0 - p.x) * factor, p.y + (view.y0 - p.y) * factor, p.x + (view.x1 - p.x) * factor,
                  p.y + (view.y1 - p.y) * factor);
}

bool WindowView::moveTo(double x0, double y0, double x1, double y1) {
    const double shorter = width <= height ? x1 - x0 : y1 - y0;
    // Written as a negated range so that a NaN span is refused too.
    if (!(shorter >= MIN_VIEW_SPAN && shorter <= MAX_VIEW_SPAN)) return false;
    for (const double corner : {x0, y0, x1, y1}) {
        if (!(std::fabs(corner) <= MAX_VIEW_COORDINATE)) return false;
    }
    const View moved{static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1)};
    // Tested after rounding to float, since the rounded corners are what gets stored; `view` stays
    // untouched on every refusal.
    if (!viewIsUsable(moved) || !viewFitsSize(moved, width, height)) return false;
    const bool changed = moved.x0 != view.x0 || moved.y0 != view.y0 || moved.x1 != view.x1 || moved.y1 != view.y1;
    view = moved;
    return changed;
}
