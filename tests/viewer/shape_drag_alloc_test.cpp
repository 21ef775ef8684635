// A shape dragged (moved, turned, resized) allocates nothing from one motion to the next, and ends where the loader puts it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "counting_allocator.h"
#include "io/scene_file/scene_file.h"
#include "viewer/pointer_input.h"
#include "viewer/scene_document.h"

namespace {

// A glass circle, an arc mirror, a glass lens (faces of radius 0.3 on an axis 0.12 thick) and a glass
// quadrilateral, one in each quarter of a view two units across.
const char* const SCENE = R"({"segments": [], "shapes": [
  {"type": "circle", "center": [-0.5, 0.5], "radius": 0.1, "color": [1, 1, 1], "material": "glass", "ior": 1.5},
  {"type": "arc", "center": [0.5, 0.5], "radius": 0.2, "start": 240, "end": 300, "color": [1, 1, 1], "material": "mirror"},
  {"type": "lens", "center": [0.5, -0.5], "angle": 0, "diameter": 0.3, "thickness": 0.12, "r1": 0.3, "r2": 0.3,
   "color": [1, 1, 1], "material": "glass", "ior": 1.5},
  {"type": "polygon", "points": [[-0.6, -0.6], [-0.4, -0.6], [-0.4, -0.45], [-0.6, -0.4]], "color": [1, 1, 1],
   "material": "glass", "ior": 1.5}
]})";

SceneDocument document() {
    std::vector<Segment> segments;
    std::vector<PointLight> lights;
    SceneShapes shapes;
    std::string error;
    EXPECT_TRUE(parseSceneText("shapes", SCENE, segments, error, nullptr, &lights, &shapes)) << error;
    return SceneDocument({}, std::move(lights), std::move(shapes.shapes));
}

bool sameEdges(const std::vector<Segment>& a, const std::vector<Segment>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].x0 != b[i].x0 || a[i].y0 != b[i].y0 || a[i].x1 != b[i].x1 || a[i].y1 != b[i].y1) return false;
    }
    return true;
}
bool sameArcs(const std::vector<Arc>& a, const std::vector<Arc>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].centerX != b[i].centerX || a[i].centerY != b[i].centerY || a[i].radius != b[i].radius ||
            a[i].startAngle != b[i].startAngle || a[i].sweepAngle != b[i].sweepAngle) {
            return false;
        }
    }
    return true;
}

// Each shape grabbed as the pointer grabs it (a circle turned about its centre does not move, so is not turned) (moved, Ctrl-turned, or by its handle) and taken through 120 motions,
// each settled as a frame settles them: after the first, no motion allocates, every motion moves the shape, and
// at each step the document's edges and arcs are those the loader makes of its shapes as they stand.  Released,
// the drag is one edit, undone to where it began.
TEST(ShapeDragAllocations, EveryMotionAfterTheFirstAllocatesNothing) {
    const struct {
        size_t shape;
        double grabX, grabY;   // scene units: on its curve, or on its handle
        bool rotate;
        bool handle;
        double stepX, stepY;   // how far each motion goes, in pixels
    } cases[] = {
        {0, -0.4, 0.5, false, false, 1, 1},    {1, 0.5, 0.3, false, false, -1, 1},
        {2, 0.44, -0.5, false, false, 1, -1},  {3, -0.5, -0.6, false, false, 1, 1},
        {1, 0.5, 0.3, true, false, 1, 0},
        {2, 0.44, -0.5, true, false, 0, -1},   {3, -0.5, -0.6, true, false, 1, 0},
        {0, -0.4, 0.5, false, true, 1, 0},     {1, 0.5, 0.3, false, true, 0, -1},
        {2, 0.56, -0.5, false, true, 0.25, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("shape " + std::to_string(c.shape) + (c.rotate ? " turned" : c.handle ? " resized" : " moved"));
        SceneDocument d = document();
        ASSERT_EQ(d.shapes().size(), 4u);
        WindowView view = WindowView::standard(512, 512);
        view.view = View{-1.0f, -1.0f, 1.0f, 1.0f};   // 256 pixels a unit
        const auto pixel = [&](double x, double y) {
            return std::pair<int, int>{static_cast<int>(std::lround(256 + x * 256)), static_cast<int>(std::lround(256 - y * 256))};
        };
        PointerInput pointer;
        const auto [px, py] = pixel(c.grabX, c.grabY);
        if (c.handle) d.selection = ObjectRef{ObjectRef::Shape, c.shape, 1};
        pointer.leftDown(d, view, px, py, c.rotate);
        ASSERT_TRUE(pointer.dragging());
        ASSERT_EQ(d.selection, (ObjectRef{ObjectRef::Shape, c.shape, 1}));
        const std::vector<SceneShape> grabbed = d.shapes();
        double x = px, y = py;
        for (int step = 1; step <= 120; ++step) {
            x += c.stepX;
            y += c.stepY;
            const long at = allocationsSoFar();
            pointer.motion(d, view, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), true, false);
            const PointerInput::Change change = pointer.settle(d, view);
            const long made = allocationsSoFar() - at;
            if (step > 1) {
                ASSERT_EQ(made, 0) << "motion " << step;
            }
            if (step % 40 == 0 || step < 3) {
                EXPECT_TRUE(change.scene || c.stepX == 0.25) << "motion " << step;
                std::vector<Segment> edges;
                SceneShapes primitives;
                std::string why;
                ASSERT_TRUE(shapePrimitives(d.shapes(), edges, primitives, why)) << why;
                EXPECT_TRUE(sameEdges(edges, d.shapeEdges())) << "motion " << step;
                EXPECT_TRUE(sameArcs(primitives.arcs, d.shapeArcs())) << "motion " << step;
            }
        }
        std::string refusal;
        pointer.leftUp(d, view);
        EXPECT_TRUE(pointer.message().empty()) << pointer.message();
        ASSERT_EQ(d.undoSteps(), 1u);
        const SceneShape& now = d.shapes()[c.shape];
        EXPECT_TRUE(now.centerX != grabbed[c.shape].centerX || now.centerY != grabbed[c.shape].centerY ||
                    now.radius != grabbed[c.shape].radius || now.thickness != grabbed[c.shape].thickness ||
                    now.start != grabbed[c.shape].start || now.angle != grabbed[c.shape].angle ||
                    now.points != grabbed[c.shape].points);
        ASSERT_TRUE(d.undo(refusal)) << refusal;
        EXPECT_EQ(d.shapes()[c.shape].centerX, grabbed[c.shape].centerX);
        EXPECT_EQ(d.shapes()[c.shape].points, grabbed[c.shape].points);
        EXPECT_EQ(d.shapes()[c.shape].radius, grabbed[c.shape].radius);
        EXPECT_EQ(d.shapes()[c.shape].thickness, grabbed[c.shape].thickness);
    }
}

// A lens thinned by its handle below what its faces allow stops at the last thickness the loader takes, the
// check made in place, and its primitives stay those of that thickness.
TEST(ShapeDragAllocations, ARefusedPlaceIsNotTaken) {
    SceneDocument d = document();
    const ObjectRef lens{ObjectRef::Shape, 2, 1};
    ObjectDrag drag(d, lens, {0.56, -0.5}, ObjectDrag::Resize);
    ASSERT_TRUE(drag.moveTo(d, {0.55, -0.5}, false));   // 0.1 thick: its faces sag 0.0386 each
    const float taken = d.shapes()[2].thickness;
    EXPECT_FLOAT_EQ(taken, 0.1f);
    const long at = allocationsSoFar();
    EXPECT_FALSE(drag.moveTo(d, {0.52, -0.5}, false));  // 0.04: the faces cross
    EXPECT_EQ(allocationsSoFar() - at, 0);
    EXPECT_EQ(d.shapes()[2].thickness, taken);
    std::vector<Segment> edges;
    SceneShapes primitives;
    std::string why;
    ASSERT_TRUE(shapePrimitives(d.shapes(), edges, primitives, why)) << why;
    EXPECT_TRUE(sameArcs(primitives.arcs, d.shapeArcs()));
    EXPECT_TRUE(sameEdges(edges, d.shapeEdges()));
}

}  // namespace
