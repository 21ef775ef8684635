// PointerInput: what the mouse does to the scene and the view — left-drag moves a segment, right-drag pans, the wheel zooms.
#include "viewer/pointer_input.h"

void PointerInput::leftDown(const std::vector<Segment>& segments, const WindowView& view, int px, int py, bool oneEnd) {
    const ScenePoint p = view.sceneAt(px, py);
    // The radius is scaled from pixels to scene units, so the reach on screen is the same at every
    // zoom.
    const std::optional<Pick> pick = pickSegment(segments, p, PICK_RADIUS_PIXELS * view.unitsPerPixel());
    // Dropped even when nothing is picked, so a press on empty space leaves no old grab behind.
    drag_.reset();
    if (pick) {
        drag_.emplace(segments, pick->index, p, oneEnd);
    }
}

void PointerInput::rightDown(int px, int py) {
    panning_ = true;
    lastX_ = px;
    lastY_ = py;
}

PointerInput::Change PointerInput::motion(std::vector<Segment>& segments, WindowView& view, int px, int py) {
    Change change;
    // Pans by the step since the last position, which must then be stored or the next motion would
    // repeat it.
    if (panning_ && (px != lastX_ || py != lastY_)) {
        change.view = view.pan(px - lastX_, py - lastY_);
        lastX_ = px;
        lastY_ = py;
    }
    if (drag_) change.scene = drag_->moveTo(segments, view.sceneAt(px, py));
    return change;
}

PointerInput::Change PointerInput::wheel(WindowView& view, int notches, int px, int py) {
    Change change;
    change.view = view.zoom(notches, px, py);
    return change;
}
