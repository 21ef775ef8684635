// View: which part of the plane the viewer's window shows, and the pan and zoom that move it.
#pragma once

#include <cstdint>

// A point of the plane in scene units (x to the right, y up), in double so that
// many small pans and zooms do not drift.
struct ScenePoint {
    double x = 0.0;
    double y = 0.0;
};

// The rectangle a picture shows, in scene units, as the renderer takes it
// (--view X0,Y0,X1,Y1): x0 < x1 and y0 < y1, y1 at the top row.
struct ViewBounds {
    float x0, y0, x1, y1;
};

constexpr double ZOOM_STEP = 1.25;           // one wheel notch
constexpr double MIN_VIEW_SPAN = 1.0e-4;     // scene units across the shorter side, zoomed in fully
constexpr double MAX_VIEW_SPAN = 1.0e4;      // ... zoomed out fully
constexpr double MAX_VIEW_CENTRE = 1.0e6;    // the loader's coordinate limit

// A W × H window with square pixels: `centre` is the scene point at the
// middle of the window, `unitsPerPixel` the side of one pixel.  Pixel
// position (px, py), px to the right and py down from the top-left corner,
// is the scene point
//   x = x0 + px · unitsPerPixel,   y = y1 − py · unitsPerPixel,
// with x0 = centre.x − W/2 · unitsPerPixel and y1 = centre.y + H/2 · unitsPerPixel:
// pixel (c, r) is sampled at its top-left corner, as the renderer samples it.
struct View {
    uint32_t width = 1;
    uint32_t height = 1;
    ScenePoint centre;
    double unitsPerPixel = 1.0;

    // The window's own view at this size: the unit square [−0.5, 0.5]² on the
    // shorter side, the longer side extended symmetrically about the centre.
    static View standard(uint32_t width, uint32_t height);

    ScenePoint sceneAt(double px, double py) const;
    ViewBounds bounds() const;

    // Right-drag by (dx, dy) pixels: the plane moves with the pointer, so the
    // scene point under it stays under it.
    void pan(int dx, int dy);

    // `notches` wheel steps (positive: in) about pixel (px, py): the scene
    // point there stays there.  The span stays within [MIN_VIEW_SPAN,
    // MAX_VIEW_SPAN]; a step that would leave it does nothing.
    void zoom(int notches, double px, double py);
};
