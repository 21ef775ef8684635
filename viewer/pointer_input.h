// PointerInput: what the mouse does to the scene and the view — left-drag moves a segment, right-drag pans, the wheel zooms.
#pragma once

#include <optional>
#include <vector>

#include "scene/segment.h"
#include "viewer/scene_edit.h"
#include "viewer/view.h"

// Pointer positions are window pixels, x to the right and y down.
class PointerInput {
public:
    // What an event changed; either one restarts the running mean.
    struct Change {
        bool scene = false;
        bool view = false;
        bool any() const { return scene || view; }
    };

    // Left button down: grabs the segment nearest (px, py) within
    // PICK_RADIUS_PIXELS, the whole of it, or with `oneEnd` the nearer endpoint.
    void leftDown(const std::vector<Segment>& segments, const WindowView& view, int px, int py, bool oneEnd);
    void leftUp() { drag_.reset(); }
    void rightDown(int px, int py);
    void rightUp() { panning_ = false; }

    // The pointer is now at (px, py): the view pans with it, and a grabbed
    // segment follows it in the view as it now stands, staying under the pointer.
    Change motion(std::vector<Segment>& segments, WindowView& view, int px, int py);

    // `notches` steps of the wheel (positive: away from the user, zooming in) with the pointer at (px, py).
    static Change wheel(WindowView& view, int notches, int px, int py);

    bool dragging() const { return drag_.has_value(); }
    bool panning() const { return panning_; }

private:
    std::optional<SegmentDrag> drag_;
    bool panning_ = false;
    int lastX_ = 0;
    int lastY_ = 0;
};
