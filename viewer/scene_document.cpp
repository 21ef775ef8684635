// SceneDocument: the scene the viewer edits (segments, glass loops, lights, shapes), its selection, and the history of edits that undo and redo walk.
#include "viewer/scene_document.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "io/scene_file/scene_file.h"
#include "io/scene_file/shape_geometry.h"
#include "render/bsdfs/surface_kinds.h"
#include "viewer/scene_edit.h"

namespace {

// Clamps before narrowing to float, so every moved, turned or newly placed coordinate that goes
// through here ends within ±MAX_COORDINATE. Callers compute in double and round once, at this
// step.
float clampedCoordinate(double v) { return static_cast<float>(std::clamp(v, -MAX_COORDINATE, MAX_COORDINATE)); }

// Splices `from` out and `to` in at `at`; the capacity was reserved, so nothing allocates and nothing throws.
template <class T>
void replaceRun(std::vector<T>& list, size_t at, const std::vector<T>& from, const std::vector<T>& to) {
    // Only the length of `from` is used: its contents are not compared with what is erased, so an
    // edit fits only the list state it was made for. With `at` 2, one item in `from` and three in
    // `to`, item 2 goes and the new ones become items 2, 3 and 4; the old item 3 is now item 5.
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(at), list.begin() + static_cast<std::ptrdiff_t>(at + from.size()));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), to.begin(), to.end());
}

// The allocating half of replaceRun, split off so that running out of memory shows before any list
// is changed. A list of 10 losing 1 and gaining 3 reserves 12. `from` must be a run of `list`, or
// the unsigned subtraction wraps.
template <class T>
void reserveFor(std::vector<T>& list, const std::vector<T>& from, const std::vector<T>& to) {
    list.reserve(list.size() - from.size() + to.size());
}

// "scene:LINE:COLUMN: what": the position is of a text nobody sees.
void withoutPosition(std::string& why) {
    // In "scene:1:20: bad" the colons are at 5, 7 and 10, so the text is kept from index 12,
    // "bad". A message with fewer than three colons stays as it is.
    size_t at = 0;
    for (int colons = 0; colons < 3 && at != std::string::npos; ++colons) at = why.find(':', at + 1);
    if (at != std::string::npos && at + 2 <= why.size()) why = why.substr(at + 2);
}

// The shapes as the writer gives them: their own segments are none of the listed ones.
std::vector<SceneShape> unplaced(std::vector<SceneShape> shapes) {
    for (SceneShape& s : shapes) s.firstSegment = s.segmentCount = 0;
    return shapes;
}

}  // namespace

// The form for a scene without shapes; the empty list also means no shape output is asked of the
// parser.
bool sceneAcceptable(const std::vector<Segment>& segments, const std::vector<PointLight>& lights, std::string& why) {
    return sceneAcceptable(segments, lights, {}, why);
}

// Judges a scene by writing it out and parsing it back, so the editor and the loader cannot
// disagree on what is allowed. What is read back is thrown away; only the verdict and, on refusal,
// the loader's words in `why` come out. It costs a whole write and parse, which is why a drag goes
// through placeLiveShape and not through here.
bool sceneAcceptable(const std::vector<Segment>& segments, const std::vector<PointLight>& lights,
                     const std::vector<SceneShape>& shapes, std::string& why) {
    // The scene as the writer saves it, read as the loader reads a file: what a save would give back.
    std::vector<Segment> read;
    std::vector<PointLight> readLights;
    SceneShapes readShapes;
    if (parseSceneText("scene", sceneJson(segments, lights, {}, unplaced(shapes)), read, why, nullptr, &readLights,
                       shapes.empty() ? nullptr : &readShapes)) {
        return true;
    }
    withoutPosition(why);
    return false;
}

// Has the loader turn shapes into the edges and arcs they stand for. The shapes are written
// without the scene's segments or lights, so `edges` holds shape edges alone and each shape's
// firstSegment counts from the start of that list.
bool shapePrimitives(const std::vector<SceneShape>& shapes, std::vector<Segment>& edges, SceneShapes& primitives,
                     std::string& why) {
    // The outputs are emptied before parsing, so a refusal does not leave the caller's earlier
    // values in them. A caller that must keep its old primitives passes fresh ones, as derive
    // does.
    edges.clear();
    primitives = SceneShapes{};
    // No shapes is a valid scene with no primitives, and needs no parse.
    if (shapes.empty()) return true;
    if (parseSceneText("scene", sceneJson({}, {}, {}, unplaced(shapes)), edges, why, nullptr, nullptr, &primitives)) {
        return true;
    }
    withoutPosition(why);
    return false;
}

SceneDocument::SceneDocument(std::vector<Segment> segments, std::vector<PointLight> lights, SceneAbout about,
                             size_t historyBytes)
    : segments_(std::move(segments)), lights_(std::move(lights)), about_(std::move(about)), historyLimit_(historyBytes) {}

// Segments and lights are taken as given; only the shapes are checked, because their primitives
// have to be derived before anything can pick or draw them. A refusal throws, as a constructor has
// no other way to report it.
SceneDocument::SceneDocument(std::vector<Segment> segments, std::vector<PointLight> lights,
                             std::vector<SceneShape> shapes, SceneAbout about, size_t historyBytes)
    : SceneDocument(std::move(segments), std::move(lights), std::move(about), historyBytes) {
    std::string why;
    if (!derive(shapes, why)) throw std::invalid_argument("shapes the loader refuses: " + why);
}

// Makes the shapes' primitives in locals and moves them into the members only once the loader has
// accepted them. On a refusal, or when an allocation throws, shapeEdges_ and primitives_ are
// untouched; splice and placeLiveShape rely on this to fail without changing the scene. The two
// members are replaced together because the shapes index into both lists.
bool SceneDocument::derive(const std::vector<SceneShape>& shapes, std::string& why) {
    std::vector<Segment> edges;
    SceneShapes primitives;
    if (!shapePrimitives(shapes, edges, primitives, why)) return false;
    shapeEdges_ = std::move(edges);
    primitives_ = std::move(primitives);
    return true;
}

namespace {

// Counts what a shape becomes.
struct PrimitiveCount final : ShapeSink {
    size_t edges = 0, arcs = 0;
    void edge(double, double, double, double) override { ++edges; }
    void arc(double, double, double, double, double) override { ++arcs; }
};

// Writes what a shape becomes over what it was, in place: each edge's and arc's surface stays, its place changes
// (rounded to floats as the loader rounds them).
struct PrimitivesInPlace final : ShapeSink {
    // Write cursors, moved on by one at each edge or arc. They have no end to check against, so
    // the counts must have been compared first: one primitive too many would write over the next
    // shape's.
    Segment* edges;
    Arc* arcs;
    PrimitivesInPlace(Segment* e, Arc* a) : edges(e), arcs(a) {}
    void edge(double x0, double y0, double x1, double y1) override {
        Segment& e = *edges++;
        e.x0 = static_cast<float>(x0);
        e.y0 = static_cast<float>(y0);
        e.x1 = static_cast<float>(x1);
        e.y1 = static_cast<float>(y1);
    }
    void arc(double cx, double cy, double radius, double start, double sweep) override {
        Arc& a = *arcs++;
        a.centerX = static_cast<float>(cx);
        a.centerY = static_cast<float>(cy);
        a.radius = static_cast<float>(radius);
        a.startAngle = static_cast<float>(start);
        a.sweepAngle = static_cast<float>(sweep);
    }
};

// Whether the primitives already made can keep their surface while only their places change. The
// number of points counts too, since the points are then copied over in place. Geometry such as
// the radius is left out on purpose: it is what a drag changes.
bool sameSurface(const SceneShape& a, const SceneShape& b) {
    return a.type == b.type && a.points.size() == b.points.size() && a.emissive == b.emissive &&
           a.material == b.material && a.color.r == b.color.r && a.color.g == b.color.g && a.color.b == b.color.b;
}

}  // namespace

// Changes one shape in the middle of a drag, with no history step and no check of the scene as a
// whole; makeLive later puts the drag through apply for both. `index` must be that of an existing
// shape. On false nothing has changed, so the drag simply stays at its last accepted place.
bool SceneDocument::placeLiveShape(size_t index, const SceneShape& shape) {
    SceneShape& now = primitives_.shapes[index];
    if (sameSurface(now, shape)) {
        // Its geometry checked as the loader checks it; as many edges and arcs as before are written over them.
        PrimitiveCount count;
        // The counting pass is also the check: geometry that is refused returns here, before
        // anything has been written over.
        if (!shapeGeometry(shape, &count).ok()) return false;
        // Equal counts keep the other shapes' firstSegment and firstArc valid. If the number of
        // edges changed, the shapes after this one would have to shift, and that is left to
        // derive.
        if (count.edges == now.segmentCount && count.arcs == now.arcCount) {
            PrimitivesInPlace sink(shapeEdges_.data() + now.firstSegment, primitives_.arcs.data() + now.firstArc);
            shapeGeometry(shape, &sink);
            now.centerX = shape.centerX;
            now.centerY = shape.centerY;
            now.radius = shape.radius;
            now.start = shape.start;
            now.end = shape.end;
            // sameSurface found equally many points, so this fits the existing storage and
            // allocates nothing.
            std::copy(shape.points.begin(), shape.points.end(), now.points.begin());
            now.angle = shape.angle;
            now.diameter = shape.diameter;
            now.thickness = shape.thickness;
            now.r1 = shape.r1;
            now.r2 = shape.r2;
            ++version_;
            return true;
        }
    }
    // Otherwise (a lens's rim edge come or gone) the shapes' primitives made again.
    std::string why;
    try {
        // The change is made on a copy of the whole list, so a refusal leaves primitives_ alone.
        // derive replaces primitives_ when it succeeds, which makes `now` a dangling reference: do
        // not use it after that call.
        std::vector<SceneShape> shapes = primitives_.shapes;
        shapes[index] = shape;
        if (!derive(shapes, why)) return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    ++version_;
    return true;
}

// Makes an edit, or unmakes it by swapping the roles of removed and inserted; apply, undo and redo
// all change the scene through here. Everything that can fail comes first (reserving room,
// deriving the shapes), and the lists are changed last, so false means the scene and its version
// are as they were.
bool SceneDocument::splice(const Edit& edit, bool forward) {
    const Splice<Segment>& s = edit.segments;
    const Splice<PointLight>& l = edit.lights;
    const std::vector<Segment>& segmentsOut = forward ? s.removed : s.inserted;
    const std::vector<Segment>& segmentsIn = forward ? s.inserted : s.removed;
    const std::vector<PointLight>& lightsOut = forward ? l.removed : l.inserted;
    const std::vector<PointLight>& lightsIn = forward ? l.inserted : l.removed;
    const Splice<SceneShape>& h = edit.shapes;
    try {
        // Reserving may move the lists to new storage but does not change what they hold, so
        // stopping after this point still counts as no change.
        reserveFor(segments_, segmentsOut, segmentsIn);
        reserveFor(lights_, lightsOut, lightsIn);
        if (!h.empty()) {
            // The shapes are made whole first, then their primitives: a refusal here leaves the scene as it was.
            std::vector<SceneShape> shapes = primitives_.shapes;
            // This works on a copy that had no room reserved, so it may allocate; the surrounding
            // try takes care of that.
            replaceRun(shapes, h.at, forward ? h.removed : h.inserted, forward ? h.inserted : h.removed);
            std::string why;
            if (!derive(shapes, why)) return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    // From here on nothing allocates: the room was reserved above, and the shapes' primitives are
    // already in place.
    if (!s.empty()) replaceRun(segments_, s.at, segmentsOut, segmentsIn);
    if (!l.empty()) replaceRun(lights_, l.at, lightsOut, lightsIn);
    // The version goes up by one for the whole edit, however many lists it touched, and for an
    // undo as much as for a redo.
    ++version_;
    return true;
}

// The way a new edit enters the scene and its history: record it, check its shapes, make it, have
// the loader judge the whole result, and unmake it if refused. On false the scene, the selection
// and the redo steps are as before and `refusal` says why. The edit must have been built from the
// document as it is now, since its indices and removed items refer to that state.
bool SceneDocument::apply(Edit edit, std::string& refusal) {
    // Copied because `edit` is moved away below, and the refusals still need the name after the
    // record has been popped.
    const std::string what = edit.what;
    try {
        done_.push_back(std::move(edit));   // recorded first: a history with no room refuses the edit unmade
    } catch (const std::bad_alloc&) {
        refusal = "not enough memory to record this edit (" + what + ")";
        return false;
    }
    Edit& made = done_.back();
    // Kept so that a refused edit can put the number back.
    const uint64_t before = version_;
    if (!made.shapes.empty()) {
        // A shape the loader refuses makes no primitives: refused with its words before anything changes.
        try {
            std::vector<SceneShape> shapes = primitives_.shapes;
            replaceRun(shapes, made.shapes.at, made.shapes.removed, made.shapes.inserted);
            std::vector<Segment> edges;
            SceneShapes primitives;
            // splice derives the shapes again, but returns a bare false. Checking here first gives
            // the loader's own words, and lets a false from splice below be reported as lack of
            // memory.
            if (!shapePrimitives(shapes, edges, primitives, refusal)) {
                done_.pop_back();
                refusal = "refused " + what + ": " + refusal;
                return false;
            }
        } catch (const std::bad_alloc&) {
            done_.pop_back();
            refusal = "not enough memory to check this edit (" + what + ")";
            return false;
        }
    }
    if (!splice(made, true)) {
        done_.pop_back();
        refusal = "not enough memory for this edit (" + what + ")";
        return false;
    }
    bool accepted = false;
    try {
        // The loader's words: it also refuses a glass loop that crosses or touches itself.
        accepted = sceneAcceptable(segments_, lights_, primitives_.shapes, refusal);
    } catch (const std::bad_alloc&) {
        refusal = "not enough memory to check this edit (" + what + ")";
    }
    if (!accepted) {
        splice(made, false);   // its room is there: the edit just made it
        // splice counted up twice, once each way, but the scene is again what it was, so it gets
        // its old number back and a refused edit does not look like a change.
        version_ = before;
        done_.pop_back();
        refusal = "refused " + what + ": " + refusal;
        return false;
    }
    // Set only once the edit stands, because selectedAfter may name an object that the edit itself
    // inserted.
    selection = made.selectedAfter;
    historyBytes_ += made.bytes();
    // Undone steps refer to indices in a scene that no longer exists, so a new edit drops them. A
    // refused edit has returned before this and leaves redo usable.
    undone_.clear();
    // The oldest steps go while the history is over its bytes, the one just made staying.
    while (historyBytes_ > historyLimit_ && done_.size() > 1) {
        // With a limit of 100 bytes and steps of 60 and then 50, the total of 110 drops the 60 and
        // leaves 50. A single step of 150 stays although it is over the limit, so the latest edit
        // can be undone.
        historyBytes_ -= done_.front().bytes();
        done_.pop_front();
    }
    return true;
}

bool SceneDocument::makeLive(const std::string& what, const ObjectRef& object,
                             const std::vector<Segment>& originalSegments,
                             const std::vector<PointLight>& originalLights, std::string& refusal) {
    return makeLive(what, object, originalSegments, originalLights, {}, refusal);
}

namespace {

bool sameShape(const SceneShape& a, const SceneShape& b) {
    return a.type == b.type && a.centerX == b.centerX && a.centerY == b.centerY && a.radius == b.radius &&
           a.start == b.start && a.end == b.end && a.points == b.points && a.angle == b.angle &&
           a.diameter == b.diameter && a.thickness == b.thickness && a.r1 == b.r1 && a.r2 == b.r2;
}

}  // namespace

// Ends a drag. The object has been moved in place without history, and the originals are how it
// was when grabbed. The scene is first put back to them and then changed through apply, so the
// edit's removed items match the scene, undo returns to the grab, and the whole scene is checked.
// A false leaves the object as grabbed, unless putting a shape back failed.
bool SceneDocument::makeLive(const std::string& what, const ObjectRef& object,
                             const std::vector<Segment>& originalSegments,
                             const std::vector<PointLight>& originalLights,
                             const std::vector<SceneShape>& originalShapes, std::string& refusal) {
    if (object.type == ObjectRef::Shape) {
        const SceneShape now = primitives_.shapes[object.first];
        // No movement is a success with no step recorded, so a plain click adds nothing to undo.
        // Only type and geometry are compared, as a drag does not touch the surface.
        if (sameShape(now, originalShapes.front())) return true;
        Edit edit;
        try {
            edit.what = what;
            edit.selectedBefore = edit.selectedAfter = object;
            edit.shapes.at = object.first;
            edit.shapes.removed = originalShapes;
            edit.shapes.inserted.assign(1, now);
        } catch (const std::bad_alloc&) {
            refusal = "not enough memory to record this edit (" + what + ")";
            // An emptied `what` marks an edit that could not be recorded; it is tested after the
            // shape has been put back. `what` must therefore not be empty when passed in.
            edit = Edit{};
        }
        // Back as grabbed, then the move as an edit.
        if (!placeLiveShape(object.first, originalShapes.front())) {
            refusal = "not enough memory to put the shape back";
            return false;
        }
        // `refusal` was set when the recording failed. The move is lost, but the shape is back
        // where undo expects it.
        if (edit.what.empty()) return false;
        return apply(std::move(edit), refusal);
    }
    Edit edit;
    try {
        edit.what = what;
        edit.selectedBefore = edit.selectedAfter = object;
        if (object.type == ObjectRef::Segments) {
            edit.segments.at = object.first;
            edit.segments.removed = originalSegments;
            edit.segments.inserted.assign(segments_.begin() + static_cast<std::ptrdiff_t>(object.first),
                                          segments_.begin() + static_cast<std::ptrdiff_t>(object.first + object.count));
        } else {
            edit.lights.at = object.first;
            edit.lights.removed = originalLights;
            edit.lights.inserted.assign(1, lights_[object.first]);
        }
    } catch (const std::bad_alloc&) {
        refusal = "not enough memory to record this edit (" + what + ")";
        edit = Edit{};
    }
    // An edit emptied by lack of memory has two empty lists on either side, which would compare
    // equal; testing `what` first keeps that from passing for a click. The lists not used by this
    // kind of object are empty and so equal.
    const bool unchanged = !edit.what.empty() && edit.segments.removed.size() == edit.segments.inserted.size() &&
                           std::equal(edit.segments.removed.begin(), edit.segments.removed.end(),
                                      edit.segments.inserted.begin(),
                                      [](const Segment& a, const Segment& b) {
                                          return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
                                      }) &&
                           std::equal(edit.lights.removed.begin(), edit.lights.removed.end(), edit.lights.inserted.begin(),
                                      [](const PointLight& a, const PointLight& b) {
                                          return a.x == b.x && a.y == b.y && a.toX == b.toX && a.toY == b.toY &&
                                                 a.angleDegrees == b.angleDegrees;
                                      });
    if (unchanged) return true;   // a click, or a drag back to where it began: nothing to record
    // Back as grabbed, in place (the sizes are the same), then the move as an edit.
    if (object.type == ObjectRef::Segments) {
        // Copies over the existing run, so `originalSegments` must hold exactly object.count
        // segments. Nothing is allocated, so this works even after the recording ran out of
        // memory.
        std::copy(originalSegments.begin(), originalSegments.end(), segments_.begin() + static_cast<std::ptrdiff_t>(object.first));
    } else {
        lights_[object.first] = originalLights.front();
    }
    ++version_;
    if (edit.what.empty()) return false;
    return apply(std::move(edit), refusal);
}

// Takes back the newest step. False with an empty `refusal` means there was nothing to undo; false
// with words means it failed and the scene and both stacks are unchanged.
bool SceneDocument::undo(std::string& refusal) {
    refusal.clear();
    if (done_.empty()) return false;
    try {
        // The slot is made before the scene changes. If it were only asked for after the splice, a
        // failure there would leave the step unmade in the scene but still listed as done.
        undone_.reserve(undone_.size() + 1);
    } catch (const std::bad_alloc&) {
        refusal = "not enough memory to undo";
        return false;
    }
    if (!splice(done_.back(), false)) {
        refusal = "not enough memory to undo";
        return false;
    }
    selection = done_.back().selectedBefore;
    // The bytes are read before the move below, which empties the step they are counted from. Only
    // steps in done_ count towards historyBytes_.
    historyBytes_ -= done_.back().bytes();
    undone_.push_back(std::move(done_.back()));
    done_.pop_back();
    return true;
}

// The mirror of undo: the newest undone step is made again and goes back to done_. The loader's
// check of the whole scene is not repeated, as the step passed it when it was first applied.
bool SceneDocument::redo(std::string& refusal) {
    refusal.clear();
    if (undone_.empty()) return false;
    try {
        // An empty step holds the place until the splice has succeeded, so the move into it needs
        // no new room; if the splice fails it is popped again.
        done_.emplace_back();
    } catch (const std::bad_alloc&) {
        refusal = "not enough memory to redo";
        return false;
    }
    if (!splice(undone_.back(), true)) {
        done_.pop_back();
        refusal = "not enough memory to redo";
        return false;
    }
    done_.back() = std::move(undone_.back());
    undone_.pop_back();
    selection = done_.back().selectedAfter;
    historyBytes_ += done_.back().bytes();
    return true;
}

// ---- objects ----

ObjectRef objectOfSegment(const std::vector<Segment>& segments, size_t index) {
    // Materials that close loops are picked as the whole loop, because the loop is one object to
    // move, turn or delete. `last` is inclusive, so a loop from 4 to 6 has count 3.
    if (!surfaceKindOf(segments[index].material).closesLoops) return ObjectRef{ObjectRef::Segments, index, 1};
    const SegmentRange loop = glassLoopOf(segments, index);
    return ObjectRef{ObjectRef::Segments, loop.first, loop.last - loop.first + 1};
}

namespace {

// The distance from p to the arc: to the circle where p's direction from the centre is in the arc's range,
// otherwise to the nearer end.
double distanceToArc(const Arc& a, ScenePoint p) {
    const double ux = p.x - a.centerX, uy = p.y - a.centerY;
    const double r = std::hypot(ux, uy);
    // A full turn has no ends. The angle is stored as a float, and 2π rounded to float is about
    // 6.28318548, just above the double's 6.28318531, so a rounded full turn still passes this
    // test.
    if (std::fabs(a.sweepAngle) >= 2.0 * 3.14159265358979323846) return std::fabs(r - a.radius);
    // Turns a clockwise arc into the same arc run counter-clockwise: a start of 90° with a sweep
    // of −60° becomes 30° with a width of 60°.
    const double from = a.sweepAngle > 0 ? a.startAngle : a.startAngle + a.sweepAngle;
    const double width = std::fabs(a.sweepAngle);
    // The angle from `from` to p, brought into 0 to 2π so that arcs across the ±180° seam work.
    // With `from` at 300° and p at 330°, atan2 gives −30°, the difference is −330° and the
    // remainder 30°, which is within a width of 60°.
    double along = std::remainder(std::atan2(uy, ux) - from, 2.0 * 3.14159265358979323846);
    if (along < 0) along += 2.0 * 3.14159265358979323846;
    if (along <= width) return std::fabs(r - a.radius);
    const auto toEnd = [&](double angle) {
        return std::hypot(p.x - (a.centerX + a.radius * std::cos(angle)), p.y - (a.centerY + a.radius * std::sin(angle)));
    };
    return std::min(toEnd(from), toEnd(from + width));
}

double distanceToShape(const SceneDocument& document, const SceneShape& shape, ScenePoint p) {
    // Measured to the outline alone, so a point deep inside a circle is as far away as its rim.
    // With no edges or arcs the distance stays infinite and the shape cannot be picked.
    double d = std::numeric_limits<double>::infinity();
    for (size_t i = shape.firstSegment; i < shape.firstSegment + shape.segmentCount; ++i) {
        d = std::min(d, distanceToSegment(document.shapeEdges()[i], p));
    }
    for (size_t i = shape.firstArc; i < shape.firstArc + shape.arcCount; ++i) {
        d = std::min(d, distanceToArc(document.shapeArcs()[i], p));
    }
    return d;
}

}  // namespace

// Finds the object nearest to p within `radius`, going through segments, then shapes, then lights,
// with the best distance so far as the new limit. Returns nothing when none is near enough.
std::optional<ObjectRef> pickObject(const SceneDocument& document, ScenePoint p, double radius) {
    const std::optional<Pick> segment = pickSegment(document.segments(), p, radius);
    std::optional<ObjectRef> best;
    double bestDistance = radius;
    if (segment) {
        best = objectOfSegment(document.segments(), segment->index);
        bestDistance = segment->distance;
    }
    const std::vector<SceneShape>& shapes = document.shapes();
    for (size_t i = 0; i < shapes.size(); ++i) {
        const double d = distanceToShape(document, shapes[i], p);
        // The `<=` lets the later one win a tie: a shape over a segment, a light over either, and
        // the higher index within a list. A light standing exactly on a wall can therefore still
        // be picked.
        if (d <= bestDistance) {
            best = ObjectRef{ObjectRef::Shape, i, 1};
            bestDistance = d;
        }
    }
    const std::vector<PointLight>& lights = document.lights();
    for (size_t i = 0; i < lights.size(); ++i) {
        const PointLight& l = lights[i];
        // A beam is hit anywhere along its aperture, other lights only around their point. The
        // segment here is just a carrier for the two ends.
        const double d = l.kind == LightKind::Beam ? distanceToSegment(Segment{l.x, l.y, l.toX, l.toY, {}}, p)
                                                   : std::hypot(p.x - l.x, p.y - l.y);
        if (d <= bestDistance) {
            best = ObjectRef{ObjectRef::Light, i, 1};
            bestDistance = d;
        }
    }
    return best;
}

// The pivot that rotateEdit turns about. For an arc it is the centre of its circle, which lies off
// the arc itself.
ScenePoint objectCentre(const SceneDocument& document, const ObjectRef& object) {
    if (object.type == ObjectRef::Shape) {
        const SceneShape& shape = document.shapes()[object.first];
        if (shape.type != ShapeType::Polygon) return ScenePoint{shape.centerX, shape.centerY};
        ScenePoint sum;
        // Points are stored as x, y pairs, so the corners are half as many as the numbers. The
        // result is the mean of the corners, not the centre of the area.
        const size_t n = shape.points.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            sum.x += shape.points[2 * i];
            sum.y += shape.points[2 * i + 1];
        }
        return ScenePoint{sum.x / static_cast<double>(n), sum.y / static_cast<double>(n)};
    }
    if (object.type == ObjectRef::Light) {
        const PointLight& l = document.lights()[object.first];
        if (l.kind == LightKind::Beam) {
            return ScenePoint{(static_cast<double>(l.x) + l.toX) / 2.0, (static_cast<double>(l.y) + l.toY) / 2.0};
        }
        return ScenePoint{l.x, l.y};
    }
    const std::vector<Segment>& segments = document.segments();
    if (object.count == 1) {
        const Segment& s = segments[object.first];
        return ScenePoint{(static_cast<double>(s.x0) + s.x1) / 2.0, (static_cast<double>(s.y0) + s.y1) / 2.0};
    }
    ScenePoint sum;
    // In a closed loop each corner is the start of exactly one segment, so the starts alone give
    // the mean of the corners; adding the ends would count each corner twice.
    for (size_t i = object.first; i < object.first + object.count; ++i) {
        sum.x += segments[i].x0;
        sum.y += segments[i].y0;
    }
    return ScenePoint{sum.x / static_cast<double>(object.count), sum.y / static_cast<double>(object.count)};
}

double snappedToGrid(double v) { return std::round(v / GRID_STEP) * GRID_STEP; }
double snappedAngle(double radians) { return std::round(radians / ANGLE_STEP) * ANGLE_STEP; }

Turn turnOf(double radians) {
    // cos(π/2) comes out as about 6e-17 in double. Taking it as 0 makes quarter turns exact, so a
    // level edge becomes exactly upright.
    const auto exact = [](double v) { return std::fabs(v) < 1e-15 ? 0.0 : v; };
    return Turn{exact(std::cos(radians)), exact(std::sin(radians))};
}

// A point p turned about c: c + R(θ)(p − c), R(θ) = [cos θ, −sin θ; sin θ, cos θ].
Segment rotatedSegment(const Segment& s, ScenePoint c, double radians) {
    const Turn t = turnOf(radians);
    const double cs = t.cs, sn = t.sn;
    const auto turn = [&](float x, float y, float& ox, float& oy) {
        const double dx = x - c.x, dy = y - c.y;
        ox = clampedCoordinate(c.x + cs * dx - sn * dy);
        oy = clampedCoordinate(c.y + sn * dx + cs * dy);
    };
    Segment r = s;
    turn(s.x0, s.y0, r.x0, r.y0);
    turn(s.x1, s.y1, r.x1, r.y1);
    return r;
}

Segment movedSegment(const Segment& s, double dx, double dy) {
    Segment m = s;
    m.x0 = clampedCoordinate(s.x0 + dx);
    m.y0 = clampedCoordinate(s.y0 + dy);
    m.x1 = clampedCoordinate(s.x1 + dx);
    m.y1 = clampedCoordinate(s.y1 + dy);
    return m;
}

PointLight movedLight(const PointLight& l, double dx, double dy) {
    PointLight m = l;
    m.x = clampedCoordinate(l.x + dx);
    m.y = clampedCoordinate(l.y + dy);
    // Only a beam has a second end in the scene; for other kinds toX and toY are left as they
    // were.
    if (l.kind == LightKind::Beam) {
        m.toX = clampedCoordinate(l.toX + dx);
        m.toY = clampedCoordinate(l.toY + dy);
    }
    return m;
}

PointLight rotatedLight(const PointLight& l, ScenePoint c, double radians) {
    // Borrows the segment's turn for the two points; for a light that is no beam, the second
    // result is ignored.
    const Segment turned = rotatedSegment(Segment{l.x, l.y, l.toX, l.toY, {}}, c, radians);
    PointLight r = l;
    r.x = turned.x0;
    r.y = turned.y0;
    if (l.kind == LightKind::Beam) {
        r.toX = turned.x1;
        r.toY = turned.y1;
    }
    if (l.kind == LightKind::Spot) {
        // Kept within ±180°: 170° turned by 15° is 185°, stored as −175°.
        r.angleDegrees = static_cast<float>(std::remainder(l.angleDegrees + radians * 180.0 / 3.14159265358979323846, 360.0));
    }
    return r;
}

namespace {

constexpr double PI = 3.14159265358979323846;

// Degrees turned by `radians`, kept within ±180°.
float turnedDegrees(float degrees, double radians) {
    return static_cast<float>(std::remainder(degrees + radians * 180.0 / PI, 360.0));
}

}  // namespace

// Writes into the caller's shape so that a drag can use one shape over and over, its points
// keeping their storage. It always works from `s`, the shape as grabbed, with the whole offset, so
// rounding does not add up over the frames.
void placeMovedShape(const SceneShape& s, double dx, double dy, SceneShape& out) {
    out = s;
    out.centerX = clampedCoordinate(s.centerX + dx);
    out.centerY = clampedCoordinate(s.centerY + dy);
    for (size_t i = 0; i + 1 < out.points.size(); i += 2) {
        out.points[i] = clampedCoordinate(s.points[i] + dx);
        out.points[i + 1] = clampedCoordinate(s.points[i + 1] + dy);
    }
}

// Turns the centre and the points about `c`, then the angles of the kinds that have any. Like
// placeMovedShape it starts from `s` each time and reuses the storage of `out`.
void placeRotatedShape(const SceneShape& s, ScenePoint c, double radians, SceneShape& out) {
    const Turn t = turnOf(radians);
    const auto turn = [&](float x, float y, float& ox, float& oy) {
        const double dx = x - c.x, dy = y - c.y;
        ox = clampedCoordinate(c.x + t.cs * dx - t.sn * dy);
        oy = clampedCoordinate(c.y + t.sn * dx + t.cs * dy);
    };
    out = s;
    turn(s.centerX, s.centerY, out.centerX, out.centerY);
    for (size_t i = 0; i + 1 < out.points.size(); i += 2) turn(s.points[i], s.points[i + 1], out.points[i], out.points[i + 1]);
    if (s.type == ShapeType::Arc) {
        // The two ends are wrapped separately, so end may drop below start: 240° to 300° turned by
        // 90° becomes −30° to 30°, and 300° to 330° becomes 30° to 60°. The counter-clockwise run
        // between them stays the same.
        out.start = turnedDegrees(s.start, radians);
        out.end = turnedDegrees(s.end, radians);
    }
    if (s.type == ShapeType::Lens) out.angle = turnedDegrees(s.angle, radians);
}

SceneShape movedShape(const SceneShape& s, double dx, double dy) {
    SceneShape m;
    placeMovedShape(s, dx, dy, m);
    return m;
}

SceneShape rotatedShape(const SceneShape& s, ScenePoint c, double radians) {
    SceneShape r;
    placeRotatedShape(s, c, radians, r);
    return r;
}

// Builds the edit that swaps `object` for its replacement; rotate, move, resize and delete all go
// through it. Only the replacement matching the object's type is used. The removed items are
// copied from the document as it stands, so apply the edit before the document changes again.
Edit replacingEdit(const SceneDocument& document, const ObjectRef& object, std::vector<Segment> replacement,
                   std::vector<PointLight> lightReplacement, std::string what,
                   std::vector<SceneShape> shapeReplacement) {
    Edit edit;
    edit.what = std::move(what);
    edit.selectedBefore = document.selection;
    edit.selectedAfter = object;
    if (object.type == ObjectRef::Shape) {
        edit.shapes.at = object.first;
        edit.shapes.removed.assign(1, document.shapes()[object.first]);
        edit.shapes.inserted = std::move(shapeReplacement);
    } else if (object.type == ObjectRef::Segments) {
        edit.segments.at = object.first;
        const auto begin = document.segments().begin() + static_cast<std::ptrdiff_t>(object.first);
        edit.segments.removed.assign(begin, begin + static_cast<std::ptrdiff_t>(object.count));
        edit.segments.inserted = std::move(replacement);
    } else {
        edit.lights.at = object.first;
        edit.lights.removed.assign(1, document.lights()[object.first]);
        edit.lights.inserted = std::move(lightReplacement);
    }
    return edit;
}

namespace {

// Empty for the other types of object, as are the two functions below, so an edit can run its
// loops over all three lists and only the one that fits does anything.
std::vector<Segment> segmentsOf(const SceneDocument& document, const ObjectRef& object) {
    if (object.type != ObjectRef::Segments) return {};
    const auto begin = document.segments().begin() + static_cast<std::ptrdiff_t>(object.first);
    return std::vector<Segment>(begin, begin + static_cast<std::ptrdiff_t>(object.count));
}

std::vector<PointLight> lightsOf(const SceneDocument& document, const ObjectRef& object) {
    if (object.type != ObjectRef::Light) return {};
    return {document.lights()[object.first]};
}

std::vector<SceneShape> shapesOf(const SceneDocument& document, const ObjectRef& object) {
    if (object.type != ObjectRef::Shape) return {};
    return {document.shapes()[object.first]};
}

}  // namespace

Edit rotateEdit(const SceneDocument& document, const ObjectRef& object, double radians) {
    // Taken once, before anything turns, so that all segments of a loop turn about the same point
    // and their shared corners stay together.
    const ScenePoint c = objectCentre(document, object);
    std::vector<Segment> turned = segmentsOf(document, object);
    for (Segment& s : turned) s = rotatedSegment(s, c, radians);
    std::vector<PointLight> lights = lightsOf(document, object);
    for (PointLight& l : lights) l = rotatedLight(l, c, radians);
    std::vector<SceneShape> shapes = shapesOf(document, object);
    for (SceneShape& s : shapes) s = rotatedShape(s, c, radians);
    return replacingEdit(document, object, std::move(turned), std::move(lights), "rotate", std::move(shapes));
}

Edit moveEdit(const SceneDocument& document, const ObjectRef& object, double dx, double dy) {
    std::vector<Segment> moved = segmentsOf(document, object);
    for (Segment& s : moved) s = movedSegment(s, dx, dy);
    std::vector<PointLight> lights = lightsOf(document, object);
    for (PointLight& l : lights) l = movedLight(l, dx, dy);
    std::vector<SceneShape> shapes = shapesOf(document, object);
    for (SceneShape& s : shapes) s = movedShape(s, dx, dy);
    return replacingEdit(document, object, std::move(moved), std::move(lights), "move", std::move(shapes));
}

Edit deleteEdit(const SceneDocument& document, const ObjectRef& object) {
    Edit edit = replacingEdit(document, object, {}, {}, "delete");
    // The object's index now names its successor or nothing, so it must not stay selected.
    edit.selectedAfter.reset();
    return edit;
}

ScenePoint duplicateOffset(const SceneDocument& document, const ObjectRef& object, double gap) {
    if (object.type == ObjectRef::Shape) {
        // Its width from its edges' ends and its arcs' circles: glass shapes must lie apart.
        const SceneShape& shape = document.shapes()[object.first];
        // The limits start swapped, so the first edge or arc sets both.
        double least = MAX_COORDINATE, most = -MAX_COORDINATE;
        for (size_t i = shape.firstSegment; i < shape.firstSegment + shape.segmentCount; ++i) {
            const Segment& e = document.shapeEdges()[i];
            least = std::min({least, static_cast<double>(e.x0), static_cast<double>(e.x1)});
            most = std::max({most, static_cast<double>(e.x0), static_cast<double>(e.x1)});
        }
        for (size_t i = shape.firstArc; i < shape.firstArc + shape.arcCount; ++i) {
            const Arc& a = document.shapeArcs()[i];
            // The whole circle is counted, even for a short arc. That can make the offset larger
            // than the shape's real width, never smaller.
            least = std::min(least, static_cast<double>(a.centerX) - a.radius);
            most = std::max(most, static_cast<double>(a.centerX) + a.radius);
        }
        return ScenePoint{most - least + gap, 0.0};
    }
    if (object.type != ObjectRef::Segments || !surfaceKindOf(document.segments()[object.first].material).closesLoops) {
        // Right and down by the gap; plain segments and lights need not clear their own width.
        return ScenePoint{gap, -gap};
    }
    double least = MAX_COORDINATE, most = -MAX_COORDINATE;
    for (size_t i = object.first; i < object.first + object.count; ++i) {
        // Starts alone are enough, as every corner of the loop starts one segment. A loop from x =
        // 1 to x = 3 with a gap of 0.5 is copied 2.5 to the right.
        least = std::min(least, static_cast<double>(document.segments()[i].x0));
        most = std::max(most, static_cast<double>(document.segments()[i].x0));
    }
    return ScenePoint{most - least + gap, 0.0};
}

// Appends a moved copy at the end of its list and selects it. Nothing is removed and no existing
// index shifts, so undo only cuts the tail off again. moveEdit is used just for its inserted
// items.
Edit duplicateEdit(const SceneDocument& document, const ObjectRef& object, double dx, double dy) {
    Edit edit;
    edit.what = "duplicate";
    edit.selectedBefore = document.selection;
    const Edit moved = moveEdit(document, object, dx, dy);
    if (object.type == ObjectRef::Shape) {
        edit.shapes.at = document.shapes().size();
        edit.shapes.inserted = moved.shapes.inserted;
        edit.selectedAfter = ObjectRef{ObjectRef::Shape, edit.shapes.at, 1};
    } else if (object.type == ObjectRef::Segments) {
        edit.segments.at = document.segments().size();
        edit.segments.inserted = moved.segments.inserted;
        edit.selectedAfter = ObjectRef{ObjectRef::Segments, edit.segments.at, object.count};
    } else {
        edit.lights.at = document.lights().size();
        edit.lights.inserted = moved.lights.inserted;
        edit.selectedAfter = ObjectRef{ObjectRef::Light, edit.lights.at, 1};
    }
    return edit;
}

// ---- the resize handle ----

std::optional<ScenePoint> shapeHandle(const SceneDocument& document, const ObjectRef& object) {
    if (object.type != ObjectRef::Shape) return std::nullopt;
    const SceneShape& h = document.shapes()[object.first];
    switch (h.type) {
    case ShapeType::Circle:
        return ScenePoint{static_cast<double>(h.centerX) + h.radius, h.centerY};
    case ShapeType::Arc: {
        // Halfway along the counter-clockwise run from start to end.
        double sweep = std::fmod(static_cast<double>(h.end) - h.start, 360.0);
        if (sweep <= 0.0) sweep += 360.0;
        const double middle = (h.start + sweep / 2.0) * PI / 180.0;
        return ScenePoint{h.centerX + h.radius * std::cos(middle), h.centerY + h.radius * std::sin(middle)};
    }
    case ShapeType::Lens: {
        // Half the thickness along the axis from the centre: the middle of the face on that side,
        // which is where placeResizedShape expects the pointer.
        const double a = h.angle * PI / 180.0, half = h.thickness / 2.0;
        return ScenePoint{h.centerX + half * std::cos(a), h.centerY + half * std::sin(a)};
    }
    case ShapeType::Polygon:
        break;
    }
    return std::nullopt;
}

// Sizes the shape so that its handle follows p, the centre staying put. There is a cap but no
// lower limit here: a size near zero is left to the checks in placeLiveShape and apply. A polygon
// comes out unchanged.
void placeResizedShape(const SceneShape& s, ScenePoint p, SceneShape& out) {
    out = s;
    const double dx = p.x - s.centerX, dy = p.y - s.centerY;
    if (s.type == ShapeType::Circle || s.type == ShapeType::Arc) {
        out.radius = static_cast<float>(std::min(std::hypot(dx, dy), 2.0 * MAX_COORDINATE));
    } else if (s.type == ShapeType::Lens) {
        const double a = s.angle * PI / 180.0;
        // Only the part of the offset along the axis counts, doubled because the thickness is
        // centred. At angle 0, a pointer 0.3 right and 0.5 up gives 0.6. The absolute value lets
        // the pointer cross to the other side.
        out.thickness = static_cast<float>(std::min(2.0 * std::fabs(dx * std::cos(a) + dy * std::sin(a)), 2.0 * MAX_COORDINATE));
    }
}

SceneShape resizedShape(const SceneShape& s, ScenePoint p) {
    SceneShape r;
    placeResizedShape(s, p, r);
    return r;
}

Edit resizeEdit(const SceneDocument& document, const ObjectRef& object, ScenePoint p) {
    std::vector<SceneShape> resized = shapesOf(document, object);
    for (SceneShape& s : resized) s = resizedShape(s, p);
    return replacingEdit(document, object, segmentsOf(document, object), lightsOf(document, object), "resize",
                         std::move(resized));
}

// ---- the add palette ----

namespace {

// A level segment centred on `at`. The makers below share one signature so that addableKinds can
// hold them in a table; each fills just one of the three lists.
Segment straight(ScenePoint at, double size, Color color, bool emissive, Material material) {
    const double h = size / 2.0;
    return Segment{clampedCoordinate(at.x - h), clampedCoordinate(at.y), clampedCoordinate(at.x + h),
                   clampedCoordinate(at.y), color, emissive, material};
}

void addWall(ScenePoint at, double size, std::vector<Segment>& segments, std::vector<PointLight>&, std::vector<SceneShape>&) {
    segments.push_back(straight(at, size, Color{0.75f, 0.75f, 0.75f}, false, Material{}));
}
void addEmitter(ScenePoint at, double size, std::vector<Segment>& segments, std::vector<PointLight>&, std::vector<SceneShape>&) {
    segments.push_back(straight(at, size, Color{4.0f, 4.0f, 4.0f}, true, Material{}));
}
void addMirror(ScenePoint at, double size, std::vector<Segment>& segments, std::vector<PointLight>&, std::vector<SceneShape>&) {
    segments.push_back(straight(at, size, Color{1.0f, 1.0f, 1.0f}, false, mirrorMaterial()));
}
void addSplitter(ScenePoint at, double size, std::vector<Segment>& segments, std::vector<PointLight>&, std::vector<SceneShape>&) {
    segments.push_back(straight(at, size, Color{1.0f, 1.0f, 1.0f}, false, materialOf("splitter")));
}
// An equilateral triangle about `at`, its corners listed counter-clockwise (the loader's order for glass).
void addPrism(ScenePoint at, double size, std::vector<Segment>& segments, std::vector<PointLight>&, std::vector<SceneShape>&) {
    // For sides of 1 this is about 0.577. The corners come at 90°, 210° and 330°, so one points up
    // and the opposite side is level.
    const double r = size / std::sqrt(3.0);   // the corners' distance from the centre, for sides of `size`
    float x[3], y[3];
    for (int i = 0; i < 3; ++i) {
        const double a = 3.14159265358979323846 / 2.0 + i * 2.0 * 3.14159265358979323846 / 3.0;
        x[i] = clampedCoordinate(at.x + r * std::cos(a));
        y[i] = clampedCoordinate(at.y + r * std::sin(a));
    }
    // The corners were rounded to floats once, above, so each segment ends on exactly the values
    // the next one starts with, and `% 3` closes the loop. Working out each end afresh would risk
    // gaps.
    for (int i = 0; i < 3; ++i) {
        segments.push_back(Segment{x[i], y[i], x[(i + 1) % 3], y[(i + 1) % 3], Color{1.0f, 1.0f, 1.0f}, false,
                                   glassMaterial()});
    }
}
void addPointLight(ScenePoint at, double, std::vector<Segment>&, std::vector<PointLight>& lights, std::vector<SceneShape>&) {
    lights.push_back(PointLight{clampedCoordinate(at.x), clampedCoordinate(at.y), Color{1.0f, 1.0f, 1.0f}});
}
// A spot light shining down in a cone of 60°.
void addSpotLight(ScenePoint at, double, std::vector<Segment>&, std::vector<PointLight>& lights, std::vector<SceneShape>&) {
    PointLight l{clampedCoordinate(at.x), clampedCoordinate(at.y), Color{1.0f, 1.0f, 1.0f}};
    l.kind = LightKind::Spot;
    l.angleDegrees = -90.0f;
    l.spreadDegrees = 60.0f;
    lights.push_back(l);
}
// A beam shining down from a level aperture half `size` wide: from → to runs to the left, whose left normal is down.
void addBeam(ScenePoint at, double size, std::vector<Segment>&, std::vector<PointLight>& lights, std::vector<SceneShape>&) {
    // For a size of 1 it runs from 0.25 right of `at` to 0.25 left of it. The direction (−1, 0)
    // has the left normal (0, −1). Swapping the ends would make the beam shine up.
    PointLight l{clampedCoordinate(at.x + size / 4.0), clampedCoordinate(at.y), Color{1.0f, 1.0f, 1.0f}};
    l.kind = LightKind::Beam;
    l.toX = clampedCoordinate(at.x - size / 4.0);
    l.toY = l.y;
    lights.push_back(l);
}

SceneShape shapeAt(ShapeType type, ScenePoint at, Color color, Material material) {
    SceneShape shape;
    shape.type = type;
    shape.centerX = clampedCoordinate(at.x);
    shape.centerY = clampedCoordinate(at.y);
    shape.color = color;
    shape.material = material;
    return shape;
}

// A grey circle `size` across.
void addCircle(ScenePoint at, double size, std::vector<Segment>&, std::vector<PointLight>&,
               std::vector<SceneShape>& shapes) {
    SceneShape s = shapeAt(ShapeType::Circle, at, Color{0.75f, 0.75f, 0.75f}, Material{});
    s.radius = static_cast<float>(size / 2.0);
    shapes.push_back(s);
}
// A concave mirror facing up: 60° of the circle of radius `size` / 2 about `at`, below it.
void addArcMirror(ScenePoint at, double size, std::vector<Segment>&, std::vector<PointLight>&,
                  std::vector<SceneShape>& shapes) {
    // `at` is the centre of the circle, not of the mirror: for a size of 1 the mirror lies between
    // 0.433 and 0.5 below it.
    SceneShape s = shapeAt(ShapeType::Arc, at, Color{1.0f, 1.0f, 1.0f}, mirrorMaterial());
    s.radius = static_cast<float>(size / 2.0);
    s.start = 240.0f;
    s.end = 300.0f;
    shapes.push_back(s);
}
// A warm light along an arc: 90° of the circle of radius `size` / 2 about `at`, above it, bulging upwards.
void addEmissiveArc(ScenePoint at, double size, std::vector<Segment>&, std::vector<PointLight>&,
                    std::vector<SceneShape>& shapes) {
    SceneShape s = shapeAt(ShapeType::Arc, at, Color{4.0f, 3.6f, 3.0f}, Material{});
    s.emissive = true;
    s.radius = static_cast<float>(size / 2.0);
    s.start = 45.0f;
    s.end = 135.0f;
    shapes.push_back(s);
}
// A biconvex glass lens `size` across with its axis level: both faces of radius `size`, each bulging by
// size·(1 − √3/2) ≈ 0.134·size, on an axis 0.35·size thick.
void addLens(ScenePoint at, double size, std::vector<Segment>&, std::vector<PointLight>&,
             std::vector<SceneShape>& shapes) {
    SceneShape s = shapeAt(ShapeType::Lens, at, Color{1.0f, 1.0f, 1.0f}, glassMaterial());
    s.diameter = static_cast<float>(size);
    // The two bulges take 0.268 of the 0.35, leaving a rim about 0.082·size thick. A thickness
    // below 0.268·size would make the faces cross before the rim.
    s.thickness = static_cast<float>(0.35 * size);
    s.r1 = s.r2 = static_cast<float>(size);
    shapes.push_back(s);
}
// A glass block `size` wide and half as tall, its corners counter-clockwise.
void addGlassPolygon(ScenePoint at, double size, std::vector<Segment>&, std::vector<PointLight>&,
                     std::vector<SceneShape>& shapes) {
    SceneShape s = shapeAt(ShapeType::Polygon, at, Color{1.0f, 1.0f, 1.0f}, glassMaterial());
    const double w = size / 2.0, h = size / 4.0;
    // For a size of 1 these are (−0.5, −0.25), (0.5, −0.25), (0.5, 0.25) and (−0.5, 0.25) about
    // `at`.
    const double corners[4][2] = {{-w, -h}, {w, -h}, {w, h}, {-w, h}};
    for (const auto& c : corners) {
        s.points.push_back(clampedCoordinate(at.x + c[0]));
        s.points.push_back(clampedCoordinate(at.y + c[1]));
    }
    shapes.push_back(s);
}

}  // namespace

const std::vector<AddableKind>& addableKinds() {
    // Built on the first call and kept for the program's life, so references to its entries stay
    // valid.
    static const std::vector<AddableKind> kinds = {
        {"segment", addWall},   {"emissive segment", addEmitter}, {"mirror", addMirror},
        {"splitter", addSplitter}, {"glass prism", addPrism},     {"point light", addPointLight},
        {"spot light", addSpotLight}, {"beam", addBeam},          {"circle", addCircle},
        {"arc mirror", addArcMirror}, {"glass lens", addLens},    {"glass polygon", addGlassPolygon},
        {"emissive arc", addEmissiveArc},
    };
    return kinds;
}

Edit addEdit(const SceneDocument& document, const AddableKind& kind, ScenePoint at, double size) {
    Edit edit;
    edit.what = std::string("add ") + kind.name;
    edit.selectedBefore = document.selection;
    // All three places are set to the ends of their lists before it is known which one `make`
    // fills; a list left empty makes its splice do nothing.
    edit.segments.at = document.segments().size();
    edit.lights.at = document.lights().size();
    edit.shapes.at = document.shapes().size();
    kind.make(at, size, edit.segments.inserted, edit.lights.inserted, edit.shapes.inserted);
    if (!edit.shapes.inserted.empty()) {
        edit.selectedAfter = ObjectRef{ObjectRef::Shape, edit.shapes.at, 1};
    } else if (!edit.segments.inserted.empty()) {
        // The count is what was inserted, so a prism's three segments are selected as one loop.
        edit.selectedAfter = ObjectRef{ObjectRef::Segments, edit.segments.at, edit.segments.inserted.size()};
    } else if (!edit.lights.inserted.empty()) {
        edit.selectedAfter = ObjectRef{ObjectRef::Light, edit.lights.at, 1};
    }
    return edit;
}
