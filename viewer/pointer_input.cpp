// PointerInput: what the mouse does to the scene and the view — a click selects, left-drag moves or turns the selection, right-drag pans, the wheel zooms.
#include "viewer/pointer_input.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "render/bsdfs/surface_kinds.h"

namespace {

// Clamping comes before the narrowing to float, so a far pointer cannot put a coordinate outside
// the limits.
float clampedCoordinate(double v) { return static_cast<float>(std::clamp(v, -MAX_COORDINATE, MAX_COORDINATE)); }

}  // namespace

// Exactly one of the three lists is filled, and moveTo and finish tell the kind of object by which
// one is not empty. The centre is taken once, at the grab, so a turn keeps one pivot however the
// object moves meanwhile. The copies may throw bad_alloc, which leftDown catches.
ObjectDrag::ObjectDrag(const SceneDocument& document, const ObjectRef& object, ScenePoint grab, Mode mode)
    : object_(object), grab_(grab), centre_(objectCentre(document, object)), mode_(mode) {
    if (object.type == ObjectRef::Segments) {
        const auto begin = document.segments().begin() + static_cast<std::ptrdiff_t>(object.first);
        segments_.assign(begin, begin + static_cast<std::ptrdiff_t>(object.count));
    } else if (object.type == ObjectRef::Shape) {
        shapes_.assign(1, document.shapes()[object.first]);
        placed_ = shapes_.front();   // its points' storage, kept for every place the drag takes
    } else {
        lights_.assign(1, document.lights()[object.first]);
    }
    // A mode that does not suit the object falls back to moving it whole, so later code may take
    // OneEnd to mean one segment and Resize to mean a shape.
    if (mode_ == OneEnd && (object.type != ObjectRef::Segments || object.count != 1)) mode_ = Move;
    if (mode_ == Resize && object.type != ObjectRef::Shape) mode_ = Move;
    if (mode_ == OneEnd) {
        const Segment& s = segments_.front();
        // The nearer end is the one that moves, and a tie goes to the first. On a segment from (0,
        // 0) to (4, 0) grabbed at (1, 0), the distances are 1 and 3, so (x0, y0) moves.
        firstEnd_ = std::hypot(grab.x - s.x0, grab.y - s.y0) <= std::hypot(grab.x - s.x1, grab.y - s.y1);
    }
}

// Move and OneEnd translate by (dx, dy) (OneEnd one end only); Rotate turns about the centre by the angle whose
// cosine and sine are (cs, sn).
Segment ObjectDrag::placed(const Segment& original, double dx, double dy, double cs, double sn) const {
    if (mode_ == Rotate) {
        Segment r = original;
        // A quarter turn (cs 0, sn 1) about (1, 1) takes (3, 1), which is (2, 0) from the centre,
        // to (1, 3).
        const auto turn = [&](float x, float y, float& ox, float& oy) {
            const double ux = x - centre_.x, uy = y - centre_.y;
            ox = clampedCoordinate(centre_.x + cs * ux - sn * uy);
            oy = clampedCoordinate(centre_.y + sn * ux + cs * uy);
        };
        turn(original.x0, original.y0, r.x0, r.y0);
        turn(original.x1, original.y1, r.x1, r.y1);
        return r;
    }
    if (mode_ == Move) return movedSegment(original, dx, dy);
    Segment m = original;
    if (firstEnd_) {
        m.x0 = clampedCoordinate(original.x0 + dx);
        m.y0 = clampedCoordinate(original.y0 + dy);
    } else {
        m.x1 = clampedCoordinate(original.x1 + dx);
        m.y1 = clampedCoordinate(original.y1 + dy);
    }
    return m;
}

// Every place is worked out from the object as grabbed, not from where the last call left it, so
// rounding does not build up and a refused place does not affect the next one.
bool ObjectDrag::moveTo(SceneDocument& document, ScenePoint p, bool snap) const {
    double dx = p.x - grab_.x, dy = p.y - grab_.y;
    double cs = 1.0, sn = 0.0, angle = 0.0;
    if (mode_ == Rotate) {
        const double from = std::atan2(grab_.y - centre_.y, grab_.x - centre_.x);
        const double to = std::atan2(p.y - centre_.y, p.x - centre_.x);
        // The difference may be off by a full turn: sweeping from 170° to -170° gives -340°
        // instead of 20°. Both are the same turn, and whole steps of 15° divide the circle evenly,
        // so snapping is not upset.
        angle = snap ? snappedAngle(to - from) : to - from;
        const Turn turn = turnOf(angle);
        cs = turn.cs;
        sn = turn.sn;
    } else if (snap) {
        // The vertex that lands on the grid: the moving end, else the first vertex.
        double rx, ry;
        if (!lights_.empty()) {
            rx = lights_.front().x, ry = lights_.front().y;
        } else if (!shapes_.empty()) {
            const SceneShape& h = shapes_.front();
            // A polygon's points are stored flat as x, y, x, y, so the first two numbers are its
            // first vertex. Other shapes snap by their centre.
            rx = h.type == ShapeType::Polygon ? h.points[0] : h.centerX;
            ry = h.type == ShapeType::Polygon ? h.points[1] : h.centerY;
        } else if (mode_ == OneEnd && !firstEnd_) {
            rx = segments_.front().x1, ry = segments_.front().y1;
        } else {
            rx = segments_.front().x0, ry = segments_.front().y0;
        }
        // The destination is snapped, not the distance, so an object that was off the grid lands
        // on it. With a grid step of 1, a vertex at 0.3 dragged by 0.5 would reach 0.8; it snaps
        // to 1 and dx becomes 0.7.
        dx = snappedToGrid(rx + dx) - rx;
        dy = snappedToGrid(ry + dy) - ry;
    }
    if (!lights_.empty()) {
        PointLight& l = document.liveLights()[object_.first];
        const PointLight m = mode_ == Rotate ? rotatedLight(lights_.front(), centre_, angle)
                                             : movedLight(lights_.front(), dx, dy);
        // Returning before the write leaves the light at its last accepted place.
        if (m.kind == LightKind::Beam && m.x == m.toX && m.y == m.toY) return false;   // an aperture of no width
        // Compared before the assignment below, because l refers to the document's own light. The
        // angle counts too, since a turn may change nothing else.
        const bool changed = l.x != m.x || l.y != m.y || l.toX != m.toX || l.toY != m.toY ||
                             l.angleDegrees != m.angleDegrees;
        l = m;
        return changed;
    }
    if (mode_ == Resize) {
        // Noted before the size is tried, so that finish can ask for it even when the live shape
        // could not take it.
        asked_ = p;
        placeResizedShape(shapes_.front(), p, placed_);
        const SceneShape& m = placed_;
        const SceneShape& now = document.shapes()[object_.first];
        // A resize changes the radius or the thickness, so equal values mean there is nothing to
        // place.
        if (m.radius == now.radius && m.thickness == now.thickness) return false;
        return document.placeLiveShape(object_.first, m);
    }
    if (!shapes_.empty()) {
        if (mode_ == Rotate) {
            placeRotatedShape(shapes_.front(), centre_, angle, placed_);
        } else {
            placeMovedShape(shapes_.front(), dx, dy, placed_);
        }
        const SceneShape& m = placed_;
        const SceneShape& now = document.shapes()[object_.first];
        // An unchanged place is dropped here, so the document is not asked to place the same shape
        // again.
        if (m.centerX == now.centerX && m.centerY == now.centerY && m.points == now.points && m.start == now.start &&
            m.end == now.end && m.angle == now.angle) {
            return false;
        }
        return document.placeLiveShape(object_.first, m);   // a place the loader refuses is not taken
    }
    // First whether the place may be taken, then the move: no copy of the loop.
    const bool loop = surfaceKindOf(segments_.front().material).closesLoops;
    double twiceArea = 0.0;   // of a glass loop: the loader's shoelace sum, which must stay positive
    for (const Segment& original : segments_) {
        // This pass only checks. Nothing is written until every segment has passed, so a refusal
        // halfway cannot leave a loop torn. Ends can meet through clamping or rounding to float as
        // well as by the drag itself.
        const Segment m = placed(original, dx, dy, cs, sn);
        if (m.x0 == m.x1 && m.y0 == m.y1) return false;
        // For the unit square run counter-clockwise from (0, 0) the terms are 0, 1, 1, 0, twice
        // its area; run clockwise the sum is -2. The casts keep the products in double.
        twiceArea += static_cast<double>(m.x0) * m.y1 - static_cast<double>(m.x1) * m.y0;
    }
    // Written as a negated test so that a NaN sum is refused too.
    if (loop && !(twiceArea > 0.0)) return false;
    bool changed = false;
    std::vector<Segment>& live = document.liveSegments();
    for (size_t i = 0; i < segments_.size(); ++i) {
        // The same inputs give the same places as in the checking pass, so what is written is what
        // was checked.
        const Segment m = placed(segments_[i], dx, dy, cs, sn);
        Segment& current = live[object_.first + i];
        changed |= current.x0 != m.x0 || current.y0 != m.y0 || current.x1 != m.x1 || current.y1 != m.y1;
        current = m;
    }
    return changed;
}

// Returns false with the reason in refusal, or true when the edit was made or none was needed. The
// words are indexed by Mode, so their order must follow the enum.
bool ObjectDrag::finish(SceneDocument& document, std::string& refusal) const {
    static const char* const words[] = {"move", "move of an end", "rotate", "resize"};
    // A resize cannot turn the live shape into the edit as the other modes do, since the live
    // shape may show an older size than the one asked for.
    if (mode_ == Resize) {
        // Back as grabbed, then the size asked for as an edit (which the loader may refuse).
        if (!document.placeLiveShape(object_.first, shapes_.front())) {
            refusal = "not enough memory to put the shape back";
            return false;
        }
        // No size was asked for when the pointer never moved the handle, so a plain click on it
        // records no edit.
        if (!asked_) return true;
        const SceneShape wanted = resizedShape(shapes_.front(), *asked_);
        // A handle brought back to its starting size also records nothing.
        if (wanted.radius == shapes_.front().radius && wanted.thickness == shapes_.front().thickness) return true;
        Edit edit;
        try {
            edit = replacingEdit(document, object_, {}, {}, words[Resize], {wanted});
        } catch (const std::bad_alloc&) {
            // The shape is already back as grabbed at this point, so running out of memory loses
            // only the edit.
            refusal = "not enough memory to record this edit (resize)";
            return false;
        }
        edit.selectedBefore = object_;
        return document.apply(std::move(edit), refusal);
    }
    // The document already holds the new place; the copies passed here are the object as grabbed,
    // with the two lists of other kinds empty.
    return document.makeLive(words[mode_], object_, segments_, lights_, shapes_, refusal);
}

// The pick, the selection and the mode are settled in that order, because resizing depends on what
// was selected before this press.
PointerInput::Change PointerInput::leftDown(SceneDocument& document, const WindowView& view, int px, int py,
                                            bool rotate) {
    // Cleared before leftUp, so that a refusal there leaves its reason to be read.
    message_.clear();
    Change change = leftUp(document, view);   // a drag whose release was lost ends first (and may be refused)
    const ScenePoint p = view.sceneAt(px, py);
    // Pixel radii are multiplied by the scale so that the reach looks the same at every zoom: 5
    // pixels at 0.01 units per pixel is 0.05 units.
    std::optional<ObjectRef> pick = pickObject(document, p, PICK_RADIUS_PIXELS * view.unitsPerPixel());
    const std::optional<ObjectRef> selectedBefore = document.selection;
    // The handle of the selected shape may stand off its curve (a lens's face seen from far off): it is found first.
    if (selectedBefore && !rotate) {
        const std::optional<ScenePoint> handle = shapeHandle(document, *selectedBefore);
        // The handle wins over whatever else was picked, even when another object is nearer or
        // nothing was in reach.
        if (handle && std::hypot(p.x - handle->x, p.y - handle->y) <= HANDLE_PICK_RADIUS_PIXELS * view.unitsPerPixel()) {
            pick = selectedBefore;
        }
    }
    change.selection |= document.selection != pick;
    document.selection = pick;
    if (!pick) return change;
    ObjectDrag::Mode mode = rotate ? ObjectDrag::Rotate : ObjectDrag::Move;
    // Only a shape selected before the press can be resized, so the first click on a shape moves
    // it even when it lands on the handle.
    if (!rotate && pick == selectedBefore) {
        const std::optional<ScenePoint> handle = shapeHandle(document, *pick);
        if (handle && std::hypot(p.x - handle->x, p.y - handle->y) <= HANDLE_PICK_RADIUS_PIXELS * view.unitsPerPixel()) {
            mode = ObjectDrag::Resize;
        }
    }
    // One end can be dragged alone only on a single segment; an object of several segments is
    // moved whole.
    if (!rotate && mode == ObjectDrag::Move && pick->type == ObjectRef::Segments && pick->count == 1) {
        const Segment& s = document.segments()[pick->first];
        const double nearEnd = std::min(std::hypot(p.x - s.x0, p.y - s.y0), std::hypot(p.x - s.x1, p.y - s.y1));
        if (nearEnd <= END_PICK_RADIUS_PIXELS * view.unitsPerPixel()) mode = ObjectDrag::OneEnd;
    }
    try {
        drag_.emplace(document, *pick, p, mode);   // holds a copy of the object as grabbed
    } catch (const std::bad_alloc&) {
        // The object stays selected although it cannot be dragged.
        drag_.reset();
        message_ = "not enough memory to drag this";
    }
    // Until the first motion the noted pointer position belongs to an earlier drag, and setSnap
    // must not act on it.
    dragMoved_ = false;
    return change;
}

// Settling first puts the object under the pointer's last noted place, so the edit includes
// motions not yet shown. The drag is dropped whether or not the edit is accepted.
PointerInput::Change PointerInput::leftUp(SceneDocument& document, const WindowView& view) {
    Change change = settle(document, view);
    if (!drag_) return change;
    message_.clear();
    const std::vector<Segment>& segments = document.segments();
    const ObjectRef object = drag_->object();
    // Where the drag left it, to tell whether the edit put it back.
    Segment lastFirst{};
    PointLight lastLight{};
    const uint64_t lastVersion = document.version();
    if (object.type == ObjectRef::Segments) {
        // A copy, since finish may rewrite the element in the list.
        lastFirst = segments[object.first];
    } else if (object.type == ObjectRef::Light) {
        lastLight = document.lights()[object.first];
    }
    if (!drag_->finish(document, message_)) {
        change.scene = true;   // back as grabbed: the renderer was shown the move
    } else if (object.type == ObjectRef::Shape) {
        // Shapes are compared by the document's version instead of by their place, so any edit
        // counts as a change.
        change.scene |= document.version() != lastVersion;
    } else if (object.type == ObjectRef::Segments) {
        const Segment& now = document.segments()[object.first];
        change.scene |= now.x0 != lastFirst.x0 || now.y0 != lastFirst.y0 || now.x1 != lastFirst.x1 || now.y1 != lastFirst.y1;
    } else {
        const PointLight& now = document.lights()[object.first];
        change.scene |= now.x != lastLight.x || now.y != lastLight.y || now.toX != lastLight.toX ||
                        now.toY != lastLight.toY || now.angleDegrees != lastLight.angleDegrees;
    }
    drag_.reset();
    return change;
}

// Notes the starting point from which the next motion measures its pan.
void PointerInput::rightDown(int px, int py) {
    panning_ = true;
    lastX_ = px;
    lastY_ = py;
}

// Lost releases are dealt with first, so a motion without the button neither pans nor moves the
// object: the drag ends where the pointer was last noted, not at (px, py).
PointerInput::Change PointerInput::motion(SceneDocument& document, WindowView& view, int px, int py, bool leftHeld,
                                          bool rightHeld) {
    Change change;
    if (drag_ && !leftHeld) change |= leftUp(document, view);
    if (panning_ && !rightHeld) rightUp();
    if (panning_ && (px != lastX_ || py != lastY_)) {
        // Pans by the step since the last motion, then makes this the new starting point: from
        // (100, 80) to (110, 75) pans by (10, -5).
        change.view = view.pan(px - lastX_, py - lastY_);
        lastX_ = px;
        lastY_ = py;
    }
    if (drag_) {
        // Only the newest position is kept. It stays in pixels, so settle turns it into a scene
        // point through the view as it stands then, including a pan made just above.
        moved_ = dragMoved_ = true;
        movedX_ = px;
        movedY_ = py;
    }
    return change;
}

void PointerInput::setSnap(bool snap) {
    // Pressing or releasing Shift with the pointer still changes where the object belongs, so the
    // next settle has to place it again.
    if (snap != snap_ && drag_ && dragMoved_) moved_ = true;
    snap_ = snap;
}

// The flag is cleared each time, so a second call with no motion between does no work and reports
// no change.
PointerInput::Change PointerInput::settle(SceneDocument& document, const WindowView& view) {
    Change change;
    if (drag_ && moved_) change.scene = drag_->moveTo(document, view.sceneAt(movedX_, movedY_), snap_);
    moved_ = false;
    return change;
}

PointerInput::Change PointerInput::wheel(SceneDocument& document, WindowView& view, int notches, int px, int py) {
    // The noted pixel was reached under the old view, and after the zoom it may stand for another
    // scene point, so the object is placed first.
    Change change = settle(document, view);
    change |= zoom(view, notches, px, py);
    return change;
}

// Changes the view alone and settles nothing; wheel is the call to use while an object may be
// held.
PointerInput::Change PointerInput::zoom(WindowView& view, int notches, int px, int py) {
    Change change;
    change.view = view.zoom(notches, px, py);
    return change;
}
