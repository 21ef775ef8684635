// SceneDocument: the scene the viewer edits (segments, glass loops, lights, shapes), its selection, and the history of edits that undo and redo walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "io/scene_file/scene_file.h"     // SceneShape
#include "io/scene_file/scene_writer.h"   // SceneAbout
#include "scene/arc.h"
#include "scene/point_light.h"
#include "scene/segment.h"
#include "viewer/view.h"

// One thing of the scene as the viewer edits it: a run of segments (a single
// segment, or a whole glass loop), one light of the scene's "lights" (a
// point light, a spot light or a beam) or one shape of its "shapes" (a
// circle, arc, polygon or lens, edited whole by its own keys).  A new kind of thing
// is a new entry of Type, with its picking, its vertices and its place in
// the document's lists.
struct ObjectRef {
    enum Type : uint8_t { Segments, Light, Shape };
    Type type = Segments;
    size_t first = 0;   // its first segment, or the light's or shape's index
    size_t count = 1;   // segments in the run; 1 for a light or a shape
    bool operator==(const ObjectRef& o) const { return type == o.type && first == o.first && count == o.count; }
    bool operator!=(const ObjectRef& o) const { return !(*this == o); }
};

// A change to one list: `removed` was at [at, at + removed.size()) and
// `inserted` stands there after it.  Undone, the two change places.
template <class T>
struct Splice {
    size_t at = 0;
    std::vector<T> removed;
    std::vector<T> inserted;
    bool empty() const { return removed.empty() && inserted.empty(); }
    size_t bytes() const { return (removed.size() + inserted.size()) * sizeof(T); }
};

// A shape's bytes, its polygon's points counted.
inline size_t shapeBytes(const std::vector<SceneShape>& shapes) {
    size_t bytes = 0;
    for (const SceneShape& s : shapes) bytes += sizeof(SceneShape) + s.points.size() * sizeof(float);
    return bytes;
}

// One step of the history: what it did to each list and the selection
// before and after it.
struct Edit {
    std::string what;   // "move", "rotate", "add mirror", ... (the status line's words)
    Splice<Segment> segments;
    Splice<PointLight> lights;
    Splice<SceneShape> shapes;
    std::optional<ObjectRef> selectedBefore;
    std::optional<ObjectRef> selectedAfter;
    size_t bytes() const {
        return sizeof(Edit) + what.size() + segments.bytes() + lights.bytes() + shapeBytes(shapes.removed) +
               shapeBytes(shapes.inserted);
    }
};

// Whether the loader would read the scene back: false with `why` the
// loader's own words (without a file position) when it would refuse it.
bool sceneAcceptable(const std::vector<Segment>& segments, const std::vector<PointLight>& lights, std::string& why);
bool sceneAcceptable(const std::vector<Segment>& segments, const std::vector<PointLight>& lights,
                     const std::vector<SceneShape>& shapes, std::string& why);

// What `shapes` become as the loader reads them: their straight edges (in
// `edges`, from 0) and their arcs, and each shape's place among them.  False,
// with `why` the loader's words, when it refuses them.
bool shapePrimitives(const std::vector<SceneShape>& shapes, std::vector<Segment>& edges, SceneShapes& primitives,
                     std::string& why);

constexpr size_t DEFAULT_HISTORY_BYTES = size_t{256} << 20;   // the history's memory, oldest steps dropped past it

class SceneDocument {
public:
    SceneDocument() = default;
    SceneDocument(std::vector<Segment> segments, std::vector<PointLight> lights, SceneAbout about = {},
                  size_t historyBytes = DEFAULT_HISTORY_BYTES);
    // With the scene's shapes as the loader read them (their places among
    // the loaded primitives do not matter: the document derives its own).
    SceneDocument(std::vector<Segment> segments, std::vector<PointLight> lights, std::vector<SceneShape> shapes,
                  SceneAbout about = {}, size_t historyBytes = DEFAULT_HISTORY_BYTES);

    const std::vector<Segment>& segments() const { return segments_; }
    const std::vector<PointLight>& lights() const { return lights_; }
    // The shapes, each with firstSegment/segmentCount into shapeEdges() and
    // firstArc/arcCount into shapeArcs(): what they become, as rendered.
    const std::vector<SceneShape>& shapes() const { return primitives_.shapes; }
    const std::vector<Segment>& shapeEdges() const { return shapeEdges_; }
    const std::vector<Arc>& shapeArcs() const { return primitives_.arcs; }
    const SceneAbout& about() const { return about_; }

    // The lists as a drag moves them in place, before its edit is made of
    // where it left them (makeLive).  Their sizes must not change.
    std::vector<Segment>& liveSegments() { return segments_; }
    std::vector<PointLight>& liveLights() { return lights_; }
    // A drag's shape put in place: its geometry checked as the loader checks
    // it, and its edges and arcs written over its own (made again only when
    // their number changes).  False, nothing changed, when its geometry is
    // refused (or memory runs out).  Whether glass shapes lie apart is left
    // to the edit the drag becomes.  Allocates nothing for a shape of the
    // same surface, points and number of primitives.
    bool placeLiveShape(size_t index, const SceneShape& shape);

    std::optional<ObjectRef> selection;

    // Makes the edit when the loader would accept the scene after it, and
    // records it: the steps undone before it are gone, the oldest steps go
    // once the history holds more than its bytes.  Refused (the loader's
    // reason, or no memory to make or record it): false with `refusal` one
    // line, and the scene, the selection and the history as they were.
    bool apply(Edit edit, std::string& refusal);

    // The edit of a drag that moved `object` in place from `originals`
    // (its segments, or the one light, as they were when grabbed): the
    // object is put back, then the move is applied as an edit.  False, the
    // object back where it was, when that edit is refused.
    bool makeLive(const std::string& what, const ObjectRef& object, const std::vector<Segment>& originalSegments,
                  const std::vector<PointLight>& originalLights, std::string& refusal);
    bool makeLive(const std::string& what, const ObjectRef& object, const std::vector<Segment>& originalSegments,
                  const std::vector<PointLight>& originalLights, const std::vector<SceneShape>& originalShapes,
                  std::string& refusal);

    // The last step made is undone, or the last undone made again; false
    // when there is none (or, with `refusal` set, no memory to do it).
    bool undo(std::string& refusal);
    bool redo(std::string& refusal);

    size_t undoSteps() const { return done_.size(); }
    size_t redoSteps() const { return undone_.size(); }
    size_t historyBytes() const { return historyBytes_; }
    const Edit* lastDone() const { return done_.empty() ? nullptr : &done_.back(); }

    // Counts every change of the scene; the viewer re-prepares on a new one.
    uint64_t version() const { return version_; }

private:
    bool splice(const Edit& edit, bool forward);   // false, nothing changed, when memory runs out
    bool derive(const std::vector<SceneShape>& shapes, std::string& why);   // the shapes' primitives made again

    std::vector<Segment> segments_;
    std::vector<PointLight> lights_;
    SceneShapes primitives_;           // the shapes as edited and their arcs
    std::vector<Segment> shapeEdges_;  // the shapes' straight edges
    SceneAbout about_;
    std::deque<Edit> done_;
    std::vector<Edit> undone_;
    size_t historyBytes_ = 0;
    size_t historyLimit_ = DEFAULT_HISTORY_BYTES;
    uint64_t version_ = 0;
};

// ---- objects: picking, their centres, and moved or turned copies ----

// The object whose segment or light is nearest `p` within `radius` (a
// light wins a tie, being drawn on top; a beam is as near as its aperture;
// a shape is as near as its nearest edge or arc); a glass segment stands for
// its loop.
std::optional<ObjectRef> pickObject(const SceneDocument& document, ScenePoint p, double radius);

// The object holding segment `index` (its glass loop, when glass).
ObjectRef objectOfSegment(const std::vector<Segment>& segments, size_t index);

// The point a rotation turns `object` about: the mean of its vertices (a
// segment's midpoint, a loop's corners' mean, a beam's aperture's midpoint,
// any other light itself; a circle's, arc's or lens's centre, a polygon's
// points' mean).
ScenePoint objectCentre(const SceneDocument& document, const ObjectRef& object);

constexpr double GRID_STEP = 0.05;                   // scene units between grid lines, snapped to with Shift
constexpr double ANGLE_STEP = 3.14159265358979323846 / 12.0;   // 15°, snapped to with Shift
double snappedToGrid(double v);
double snappedAngle(double radians);

// The cosine and sine of a turn, each of magnitude under 1e-15 made 0: a
// quarter turn is exact (cos(π/2) in doubles is 6·10^-17, not 0).
struct Turn {
    double cs;
    double sn;
};
Turn turnOf(double radians);

// `s` turned by `radians` counter-clockwise about `c` (each coordinate
// rounded to float once and kept within the loader's limit).
Segment rotatedSegment(const Segment& s, ScenePoint c, double radians);
Segment movedSegment(const Segment& s, double dx, double dy);

// A light moved by (dx, dy) (a beam's whole aperture), or turned by
// `radians` counter-clockwise about `c`: its position (a beam's two ends)
// turns about c, and a spot light's axis turns by as much (its angle kept
// within ±180°); a point light shines the same every way.
PointLight movedLight(const PointLight& l, double dx, double dy);
PointLight rotatedLight(const PointLight& l, ScenePoint c, double radians);

// A shape moved by (dx, dy) (a circle's, arc's or lens's centre, every point
// of a polygon), or turned by `radians` counter-clockwise about `c`: its
// centre or points turn about c, and an arc's start and end and a lens's
// axis turn by as much (each kept within ±180°).
SceneShape movedShape(const SceneShape& s, double dx, double dy);
SceneShape rotatedShape(const SceneShape& s, ScenePoint c, double radians);
// The same written into `out`: once `out` has held a shape of as many points, nothing allocates.
void placeMovedShape(const SceneShape& s, double dx, double dy, SceneShape& out);
void placeRotatedShape(const SceneShape& s, ScenePoint c, double radians, SceneShape& out);

// The edit that replaces `object` with `replacement` (as many segments, one
// light, or one shape), the selection kept on it.
Edit replacingEdit(const SceneDocument& document, const ObjectRef& object, std::vector<Segment> replacement,
                   std::vector<PointLight> lightReplacement, std::string what,
                   std::vector<SceneShape> shapeReplacement = {});

// The edits of the keys: the selection rotated by `radians` about its
// centre, moved by (dx, dy), deleted, or duplicated (the copy appended,
// moved by (dx, dy), and selected).
Edit rotateEdit(const SceneDocument& document, const ObjectRef& object, double radians);
Edit moveEdit(const SceneDocument& document, const ObjectRef& object, double dx, double dy);
Edit deleteEdit(const SceneDocument& document, const ObjectRef& object);
// Where Ctrl-D puts a copy of `object`: `gap` right of it and `gap` down;
// a glass loop's copy right of it by its own width and `gap` more, clear of
// it (glass loops must lie apart).
ScenePoint duplicateOffset(const SceneDocument& document, const ObjectRef& object, double gap);
Edit duplicateEdit(const SceneDocument& document, const ObjectRef& object, double dx, double dy);

// ---- the resize handle ----

// Where the handle drawn on a selected shape stands (none for a polygon or
// what is not a shape): a circle's point right of its centre, an arc's
// middle, a lens's face on its axis towards +axis.
std::optional<ScenePoint> shapeHandle(const SceneDocument& document, const ObjectRef& object);

// The shape with its handle dragged to `p`: a circle's or arc's radius its
// distance from the centre, a lens's thickness twice its distance from the
// centre along the axis.
SceneShape resizedShape(const SceneShape& s, ScenePoint p);
void placeResizedShape(const SceneShape& s, ScenePoint p, SceneShape& out);

// The edit of the selected shape's handle dragged to `p` ("resize"): the
// loader may refuse it (a lens too thin for its faces).
Edit resizeEdit(const SceneDocument& document, const ObjectRef& object, ScenePoint p);

// ---- the add palette ----

// One kind the palette adds: its name and how it is made about a point,
// `size` scene units across.  A new kind is one more row of addableKinds().
struct AddableKind {
    const char* name;
    void (*make)(ScenePoint at, double size, std::vector<Segment>& segments, std::vector<PointLight>& lights,
                 std::vector<SceneShape>& shapes);
};
const std::vector<AddableKind>& addableKinds();

// The edit that appends a `kind` centred at `at`, selected.
Edit addEdit(const SceneDocument& document, const AddableKind& kind, ScenePoint at, double size);
