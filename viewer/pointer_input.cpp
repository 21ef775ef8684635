// PointerInput: what the mouse does to the scene and the view — left-drag moves a segment, right-drag pans, the wheel zooms.
#include "viewer/pointer_input.h"

PointerInput::Change PointerInput::leftDown(std::vector<Segment>& segments, const WindowView& view, int px, int py,
                                            bool oneEnd) {
    const Change change = settle(segments, view);
    const ScenePoint p = view.sceneAt(px, py);
    const std::optional<Pick> pick = pickSegment(segments, p, PICK_RADIUS_PIXELS * view.unitsPerPixel());
    drag_.reset();
    if (pick) {
        drag_.emplace(segments, pick->index, p, oneEnd);
    }
    return change;
}

PointerInput::Change PointerInput::leftUp(std::vector<Segment>& segments, const WindowView& view) {
    const Change change = settle(segments, view);
    drag_.reset();
    return change;
}

void PointerInput::rightDown(int px, int py) {
    panning_ = true;
    lastX_ = px;
    lastY_ = py;
}

PointerInput::Change PointerInput::motion(std::vector<Segment>& segments, WindowView& view, int px, int py,
                                          bool leftHeld, bool rightHeld) {
    Change change;
    if (drag_ && !leftHeld) change |= leftUp(segments, view);
    if (panning_ && !rightHeld) rightUp();
    if (panning_ && (px != lastX_ || py != lastY_)) {
        change.view = view.pan(px - lastX_, py - lastY_);
        lastX_ = px;
        lastY_ = py;
    }
    if (drag_) {
        moved_ = true;
        movedX_ = px;
        movedY_ = py;
    }
    return change;
}

PointerInput::Change PointerInput::settle(std::vector<Segment>& segments, const WindowView& view) {
    Change change;
    if (drag_ && moved_) change.scene = drag_->moveTo(segments, view.sceneAt(movedX_, movedY_));
    moved_ = false;
    return change;
}

PointerInput::Change PointerInput::wheel(std::vector<Segment>& segments, WindowView& view, int notches, int px,
                                         int py) {
    Change change = settle(segments, view);
    change |= zoom(view, notches, px, py);
    return change;
}

PointerInput::Change PointerInput::zoom(WindowView& view, int notches, int px, int py) {
    Change change;
    change.view = view.zoom(notches, px, py);
    return change;
}
