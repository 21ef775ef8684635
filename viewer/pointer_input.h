// PointerInput: what the mouse does to the scene and the view — left-drag moves a segment, right-drag pans, the wheel zooms.
#pragma once

#include <optional>
#include <vector>

#include "scene/segment.h"
#include "viewer/scene_edit.h"
#include "viewer/view.h"

// Pointer positions are window pixels, x to the right and y down.
//
// A left-drag's place depends only on where the pointer is now and on the
// view, so motion only notes where the pointer went; the grabbed segments
// are moved once, by settle(), for however many motions came (a glass loop of
// many segments costs its work once a frame, not once a motion).  Every call
// that needs the segments where the pointer left them (a press, a release,
// the wheel) settles first.
class PointerInput {
public:
    // What an event changed; either one restarts the running mean.
    struct Change {
        bool scene = false;
        bool view = false;
        bool any() const { return scene || view; }
        Change& operator|=(const Change& other) {
            scene |= other.scene;
            view |= other.view;
            return *this;
        }
    };

    // Left button down: grabs the segment nearest (px, py) within
    // PICK_RADIUS_PIXELS, the whole of it, or with `oneEnd` the nearer endpoint.
    Change leftDown(std::vector<Segment>& segments, const WindowView& view, int px, int py, bool oneEnd);
    // Left button up: the grabbed segments stay where the pointer left them.
    Change leftUp(std::vector<Segment>& segments, const WindowView& view);
    void rightDown(int px, int py);
    void rightUp() { panning_ = false; }

    // The pointer is now at (px, py), with the buttons the motion says are
    // held: the view pans with it, and a grabbed segment is to follow it in
    // the view as it now stands.  A motion without the button of a drag or
    // pan held ends it there: its release was lost (SDL's queue overflowed).
    Change motion(std::vector<Segment>& segments, WindowView& view, int px, int py, bool leftHeld, bool rightHeld);

    // Moves the grabbed segments to the pointer's last place, staying under it.
    Change settle(std::vector<Segment>& segments, const WindowView& view);

    // `notches` steps of the wheel (positive: away from the user, zooming in) with the pointer at (px, py).
    Change wheel(std::vector<Segment>& segments, WindowView& view, int notches, int px, int py);
    static Change zoom(WindowView& view, int notches, int px, int py);

    bool dragging() const { return drag_.has_value(); }
    bool panning() const { return panning_; }

private:
    std::optional<SegmentDrag> drag_;
    bool panning_ = false;
    int lastX_ = 0;
    int lastY_ = 0;
    bool moved_ = false;   // the pointer moved since the drag last settled, to (movedX_, movedY_)
    int movedX_ = 0;
    int movedY_ = 0;
};
