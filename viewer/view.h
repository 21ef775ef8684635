// WindowView: which part of the plane the viewer's window shows, and the pan and zoom that move it.
#pragma once

#include <cstdint>

#include "image/view.h"

// A point of the plane in scene units (x to the right, y up).
struct ScenePoint {
    double x = 0.0;
    double y = 0.0;
};

constexpr double ZOOM_STEP = 1.25;            // one wheel notch
constexpr double MIN_VIEW_SPAN = 1.0e-4;      // scene units across the shorter side, zoomed in fully
constexpr double MAX_VIEW_SPAN = 1.0e4;       // ... zoomed out fully
constexpr double MAX_VIEW_COORDINATE = 1.0e6; // the view's corners stay within the loader's coordinate limit

// A W × H window onto the rectangle `view` (the renderer's View, as
// --view X0,Y0,X1,Y1 gives it).  Pixel position (px, py), px to the right and
// py down from the window's top-left corner, is the scene point
//   x = x0 + px · (x1 − x0) / W,   y = y1 − py · (y1 − y0) / H,
// so pixel (c, r) is the point it is sampled at (image/view.h).
struct WindowView {
    uint32_t width = 1;
    uint32_t height = 1;
    View view = UNIT_VIEW;

    // The window's own view at this size: square pixels, the unit square on
    // the shorter side (the renderer's default view at this size).
    static WindowView standard(uint32_t width, uint32_t height);

    ScenePoint sceneAt(double px, double py) const;

    // Scene units per pixel along the shorter side.
    double unitsPerPixel() const;

    // Right-drag by (dx, dy) pixels: the plane moves with the pointer, so the
    // scene point under it stays under it.
    bool pan(int dx, int dy);

    // `notches` wheel steps (positive: in) about pixel (px, py): the scene
    // point there stays there.
    bool zoom(int notches, double px, double py);

    // Both return whether the view changed.  A move is not made when it would
    // take the span across the shorter side out of [MIN_VIEW_SPAN,
    // MAX_VIEW_SPAN], a corner beyond ±MAX_VIEW_COORDINATE, or leave a view
    // the renderer refuses (its float corners no longer square to the size).

private:
    bool moveTo(double x0, double y0, double x1, double y1);
};
