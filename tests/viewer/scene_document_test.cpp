// The viewer's scene document: edits, undo and redo, rotation, snapping, the palette, the properties and refused edits.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "io/scene_file/scene_file.h"
#include "io/scene_file/scene_writer.h"
#include "render/bsdfs/surface_kinds.h"

#include "viewer/pointer_input.h"
#include "viewer/properties.h"
#include "viewer/scene_document.h"

namespace {

std::string bytes(const SceneDocument& d) { return sceneJson(d.segments(), d.lights(), d.about()); }

const AddableKind& kindNamed(const std::string& name) {
    for (const AddableKind& k : addableKinds()) {
        if (name == k.name) return k;
    }
    throw std::runtime_error("no kind " + name);
}

void made(SceneDocument& d, Edit e) {
    std::string refusal;
    ASSERT_TRUE(d.apply(std::move(e), refusal)) << refusal;
}

// Twice the signed area of the loop [first, first + count): positive when counter-clockwise.
double twiceArea(const std::vector<Segment>& s, size_t first, size_t count) {
    double sum = 0.0;
    for (size_t i = first; i < first + count; ++i) sum += static_cast<double>(s[i].x0) * s[i].y1 - static_cast<double>(s[i].x1) * s[i].y0;
    return sum;
}

// A bench built from nothing (a light, a floor, a prism; the prism turned, duplicated, the copy deleted) is undone
// step by step through every state it passed, to the empty scene's bytes, and redone to the same bytes again.
TEST(SceneDocument, UndoWalksBackThroughEveryStateAndRedoForward) {
    SceneDocument d({}, {}, SceneAbout{"Bench", "built by hand"});
    std::vector<std::string> states = {bytes(d)};
    made(d, addEdit(d, kindNamed("point light"), {0.0, 0.4}, 0.2));
    states.push_back(bytes(d));
    made(d, addEdit(d, kindNamed("segment"), {0.0, -0.4}, 0.8));
    states.push_back(bytes(d));
    made(d, addEdit(d, kindNamed("glass prism"), {0.0, 0.0}, 0.3));
    ASSERT_EQ(d.selection, (ObjectRef{ObjectRef::Segments, 1, 3}));
    states.push_back(bytes(d));
    made(d, rotateEdit(d, *d.selection, ANGLE_STEP * 2));
    states.push_back(bytes(d));
    made(d, duplicateEdit(d, *d.selection, 0.4, 0.0));
    EXPECT_EQ(d.selection, (ObjectRef{ObjectRef::Segments, 4, 3}));
    states.push_back(bytes(d));
    made(d, deleteEdit(d, *d.selection));
    EXPECT_FALSE(d.selection.has_value());
    states.push_back(bytes(d));
    EXPECT_EQ(states.back(), states[4]);   // the copy gone, the turned prism stays
    EXPECT_EQ(d.undoSteps(), 6u);

    std::string refusal;
    for (size_t i = states.size() - 1; i > 0; --i) {
        ASSERT_TRUE(d.undo(refusal));
        EXPECT_EQ(bytes(d), states[i - 1]) << "after undoing step " << i;
    }
    EXPECT_FALSE(d.undo(refusal));
    EXPECT_TRUE(d.segments().empty() && d.lights().empty());
    for (size_t i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(d.redo(refusal));
        EXPECT_EQ(bytes(d), states[i]) << "after redoing step " << i;
    }
    EXPECT_FALSE(d.redo(refusal));
    // A new edit after undoing forgets what was undone.
    ASSERT_TRUE(d.undo(refusal));
    made(d, moveEdit(d, ObjectRef{ObjectRef::Light, 0, 1}, 0.1, 0.0));
    EXPECT_EQ(d.redoSteps(), 0u);
    EXPECT_FALSE(d.redo(refusal));
}

// Thousands of steps are kept and undone exactly; a history over its bytes drops its oldest steps, never the newest.
TEST(SceneDocument, ThousandsOfStepsAndAHistoryBoundedByItsBytes) {
    const std::vector<Segment> start = {Segment{0.0f, 0.0f, 0.1f, 0.0f, {1, 1, 1}}};
    SceneDocument d(start, {});
    const ObjectRef wall{ObjectRef::Segments, 0, 1};
    for (int i = 0; i < 1500; ++i) made(d, moveEdit(d, wall, 0.001 * (i % 7 - 3), 0.0005));
    const std::string moved = bytes(d);
    EXPECT_EQ(d.undoSteps(), 1500u);
    std::string refusal;
    for (int i = 0; i < 1500; ++i) ASSERT_TRUE(d.undo(refusal)) << i;
    EXPECT_EQ(bytes(d), sceneJson(start));
    for (int i = 0; i < 1500; ++i) ASSERT_TRUE(d.redo(refusal)) << i;
    EXPECT_EQ(bytes(d), moved);

    const size_t step = moveEdit(d, wall, 0.1, 0.0).bytes();
    SceneDocument small(start, {}, {}, 10 * step);
    std::vector<float> places = {small.segments()[0].x0};   // where each step left the wall
    for (int i = 0; i < 25; ++i) {
        made(small, moveEdit(small, wall, 0.01, 0.0));
        places.push_back(small.segments()[0].x0);
    }
    EXPECT_LE(small.historyBytes(), 10 * step);
    EXPECT_GE(small.undoSteps(), 9u);
    EXPECT_LE(small.undoSteps(), 10u);
    // What is kept is the newest steps: undone, they walk back through the last places.
    const size_t kept = small.undoSteps();
    for (size_t i = 0; i < kept; ++i) {
        ASSERT_TRUE(small.undo(refusal));
        EXPECT_EQ(small.segments()[0].x0, places[places.size() - 2 - i]) << "undo " << i;
    }
    EXPECT_FALSE(small.undo(refusal));
}

// Turned about its centre by the key's edit or a Ctrl-drag: a wall by 90°, a prism by a third of a turn onto
// itself; Shift makes the drag's angle whole steps of 15°; a light turns about itself, unmoved.
TEST(SceneDocument, RotationAboutTheCentreAndSnappedTo15Degrees) {
    SceneDocument d({Segment{0.0f, 0.0f, 0.5f, 0.0f, {1, 1, 1}}}, {PointLight{0.25f, 0.5f, {1, 1, 1}}});
    made(d, rotateEdit(d, ObjectRef{ObjectRef::Segments, 0, 1}, 3.14159265358979323846 / 2));
    const Segment& s = d.segments()[0];   // a quarter turn is exact
    EXPECT_EQ(s.x0, 0.25f);
    EXPECT_EQ(s.y0, -0.25f);
    EXPECT_EQ(s.x1, 0.25f);
    EXPECT_EQ(s.y1, 0.25f);
    made(d, rotateEdit(d, ObjectRef{ObjectRef::Light, 0, 1}, 1.0));
    EXPECT_EQ(d.lights()[0].x, 0.25f);
    EXPECT_EQ(d.lights()[0].y, 0.5f);

    made(d, addEdit(d, kindNamed("glass prism"), {0.5, 0.5}, 0.2));
    const ObjectRef prism = *d.selection;
    const std::vector<Segment> before(d.segments().begin() + 1, d.segments().end());
    made(d, rotateEdit(d, prism, 2.0 * 3.14159265358979323846 / 3.0));
    for (size_t i = 0; i < 3; ++i) {   // each corner onto the next
        EXPECT_NEAR(d.segments()[1 + i].x0, before[(i + 1) % 3].x0, 1e-6);
        EXPECT_NEAR(d.segments()[1 + i].y0, before[(i + 1) % 3].y0, 1e-6);
    }
    EXPECT_GT(twiceArea(d.segments(), 1, 3), 0.0);

    // A drag about the wall's centre (0.25, 0) from angle 0 to 40°: 40° free, 45° with Shift.
    const std::vector<Segment> turned = d.segments();
    for (const bool snap : {false, true}) {
        SceneDocument wall({Segment{0.0f, 0.0f, 0.5f, 0.0f, {1, 1, 1}}}, {});
        const ObjectDrag drag(wall, ObjectRef{ObjectRef::Segments, 0, 1}, {0.45, 0.0}, ObjectDrag::Rotate);
        const double degrees = 40.0, radians = degrees * 3.14159265358979323846 / 180.0;
        ASSERT_TRUE(drag.moveTo(wall, {0.25 + 0.3 * std::cos(radians), 0.3 * std::sin(radians)}, snap));
        const Segment& w = wall.segments()[0];
        const double angle = std::atan2(w.y1 - w.y0, w.x1 - w.x0) * 180.0 / 3.14159265358979323846;
        EXPECT_NEAR(angle, snap ? 45.0 : 40.0, 1e-4);
        EXPECT_NEAR((w.x0 + w.x1) / 2.0, 0.25, 1e-7);   // about its centre
        std::string refusal;
        ASSERT_TRUE(drag.finish(wall, refusal)) << refusal;
        EXPECT_EQ(wall.undoSteps(), 1u);
    }
}

// With Shift a move puts the first vertex (a light: itself; an end drag: the end) on the grid; without, the
// pointer's motion is the move.
TEST(SceneDocument, SnappingPutsTheGrabbedVertexOnTheGrid) {
    const struct {
        ObjectRef object;
        ObjectDrag::Mode mode;
        ScenePoint grab;
    } cases[] = {
        {{ObjectRef::Segments, 0, 1}, ObjectDrag::Move, {0.2, 0.013}},
        {{ObjectRef::Segments, 0, 1}, ObjectDrag::OneEnd, {0.31, 0.013}},
        {{ObjectRef::Light, 0, 1}, ObjectDrag::Move, {0.52, -0.41}},
    };
    for (const auto& c : cases) {
        SceneDocument d({Segment{0.013f, 0.013f, 0.313f, 0.013f, {1, 1, 1}}}, {PointLight{0.52f, -0.41f, {1, 1, 1}}});
        const ObjectDrag drag(d, c.object, c.grab, c.mode);
        const ScenePoint to{c.grab.x + 0.1234, c.grab.y + 0.0777};
        ASSERT_TRUE(drag.moveTo(d, to, true));
        float x, y;
        if (c.object.type == ObjectRef::Light) {
            x = d.lights()[0].x, y = d.lights()[0].y;
        } else if (c.mode == ObjectDrag::OneEnd) {
            x = d.segments()[0].x1, y = d.segments()[0].y1;
            EXPECT_EQ(d.segments()[0].x0, 0.013f);   // the other end stays
        } else {
            x = d.segments()[0].x0, y = d.segments()[0].y0;
            EXPECT_NEAR(d.segments()[0].x1 - d.segments()[0].x0, 0.3, 1e-6);   // moved whole
        }
        EXPECT_NEAR(std::remainder(x, GRID_STEP), 0.0, 1e-6) << x;
        EXPECT_NEAR(std::remainder(y, GRID_STEP), 0.0, 1e-6) << y;
        ASSERT_TRUE(drag.moveTo(d, to, false));
        const float fx = c.object.type == ObjectRef::Light ? d.lights()[0].x
                         : c.mode == ObjectDrag::OneEnd    ? d.segments()[0].x1
                                                           : d.segments()[0].x0;
        const double startX = c.object.type == ObjectRef::Light ? 0.52f : c.mode == ObjectDrag::OneEnd ? 0.313f : 0.013f;
        EXPECT_NEAR(fx, startX + 0.1234, 1e-6);
    }
}

// Edits the loader would refuse, and a loop made to cross itself, are refused with a reason: the scene, the
// selection and the history stay as they were.
TEST(SceneDocument, RefusedEditsChangeNothing) {
    SceneDocument d({}, {});
    made(d, addEdit(d, kindNamed("glass prism"), {0.0, 0.0}, 0.3));
    made(d, addEdit(d, kindNamed("glass prism"), {0.6, 0.0}, 0.3));
    made(d, addEdit(d, kindNamed("mirror"), {0.0, 0.6}, 0.3));
    const ObjectRef first{ObjectRef::Segments, 0, 3}, second{ObjectRef::Segments, 3, 3};
    const std::vector<Segment>& s = d.segments();
    std::vector<Segment> flat(s.begin(), s.begin() + 3);   // collapsed: every corner on one line
    for (Segment& f : flat) f.y0 = f.y1 = 0.0f;
    std::vector<Segment> clockwise;   // the same triangle listed the other way round
    for (int i = 2; i >= 0; --i) {
        Segment r = s[i];
        std::swap(r.x0, r.x1);
        std::swap(r.y0, r.y1);
        clockwise.push_back(r);
    }
    // A pentagon whose third side crosses its first: its area is positive, but it crosses itself.
    std::vector<Segment> crossing = {Segment{-0.2f, -0.1f, 0.3f, -0.1f, {1, 1, 1}}, Segment{0.3f, -0.1f, 0.3f, 0.15f, {1, 1, 1}},
                                     Segment{0.3f, 0.15f, 0.1f, -0.2f, {1, 1, 1}}, Segment{0.1f, -0.2f, -0.1f, 0.1f, {1, 1, 1}},
                                     Segment{-0.1f, 0.1f, -0.2f, -0.1f, {1, 1, 1}}};
    for (Segment& q : crossing) q.material = glassMaterial();
    ASSERT_GT(twiceArea(crossing, 0, crossing.size()), 0.0);
    const struct {
        const char* what;
        Edit edit;
        const char* says;
    } cases[] = {
        {"collapsed", replacingEdit(d, first, flat, {}, "flatten"), "counter-clockwise"},
        {"clockwise", replacingEdit(d, first, clockwise, {}, "reverse"), "counter-clockwise"},
        {"crossing itself", replacingEdit(d, first, crossing, {}, "reshape"), "cross or touch itself"},
        {"onto the other loop", moveEdit(d, second, -0.6, 0.0), "glass loop"},
        {"half a loop deleted", replacingEdit(d, ObjectRef{ObjectRef::Segments, 0, 1}, {}, {}, "delete"), "loop"},
    };
    d.selection = second;
    const std::string before = bytes(d);
    const uint64_t version = d.version();
    for (const auto& c : cases) {
        std::string refusal;
        EXPECT_FALSE(d.apply(c.edit, refusal)) << c.what;
        EXPECT_NE(refusal.find(c.says), std::string::npos) << c.what << ": " << refusal;
        EXPECT_EQ(refusal.find("scene:"), std::string::npos) << "a position in a text nobody sees: " << refusal;
        EXPECT_EQ(bytes(d), before) << c.what;
        EXPECT_EQ(d.selection, second) << c.what;
        EXPECT_EQ(d.undoSteps(), 3u) << c.what;
        EXPECT_EQ(d.version(), version) << c.what;
    }
    // A refused drag puts the loop back as grabbed; the history gains nothing.
    const ObjectDrag drag(d, second, {0.6, 0.0}, ObjectDrag::Move);
    ASSERT_TRUE(drag.moveTo(d, {0.0, 0.0}, false));
    std::string refusal;
    EXPECT_FALSE(drag.finish(d, refusal));
    EXPECT_NE(refusal.find("glass loop"), std::string::npos) << refusal;
    EXPECT_EQ(bytes(d), before);
    EXPECT_EQ(d.undoSteps(), 3u);
}

// Each kind of the palette makes a scene the loader reads, centred where it is placed; a prism is a closed
// counter-clockwise glass loop picked as one object.
TEST(SceneDocument, ThePaletteAddsEveryKindWhereItIsPlaced) {
    for (const AddableKind& kind : addableKinds()) {
        SceneDocument d({}, {});
        made(d, addEdit(d, kind, {0.3, -0.2}, 0.25));
        ASSERT_TRUE(d.selection.has_value()) << kind.name;
        const ScenePoint c = objectCentre(d, *d.selection);
        EXPECT_NEAR(c.x, 0.3, 1e-6) << kind.name;
        EXPECT_NEAR(c.y, -0.2, 1e-6) << kind.name;
        const std::optional<ObjectRef> picked = pickObject(d, c, 0.2);
        EXPECT_EQ(picked, d.selection) << kind.name;
    }
    SceneDocument d({}, {});
    made(d, addEdit(d, kindNamed("glass prism"), {0.0, 0.0}, 0.3));
    EXPECT_EQ(d.segments().size(), 3u);
    EXPECT_GT(twiceArea(d.segments(), 0, 3), 0.0);
    EXPECT_EQ(pickObject(d, {d.segments()[1].x0, d.segments()[1].y0}, 0.01), (ObjectRef{ObjectRef::Segments, 0, 3}));
    EXPECT_FALSE(pickObject(d, {0.9, 0.9}, 0.01).has_value());
}

// The panel's rows are the kind's keys; a step changes the highlighted one (a loop's every segment), stays in the
// key's range, and a single segment's material skips glass (one segment is no loop).
TEST(SceneDocument, PropertiesStepTheHighlightedKey) {
    SceneDocument d({}, {});
    made(d, addEdit(d, kindNamed("glass prism"), {0.0, 0.0}, 0.3));
    made(d, addEdit(d, kindNamed("mirror"), {0.0, 0.6}, 0.3));
    made(d, addEdit(d, kindNamed("point light"), {0.5, 0.5}, 0.3));
    const ObjectRef prism{ObjectRef::Segments, 0, 3}, mirror{ObjectRef::Segments, 3, 1}, light{ObjectRef::Light, 0, 1};
    const auto rowOf = [&](const ObjectRef& o, const std::string& key) {
        const std::vector<PropertyRow> rows = propertyRows(d, o);
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].key == key) return i;
        }
        ADD_FAILURE() << "no row " << key;
        return size_t{0};
    };
    EXPECT_EQ(propertyRows(d, prism)[0].value, "glass");
    made(d, *propertyEdit(d, prism, rowOf(prism, "ior"), +1));
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(d.segments()[i].material.numbers[0], 1.55f);
    EXPECT_EQ(propertyRows(d, prism)[rowOf(prism, "ior")].value, "1.55");
    // At the least roughness a step down changes nothing.
    EXPECT_FALSE(propertyEdit(d, prism, rowOf(prism, "roughness"), -1).has_value());
    made(d, *propertyEdit(d, prism, rowOf(prism, "absorption g"), +1));
    EXPECT_EQ(d.segments()[2].material.colors[0].g, 0.05f);

    EXPECT_EQ(propertyRows(d, mirror)[0].value, "mirror");
    made(d, *propertyEdit(d, mirror, 0, +1));
    EXPECT_EQ(propertyRows(d, mirror)[0].value, "splitter");
    made(d, *propertyEdit(d, mirror, 0, -1));
    EXPECT_EQ(propertyRows(d, mirror)[0].value, "mirror");

    made(d, *propertyEdit(d, light, rowOf(light, "power r"), +1));
    EXPECT_EQ(d.lights()[0].power.r, 1.25f);
    EXPECT_EQ(d.lights()[0].power.g, 1.0f);
    std::string refusal;
    ASSERT_TRUE(d.undo(refusal));
    EXPECT_EQ(d.lights()[0].power.r, 1.0f);
}

}  // namespace

namespace {

// Spot lights and beams edit as the other objects: a beam is picked by its aperture and moves and turns whole, a
// spot light's axis turns with the selection, and its angle and spread are keys of the panel.
TEST(SceneDocument, SpotLightsAndBeamsMoveTurnAndStep) {
    SceneDocument d({}, {});
    made(d, addEdit(d, kindNamed("beam"), {0.0, 0.0}, 0.4));
    made(d, addEdit(d, kindNamed("spot light"), {0.5, 0.5}, 0.4));
    const ObjectRef beam{ObjectRef::Light, 0, 1}, spot{ObjectRef::Light, 1, 1};
    const PointLight& b = d.lights()[0];
    EXPECT_EQ(b.kind, LightKind::Beam);
    EXPECT_EQ(pickObject(d, {0.08, 0.01}, 0.02), beam);   // on the aperture, away from its ends
    EXPECT_FALSE(pickObject(d, {0.0, 0.05}, 0.02).has_value());
    made(d, moveEdit(d, beam, 0.25, -0.125));
    EXPECT_EQ(b.x, 0.35f);
    EXPECT_EQ(b.toX, -0.1f + 0.25f);
    EXPECT_EQ(b.y, -0.125f);
    EXPECT_EQ(b.toY, -0.125f);
    made(d, rotateEdit(d, beam, 3.14159265358979323846 / 2));   // a quarter turn about the aperture's middle
    EXPECT_NEAR(b.x, 0.25, 1e-7);
    EXPECT_NEAR(b.y, -0.025, 1e-7);
    EXPECT_NEAR(b.toX, 0.25, 1e-7);
    EXPECT_NEAR(b.toY, -0.225, 1e-7);

    const PointLight& s = d.lights()[1];
    EXPECT_EQ(s.angleDegrees, -90.0f);
    made(d, rotateEdit(d, spot, 3.14159265358979323846));   // half a turn: from down to up, in place
    EXPECT_EQ(s.angleDegrees, 90.0f);
    EXPECT_EQ(s.x, 0.5f);
    EXPECT_EQ(s.y, 0.5f);
    const std::vector<PropertyRow> rows = propertyRows(d, spot);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[4].key, "spread");
    made(d, *propertyEdit(d, spot, 4, +1));
    EXPECT_EQ(s.spreadDegrees, 75.0f);
    for (int i = 0; i < 30; ++i) {
        if (std::optional<Edit> e = propertyEdit(d, spot, 4, +1)) made(d, std::move(*e));
    }
    EXPECT_EQ(s.spreadDegrees, 360.0f);   // at most the whole circle
    EXPECT_EQ(objectTitle(d, beam), "beam 1");
    // Undone to the beginning, the scene is empty again.
    std::string refusal;
    while (d.undo(refusal)) {
    }
    EXPECT_TRUE(d.lights().empty());
}

}  // namespace

// ---- shapes ----

namespace {

// A circle, a concave arc mirror, a glass triangle and a biconvex glass lens (faces of radius 0.3 bulging
// 0.040 each on an axis 0.12 thick), one in each quarter of the view.
const char* const SHAPES_SCENE = R"({"segments": [], "shapes": [
  {"type": "circle", "center": [-0.5, 0.5], "radius": 0.1, "color": [0.5, 0.5, 0.5]},
  {"type": "arc", "center": [0.5, 0.5], "radius": 0.2, "start": 240, "end": 300, "color": [1, 1, 1], "material": "mirror"},
  {"type": "polygon", "points": [[-0.6, -0.6], [-0.4, -0.6], [-0.5, -0.4]], "color": [1, 1, 1], "material": "glass", "ior": 1.5},
  {"type": "lens", "center": [0.5, -0.5], "angle": 0, "diameter": 0.3, "thickness": 0.12, "r1": 0.3, "r2": 0.3,
   "color": [1, 1, 1], "material": "glass", "ior": 1.5}
]})";

SceneDocument shapesDocument() {
    std::vector<Segment> segments;
    std::vector<PointLight> lights;
    SceneShapes shapes;
    std::string error;
    EXPECT_TRUE(parseSceneText("shapes", SHAPES_SCENE, segments, error, nullptr, &lights, &shapes)) << error;
    segments.clear();   // all of them the shapes' edges, which the document makes again
    return SceneDocument(std::move(segments), std::move(lights), std::move(shapes.shapes));
}

// The document as a save writes it, shapes and all.
std::string withShapes(const SceneDocument& d) {
    std::vector<SceneShape> shapes = d.shapes();
    for (SceneShape& s : shapes) s.segmentCount = 0;
    return sceneJson(d.segments(), d.lights(), d.about(), shapes);
}

ObjectRef shape(size_t i) { return ObjectRef{ObjectRef::Shape, i, 1}; }

}  // namespace

// Each shape is picked near its curve or its straight edges (a lens by either face) and nowhere else, moved whole
// (its primitives with it), and turned: a circle about its own centre stays, an arc's angles, a lens's axis and a
// polygon's points turn.  Undone, every step gives back the bytes before it; redone, the same bytes again.
TEST(SceneDocumentShapes, PickMoveAndRotateEachShapeAndUndoToTheSameBytes) {
    SceneDocument d = shapesDocument();
    ASSERT_EQ(d.shapes().size(), 4u);
    ASSERT_TRUE(d.segments().empty());
    const struct {
        ScenePoint near;
        size_t shape;
    } picks[] = {
        {{-0.395, 0.5}, 0},     // the circle's right
        {{0.5, 0.305}, 1},      // the arc's middle, below its centre
        {{-0.5, -0.605}, 2},    // the triangle's base
        {{0.565, -0.5}, 3},     // the lens's +axis face on the axis
        {{0.435, -0.5}, 3},     // its −axis face
    };
    for (const auto& c : picks) EXPECT_EQ(pickObject(d, c.near, 0.01), shape(c.shape)) << c.near.x << ", " << c.near.y;
    EXPECT_FALSE(pickObject(d, {0.5, 0.5}, 0.01).has_value());     // the arc's centre: off the curve
    EXPECT_FALSE(pickObject(d, {-0.5, 0.5}, 0.01).has_value());    // the circle's inside
    EXPECT_FALSE(pickObject(d, {0.5, 0.72}, 0.01).has_value());    // the arc's circle where the arc is not

    std::vector<std::string> states = {withShapes(d)};
    const float lensArcX = d.shapeArcs()[d.shapes()[3].firstArc].centerX;
    for (size_t i = 0; i < 4; ++i) {
        made(d, moveEdit(d, shape(i), 0.05, -0.02));
        states.push_back(withShapes(d));
    }
    const auto moved = [](float v, double by) { return static_cast<float>(v + by); };
    EXPECT_EQ(d.shapes()[0].centerX, moved(-0.5f, 0.05));
    EXPECT_EQ(d.shapes()[2].points, (std::vector<float>{moved(-0.6f, 0.05), moved(-0.6f, -0.02), moved(-0.4f, 0.05),
                                                        moved(-0.6f, -0.02), moved(-0.5f, 0.05), moved(-0.4f, -0.02)}));
    EXPECT_EQ(d.shapes()[3].centerX, moved(0.5f, 0.05));
    EXPECT_EQ(d.shapeArcs()[d.shapes()[3].firstArc].centerX, static_cast<float>(lensArcX + 0.05));   // a face moved too
    for (size_t i = 0; i < 4; ++i) {
        made(d, rotateEdit(d, shape(i), ANGLE_STEP * 6));   // a quarter turn
        states.push_back(withShapes(d));
    }
    EXPECT_EQ(d.shapes()[0].centerX, moved(-0.5f, 0.05));
    EXPECT_EQ(d.shapes()[0].centerY, moved(0.5f, -0.02));
    EXPECT_EQ(d.shapes()[1].start, -30.0f);
    EXPECT_EQ(d.shapes()[1].end, 30.0f);
    EXPECT_EQ(d.shapes()[3].angle, 90.0f);
    // The triangle about its points' mean (−0.45, −0.553…): its base's left end goes to the right of the mean.
    const double my = (-0.62 - 0.62 - 0.42) / 3.0;
    EXPECT_NEAR(d.shapes()[2].points[0], -0.45 - (-0.62 - my), 1e-6);
    EXPECT_NEAR(d.shapes()[2].points[1], my + (-0.55 + 0.45), 1e-6);
    // The loader reads back exactly what the document holds.
    std::vector<Segment> read;
    SceneShapes readShapes;
    std::string error;
    ASSERT_TRUE(parseSceneText("saved", states.back(), read, error, nullptr, nullptr, &readShapes)) << error;
    EXPECT_EQ(readShapes.shapes.size(), 4u);
    EXPECT_EQ(readShapes.shapes[1].start, -30.0f);

    std::string refusal;
    for (size_t i = states.size() - 1; i > 0; --i) {
        ASSERT_TRUE(d.undo(refusal)) << refusal;
        EXPECT_EQ(withShapes(d), states[i - 1]) << "undo to state " << i - 1;
    }
    EXPECT_EQ(d.shapeArcs()[d.shapes()[3].firstArc].centerX, lensArcX);   // the primitives came back too
    while (d.redo(refusal)) {}
    EXPECT_EQ(withShapes(d), states.back());
}

// Ctrl-D's copy of a glass lens lies clear of it (glass must lie apart) and is selected; Delete takes a shape out
// and undo puts it back where it stood in the list.
TEST(SceneDocumentShapes, DuplicateAndDeleteAShape) {
    SceneDocument d = shapesDocument();
    const std::string before = withShapes(d);
    d.selection = shape(3);
    const ScenePoint offset = duplicateOffset(d, shape(3), 0.02);
    EXPECT_GT(offset.x, 0.12);   // wider than the lens's axis: its rim is wider still
    made(d, duplicateEdit(d, shape(3), offset.x, offset.y));
    ASSERT_EQ(d.shapes().size(), 5u);
    EXPECT_EQ(d.selection, shape(4));
    EXPECT_EQ(d.shapes()[4].centerX, static_cast<float>(0.5f + offset.x));
    // A copy laid on the lens itself is refused: two glass loops may not meet.
    std::string refusal;
    EXPECT_FALSE(d.apply(duplicateEdit(d, shape(3), 0.01, 0.0), refusal));
    EXPECT_NE(refusal.find("refused duplicate"), std::string::npos) << refusal;
    made(d, deleteEdit(d, shape(1)));
    EXPECT_EQ(d.shapes().size(), 4u);
    EXPECT_EQ(d.shapes()[1].type, ShapeType::Polygon);
    EXPECT_FALSE(d.selection.has_value());
    ASSERT_TRUE(d.undo(refusal));
    ASSERT_TRUE(d.undo(refusal));
    EXPECT_EQ(withShapes(d), before);
}

// The handle resizes a circle's radius and a lens's thickness; a lens made thinner than its faces allow is
// refused with the loader's reason, the scene, the selection and the history as they were — by the edit and by a
// drag of the handle, which leaves the lens as grabbed.
TEST(SceneDocumentShapes, TheHandleResizesAndALensTooThinIsRefused) {
    SceneDocument d = shapesDocument();
    const std::optional<ScenePoint> circleHandle = shapeHandle(d, shape(0));
    ASSERT_TRUE(circleHandle.has_value());
    EXPECT_NEAR(circleHandle->x, -0.4, 1e-6);
    EXPECT_FALSE(shapeHandle(d, shape(2)).has_value());   // a polygon has none
    made(d, resizeEdit(d, shape(0), {-0.5, 0.65}));
    EXPECT_EQ(d.shapes()[0].radius, 0.15f);
    made(d, resizeEdit(d, shape(3), {0.58, -0.45}));    // 0.08 along the axis: thickness 0.16
    EXPECT_NEAR(d.shapes()[3].thickness, 0.16, 1e-6);

    d.selection = shape(3);
    const std::string before = withShapes(d);
    const size_t steps = d.undoSteps();
    std::string refusal;
    EXPECT_FALSE(d.apply(resizeEdit(d, shape(3), {0.53, -0.5}), refusal));   // thickness 0.06 < 0.080 of the faces
    EXPECT_NE(refusal.find("refused resize"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("too small"), std::string::npos) << refusal;
    EXPECT_EQ(withShapes(d), before);
    EXPECT_EQ(d.undoSteps(), steps);
    EXPECT_EQ(d.selection, shape(3));

    const std::optional<ScenePoint> handle = shapeHandle(d, shape(3));
    ASSERT_TRUE(handle.has_value());
    const ObjectDrag drag(d, shape(3), *handle, ObjectDrag::Resize);
    EXPECT_TRUE(drag.moveTo(d, {0.6, -0.5}, false));     // taken live: thickness 0.2
    EXPECT_NEAR(d.shapes()[3].thickness, 0.2, 1e-6);
    EXPECT_FALSE(drag.moveTo(d, {0.53, -0.5}, false));   // too thin: not taken live, the last size kept
    EXPECT_NEAR(d.shapes()[3].thickness, 0.2, 1e-6);
    refusal.clear();
    EXPECT_FALSE(drag.finish(d, refusal));
    EXPECT_NE(refusal.find("too small"), std::string::npos) << refusal;
    EXPECT_EQ(withShapes(d), before);
    EXPECT_EQ(d.undoSteps(), steps);
}

// A drag moves a lens whole, both faces following the pointer live, and its release is one edit that undo takes
// back; a Ctrl-drag turns its axis.
TEST(SceneDocumentShapes, DraggingALensMovesBothFacesAsOneEdit) {
    SceneDocument d = shapesDocument();
    const std::string before = withShapes(d);
    const SceneShape& lens = d.shapes()[3];
    ASSERT_EQ(lens.arcCount, 2u);
    const float face0 = d.shapeArcs()[lens.firstArc].centerX, face1 = d.shapeArcs()[lens.firstArc + 1].centerX;
    const ObjectDrag drag(d, shape(3), {0.56, -0.5}, ObjectDrag::Move);
    EXPECT_TRUE(drag.moveTo(d, {0.46, -0.5}, false));
    EXPECT_NEAR(d.shapeArcs()[d.shapes()[3].firstArc].centerX, face0 - 0.1, 1e-6);
    EXPECT_NEAR(d.shapeArcs()[d.shapes()[3].firstArc + 1].centerX, face1 - 0.1, 1e-6);
    std::string refusal;
    ASSERT_TRUE(drag.finish(d, refusal)) << refusal;
    EXPECT_EQ(d.undoSteps(), 1u);
    EXPECT_NEAR(d.shapes()[3].centerX, 0.4, 1e-6);
    const ObjectDrag turn(d, shape(3), {0.5, -0.5}, ObjectDrag::Rotate);
    EXPECT_TRUE(turn.moveTo(d, {0.4, -0.4}, false));   // a quarter turn about its centre (0.4, −0.5)
    ASSERT_TRUE(turn.finish(d, refusal)) << refusal;
    EXPECT_NEAR(d.shapes()[3].angle, 90.0, 1e-4);
    ASSERT_TRUE(d.undo(refusal));
    ASSERT_TRUE(d.undo(refusal));
    EXPECT_EQ(withShapes(d), before);
}

// Every shape key the panel shows but a polygon's point count steps with [ and ] as an undoable edit: a length by
// 0.05, an angle by 15° (kept within ±180°), the surface as a segment's.  A step the loader refuses (a radius of
// 0, an arc's ends at one angle, a lens too thin for its faces, emissive glass) is refused with its reason, the shape, the
// history and the selection as they were.
TEST(SceneDocumentShapes, PanelStepsEachShapeKeyAndRefusesAnInvalidShape) {
    const auto rowOf = [](const SceneDocument& d, size_t i, const std::string& key) {
        const std::vector<PropertyRow> rows = propertyRows(d, shape(i));
        for (size_t r = 0; r < rows.size(); ++r) {
            if (rows[r].key == key) return r;
        }
        ADD_FAILURE() << "shape " << i << " has no row " << key;
        return rows.size();
    };
    const struct {
        size_t shape;
        const char* key;
        int steps;
        const char* shown;     // the row's value after the step; nullptr: refused
        const char* reason;    // refused: words of the loader's reason
    } cases[] = {
        {0, "radius", +1, "0.15", nullptr},        {0, "radius", -2, nullptr, "must be positive"},
        {0, "emissive", +1, "true", nullptr},      {0, "color g", +1, "0.55", nullptr},
        {1, "radius", -1, "0.15", nullptr},        {1, "start", +1, "-105", nullptr},
        {1, "end", -1, "-75", nullptr},            {1, "end", -4, nullptr, "the same angle"},
        {2, "ior", +1, "1.55", nullptr},           {2, "roughness", +1, "0.05", nullptr},
        {3, "angle", -1, "-15", nullptr},          {3, "thickness", +1, "0.17", nullptr},
        {3, "thickness", -1, nullptr, "too small for r1 0.3 and r2 0.3"},
        {3, "r1", -1, "0.25", nullptr},            {3, "r2", +1, "0.35", nullptr},
        {3, "diameter", +2, nullptr, "too small"}, {3, "r1", -3, nullptr, "too small for r1 0.15"},
        {3, "emissive", +1, nullptr, "emissive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("shape ") + std::to_string(c.shape) + " " + c.key + " by " + std::to_string(c.steps));
        SceneDocument d = shapesDocument();
        d.selection = shape(c.shape);
        const std::string before = withShapes(d);
        const size_t row = rowOf(d, c.shape, c.key);
        std::optional<Edit> edit = propertyEdit(d, shape(c.shape), row, c.steps > 0 ? +1 : -1);
        ASSERT_TRUE(edit.has_value());
        // Several steps: each one an edit, the last the one judged.
        std::string refusal;
        for (int i = 1; i < std::abs(c.steps); ++i) {
            ASSERT_TRUE(d.apply(std::move(*edit), refusal)) << refusal;
            edit = propertyEdit(d, shape(c.shape), row, c.steps > 0 ? +1 : -1);
            ASSERT_TRUE(edit.has_value());
        }
        const std::string beforeLast = withShapes(d);
        const size_t steps = d.undoSteps();
        const bool accepted = d.apply(std::move(*edit), refusal);
        if (!c.shown) {
            EXPECT_FALSE(accepted);
            EXPECT_NE(refusal.find(std::string("refused ") + c.key), std::string::npos) << refusal;
            EXPECT_NE(refusal.find(c.reason), std::string::npos) << refusal;
            EXPECT_EQ(withShapes(d), beforeLast);
            EXPECT_EQ(d.undoSteps(), steps);
            EXPECT_EQ(d.selection, shape(c.shape));
            continue;
        }
        ASSERT_TRUE(accepted) << refusal;
        EXPECT_EQ(propertyRows(d, shape(c.shape))[row].value, c.shown);
        EXPECT_EQ(d.selection, shape(c.shape));
        // What is rendered follows: the shape's primitives are those the loader makes of it.
        std::vector<Segment> edges;
        SceneShapes primitives;
        std::string why;
        ASSERT_TRUE(shapePrimitives(d.shapes(), edges, primitives, why)) << why;
        ASSERT_EQ(primitives.arcs.size(), d.shapeArcs().size());
        for (size_t i = 0; i < primitives.arcs.size(); ++i) {
            EXPECT_EQ(primitives.arcs[i].radius, d.shapeArcs()[i].radius);
            EXPECT_EQ(primitives.arcs[i].emissive, d.shapeArcs()[i].emissive);
            EXPECT_EQ(primitives.arcs[i].color.g, d.shapeArcs()[i].color.g);
        }
        while (d.undoSteps() > 0) ASSERT_TRUE(d.undo(refusal)) << refusal;
        EXPECT_EQ(withShapes(d), before);
    }
    // The rows: the material, the shape's own keys, then its surface's.
    SceneDocument d = shapesDocument();
    std::vector<std::string> keys;
    for (const PropertyRow& r : propertyRows(d, shape(3))) keys.push_back(r.key);
    ASSERT_GE(keys.size(), 11u);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 10),
              (std::vector<std::string>{"material", "angle", "diameter", "thickness", "r1", "r2", "emissive", "color r",
                                        "color g", "color b"}));
    EXPECT_EQ(keys[10], "ior");
    // A polygon's point count is shown, not stepped; an arc's material skips the kinds that close loops.
    EXPECT_FALSE(propertyEdit(d, shape(2), rowOf(d, 2, "points"), +1).has_value());
    for (int step : {+1, -1}) {
        SceneDocument e = shapesDocument();
        for (int i = 0; i < 8; ++i) {
            std::optional<Edit> edit = propertyEdit(e, shape(1), 0, step);
            ASSERT_TRUE(edit.has_value());
            made(e, std::move(*edit));
            EXPECT_FALSE(surfaceKindOf(e.shapes()[1].material).closesLoops) << propertyRows(e, shape(1))[0].value;
        }
    }
}

// The palette offers every kind of thing the format has, each as the table says it is made; each is placed,
// picked on its own curve or line, moved by a drag, turned, deleted, and undone step by step through every state
// it passed back to the empty scene.
TEST(SceneDocument, EveryPaletteKindIsPlacedPickedMovedTurnedDeletedAndUndone) {
    using Type = ObjectRef::Type;
    const struct {
        const char* name;
        Type type;
        int variant;        // a shape's ShapeType or a light's LightKind; segments: how many
        const char* material;
        bool emissive;
        bool turns;         // a quarter turn changes it (a circle or a point light is the same every way)
    } kinds[] = {
        {"segment", Type::Segments, 1, "diffuse", false, true},
        {"emissive segment", Type::Segments, 1, "diffuse", true, true},
        {"mirror", Type::Segments, 1, "mirror", false, true},
        {"splitter", Type::Segments, 1, "splitter", false, true},
        {"glass prism", Type::Segments, 3, "glass", false, true},
        {"point light", Type::Light, static_cast<int>(LightKind::Point), nullptr, false, false},
        {"spot light", Type::Light, static_cast<int>(LightKind::Spot), nullptr, false, true},
        {"beam", Type::Light, static_cast<int>(LightKind::Beam), nullptr, false, true},
        {"circle", Type::Shape, static_cast<int>(ShapeType::Circle), "diffuse", false, false},
        {"arc mirror", Type::Shape, static_cast<int>(ShapeType::Arc), "mirror", false, true},
        {"glass lens", Type::Shape, static_cast<int>(ShapeType::Lens), "glass", false, true},
        {"glass polygon", Type::Shape, static_cast<int>(ShapeType::Polygon), "glass", false, true},
        {"emissive arc", Type::Shape, static_cast<int>(ShapeType::Arc), "diffuse", true, true},
    };
    ASSERT_EQ(addableKinds().size(), std::size(kinds));
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        SceneDocument d({}, {});
        const std::string empty = withShapes(d);
        made(d, addEdit(d, kindNamed(k.name), {0.3, -0.2}, 0.25));
        ASSERT_TRUE(d.selection.has_value());
        const ObjectRef added = *d.selection;
        ASSERT_EQ(added.type, k.type);
        ScenePoint on;   // a point of its own line, curve or place
        if (k.type == Type::Segments) {
            ASSERT_EQ(added.count, static_cast<size_t>(k.variant));
            const Segment& s = d.segments()[added.first];
            EXPECT_STREQ(surfaceKindOf(s.material).name, k.material);
            EXPECT_EQ(s.emissive, k.emissive);
            on = {(static_cast<double>(s.x0) + s.x1) / 2.0, (static_cast<double>(s.y0) + s.y1) / 2.0};
        } else if (k.type == Type::Light) {
            const PointLight& l = d.lights()[added.first];
            EXPECT_EQ(static_cast<int>(l.kind), k.variant);
            on = objectCentre(d, added);
        } else {
            const SceneShape& h = d.shapes()[added.first];
            EXPECT_EQ(static_cast<int>(h.type), k.variant);
            EXPECT_STREQ(surfaceKindOf(h.material).name, k.material);
            EXPECT_EQ(h.emissive, k.emissive);
            if (h.arcCount > 0) {
                const Arc& a = d.shapeArcs()[h.firstArc];
                const double mid = a.startAngle + a.sweepAngle / 2.0;
                on = {a.centerX + a.radius * std::cos(mid), a.centerY + a.radius * std::sin(mid)};
            } else {
                const Segment& e = d.shapeEdges()[h.firstSegment];
                on = {(static_cast<double>(e.x0) + e.x1) / 2.0, (static_cast<double>(e.y0) + e.y1) / 2.0};
            }
        }
        std::vector<std::string> states = {empty, withShapes(d)};
        d.selection.reset();
        EXPECT_EQ(pickObject(d, on, 0.01), added);
        EXPECT_FALSE(pickObject(d, {-0.6, 0.6}, 0.01).has_value());

        // Moved by a drag from its own line: one edit, its centre moved as far as the pointer.
        const ScenePoint before = objectCentre(d, added);
        const ObjectDrag drag(d, added, on, ObjectDrag::Move);
        ASSERT_TRUE(drag.moveTo(d, {on.x + 0.1, on.y + 0.05}, false));
        std::string refusal;
        ASSERT_TRUE(drag.finish(d, refusal)) << refusal;
        const ScenePoint after = objectCentre(d, added);
        EXPECT_NEAR(after.x - before.x, 0.1, 1e-6);
        EXPECT_NEAR(after.y - before.y, 0.05, 1e-6);
        states.push_back(withShapes(d));

        made(d, rotateEdit(d, added, ANGLE_STEP * 6));
        EXPECT_EQ(withShapes(d) != states.back(), k.turns);
        EXPECT_NEAR(objectCentre(d, added).x, after.x, 1e-6);
        states.push_back(withShapes(d));

        made(d, deleteEdit(d, added));
        EXPECT_EQ(withShapes(d), empty);
        EXPECT_FALSE(d.selection.has_value());

        for (size_t i = states.size() - 1; i > 0; --i) {
            ASSERT_TRUE(d.undo(refusal)) << refusal;
            EXPECT_EQ(withShapes(d), states[i]) << "undone to state " << i;
        }
        ASSERT_TRUE(d.undo(refusal)) << refusal;
        EXPECT_EQ(withShapes(d), empty);
        EXPECT_FALSE(d.undo(refusal));
    }
}
