// PointerInput: what the mouse does to the scene and the view — a click selects, left-drag moves or turns the selection, right-drag pans, the wheel zooms.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "scene/point_light.h"
#include "scene/segment.h"
#include "viewer/scene_document.h"
#include "viewer/scene_edit.h"
#include "viewer/view.h"

constexpr double END_PICK_RADIUS_PIXELS = 4.0;     // a press this near a segment's end drags that end alone
constexpr double HANDLE_PICK_RADIUS_PIXELS = 5.0;  // a press this near a selected shape's handle resizes it

// What a left-drag holds: the object it moves, where it was when grabbed,
// and the scene point grabbed.  Move: by the pointer's motion since the
// grab; OneEnd: a single segment's grabbed end alone; Rotate: turned about
// its centre by the angle the pointer has swept about it; Resize: a shape's
// handle follows the pointer (resizedShape), and where the loader refuses
// the size the shape stays at the last it took, the release then made as an
// edit of the size asked for, refused with the loader's reason.  With `snap` a
// move puts the object's first vertex (an end: the end itself) on the grid
// and a turn goes by whole steps of 15°.
class ObjectDrag {
public:
    enum Mode { Move, OneEnd, Rotate, Resize };
    ObjectDrag(const SceneDocument& document, const ObjectRef& object, ScenePoint grab, Mode mode);

    const ObjectRef& object() const { return object_; }
    Mode mode() const { return mode_; }

    // Puts the object, in the document's lists as they stand, where the
    // pointer at `p` takes it.  A place where a segment would have no length,
    // or a glass loop not run counter-clockwise, is not taken.  Returns
    // whether anything moved.
    bool moveTo(SceneDocument& document, ScenePoint p, bool snap) const;

    // The drag as one edit of the document (SceneDocument::makeLive).
    bool finish(SceneDocument& document, std::string& refusal) const;

private:
    Segment placed(const Segment& original, double dx, double dy, double cs, double sn) const;

    ObjectRef object_;
    std::vector<Segment> segments_;   // as grabbed
    std::vector<PointLight> lights_;
    std::vector<SceneShape> shapes_;
    mutable SceneShape placed_;   // a shape's place as the pointer last took it
    ScenePoint grab_;
    ScenePoint centre_;
    Mode mode_;
    bool firstEnd_ = true;   // OneEnd: the (x0, y0) end moves, otherwise (x1, y1)
    mutable std::optional<ScenePoint> asked_;   // Resize: where the pointer last took the handle
};

// Pointer positions are window pixels, x to the right and y down.
//
// A left-drag's place depends only on where the pointer is now and on the
// view, so motion only notes where the pointer went; the grabbed object is
// moved once, by settle(), for however many motions came (a glass loop of
// many segments costs its work once a frame, not once a motion).  Every call
// that needs the scene where the pointer left it (a press, a release, the
// wheel) settles first.
class PointerInput {
public:
    // What an event changed: the scene or the view restart the running
    // mean; the selection only redraws.
    struct Change {
        bool scene = false;
        bool view = false;
        bool selection = false;
        bool any() const { return scene || view; }
        Change& operator|=(const Change& other) {
            scene |= other.scene;
            view |= other.view;
            selection |= other.selection;
            return *this;
        }
    };

    // Left button down: selects the object nearest (px, py) within
    // PICK_RADIUS_PIXELS (none there: nothing is selected) and grabs it:
    // with `rotate` to turn it, near a single segment's end to move that
    // end, near the handle of the shape already selected to resize it,
    // otherwise to move it whole.
    Change leftDown(SceneDocument& document, const WindowView& view, int px, int py, bool rotate);
    // Left button up: the drag becomes one edit of the document, or, refused,
    // the object goes back and message() says why.
    Change leftUp(SceneDocument& document, const WindowView& view);
    void rightDown(int px, int py);
    void rightUp() { panning_ = false; }

    // The pointer is now at (px, py), with the buttons the motion says are
    // held: the view pans with it, and a grabbed object is to follow it in
    // the view as it now stands.  A motion without the button of a drag or
    // pan held ends it there: its release was lost (SDL's queue overflowed).
    Change motion(SceneDocument& document, WindowView& view, int px, int py, bool leftHeld, bool rightHeld);

    // Moves the grabbed object to the pointer's last place, staying under it;
    // `snap` (Shift held) snaps it (ObjectDrag).
    Change settle(SceneDocument& document, const WindowView& view);
    void setSnap(bool snap);

    // `notches` steps of the wheel (positive: away from the user, zooming in) with the pointer at (px, py).
    Change wheel(SceneDocument& document, WindowView& view, int notches, int px, int py);
    static Change zoom(WindowView& view, int notches, int px, int py);

    bool dragging() const { return drag_.has_value(); }
    bool panning() const { return panning_; }

    // Why the last drag was refused (or, short of memory, not begun); empty when it was not.
    const std::string& message() const { return message_; }

private:
    std::optional<ObjectDrag> drag_;
    bool panning_ = false;
    bool snap_ = false;
    int lastX_ = 0;
    int lastY_ = 0;
    bool moved_ = false;   // the pointer moved (or Shift changed) since the drag last settled
    int movedX_ = 0;
    int movedY_ = 0;
    bool dragMoved_ = false;   // the drag has seen a motion
    std::string message_;
};
