// Picking the segment nearest the pointer, and left-drags of whole segments and of one endpoint.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/scene_file/scene_file.h"
#include "io/scene_file/scene_writer.h"
#include "render/bsdfs/surface_kinds.h"

#include "viewer/pointer_input.h"
#include "viewer/scene_edit.h"

namespace {

Segment segment(float x0, float y0, float x1, float y1, bool emissive = false) {
    return Segment{x0, y0, x1, y1, {1.0f, 1.0f, 1.0f}, emissive};
}

TEST(SceneEdit, DistanceToSegment) {
    const Segment s = segment(0.0f, 0.0f, 1.0f, 0.0f);
    const struct {
        ScenePoint p;
        double distance;
    } cases[] = {
        {{0.5, 0.0}, 0.0},    // on it
        {{0.5, 0.25}, 0.25},  // above the middle
        {{-0.3, 0.4}, 0.5},   // beyond the first end: the endpoint is nearest
        {{1.3, -0.4}, 0.5},   // beyond the second end
        {{1.0, 0.0}, 0.0},    // an endpoint
    };
    for (const auto& c : cases) EXPECT_NEAR(distanceToSegment(s, c.p), c.distance, 1e-7) << c.p.x << "," << c.p.y;
    EXPECT_NEAR(distanceToSegment(segment(0.2f, 0.2f, 0.2f, 0.2f), {0.2, 0.5}), 0.3, 1e-7);   // zero length
}

TEST(SceneEdit, PicksTheNearestWithinTheRadiusLightsAndWallsAlike) {
    const std::vector<Segment> segments = {segment(-0.5f, 0.0f, 0.5f, 0.0f),              // wall
                                           segment(-0.5f, 0.125f, 0.5f, 0.125f, true)};   // light
    EXPECT_EQ(pickSegment(segments, {0.0, 0.02}, 0.07)->index, 0u);
    EXPECT_EQ(pickSegment(segments, {0.0, 0.08}, 0.07)->index, 1u);
    EXPECT_FALSE(pickSegment(segments, {0.0, -0.08}, 0.07).has_value());   // too far from both
    EXPECT_FALSE(pickSegment(segments, {0.6, 0.0}, 0.07).has_value());     // beyond the ends
    EXPECT_EQ(pickSegment(segments, {0.0, -0.07}, 0.07)->index, 0u);       // the radius itself counts
    // Equally near: the later one.
    EXPECT_EQ(pickSegment(segments, {0.0, 0.0625}, 0.07)->index, 1u);
    EXPECT_FALSE(pickSegment({}, {0.0, 0.0}, 1.0).has_value());
}

TEST(SceneEdit, DragMovesBothEndpointsByThePointersMotion) {
    SceneDocument document({segment(0.4f, 0.5f, 0.6f, 0.5f, true), segment(-1.0f, -0.4f, 1.0f, -0.4f)}, {});
    const std::vector<Segment>& segments = document.segments();
    const ObjectDrag drag(document, ObjectRef{ObjectRef::Segments, 0, 1}, {0.45, 0.5}, ObjectDrag::Move);
    EXPECT_TRUE(drag.moveTo(document, {0.25, 0.0}, false));
    EXPECT_EQ(segments[0].x0, static_cast<float>(0.4f - 0.2));
    EXPECT_EQ(segments[0].x1, static_cast<float>(0.6f - 0.2));
    EXPECT_EQ(segments[0].y0, static_cast<float>(0.5f - 0.5));
    EXPECT_EQ(segments[0].y1, static_cast<float>(0.5f - 0.5));
    EXPECT_TRUE(segments[0].emissive);
    // Motion is measured from the grab, not accumulated: going back restores the segment exactly.
    EXPECT_TRUE(drag.moveTo(document, {0.45, 0.5}, false));
    EXPECT_EQ(segments[0].x0, 0.4f);
    EXPECT_EQ(segments[0].y1, 0.5f);
    EXPECT_FALSE(drag.moveTo(document, {0.45, 0.5}, false));   // no change
    EXPECT_EQ(segments[1].x0, -1.0f);                   // the other segment never moves
}

TEST(SceneEdit, OneEndDragMovesTheNearerEndpointOnly) {
    SceneDocument document({segment(0.0f, 0.0f, 1.0f, 0.0f)}, {});
    const std::vector<Segment>& segments = document.segments();
    const ObjectRef wall{ObjectRef::Segments, 0, 1};
    const ObjectDrag nearSecond(document, wall, {0.9, 0.0}, ObjectDrag::OneEnd);
    nearSecond.moveTo(document, {0.9, 0.5}, false);   // rotate about (0, 0)
    EXPECT_EQ(segments[0].x0, 0.0f);
    EXPECT_EQ(segments[0].y0, 0.0f);
    EXPECT_EQ(segments[0].x1, 1.0f);
    EXPECT_EQ(segments[0].y1, 0.5f);
    const ObjectDrag nearFirst(document, wall, {0.1, 0.05}, ObjectDrag::OneEnd);
    nearFirst.moveTo(document, {-0.9, 0.05}, false);   // stretch past (0, 0)
    EXPECT_EQ(segments[0].x0, -1.0f);
    EXPECT_EQ(segments[0].x1, 1.0f);
    EXPECT_EQ(segments[0].y1, 0.5f);
}

TEST(SceneEdit, DragRefusesZeroLengthAndClampsToTheLoadersLimit) {
    SceneDocument document({segment(0.0f, 0.0f, 1.0f, 0.0f)}, {});
    const std::vector<Segment>& segments = document.segments();
    const ObjectRef wall{ObjectRef::Segments, 0, 1};
    const ObjectDrag end(document, wall, {1.0, 0.0}, ObjectDrag::OneEnd);
    EXPECT_FALSE(end.moveTo(document, {0.0, 0.0}, false));   // the moving end onto the fixed one
    EXPECT_EQ(segments[0].x1, 1.0f);
    // Far to the right: both ends stop at the limit, still apart in y.
    SceneDocument uprightDocument({segment(0.0f, 0.0f, 0.0f, 1.0f)}, {});
    const std::vector<Segment>& upright = uprightDocument.segments();
    const ObjectDrag right(uprightDocument, wall, {0.0, 0.5}, ObjectDrag::Move);
    EXPECT_TRUE(right.moveTo(uprightDocument, {5.0e6, 0.5}, false));
    EXPECT_EQ(upright[0].x0, 1.0e6f);
    EXPECT_EQ(upright[0].x1, 1.0e6f);
    EXPECT_EQ(upright[0].y1, 1.0f);
    // Far down and to the right: clamping both ends would make them meet, so the move is refused.
    EXPECT_FALSE(right.moveTo(uprightDocument, {5.0e6, -5.0e6}, false));
    EXPECT_EQ(upright[0].y0, 0.0f);
}

// A left press in window pixels: the segment under the pointer is grabbed and follows it; a press far from
// every segment grabs nothing; a right-drag pans the view and a held segment stays under the pointer.
TEST(SceneEdit, PointerInputDragsAndPans) {
    WindowView view = WindowView::standard(512, 512);
    SceneDocument document({segment(-0.1f, 0.25f, 0.1f, 0.25f, true)}, {});   // at pixel row 128
    const std::vector<Segment>& segments = document.segments();
    PointerInput input;
    input.leftDown(document, view, 256, 131, false);   // three pixels below: within the radius
    ASSERT_TRUE(input.dragging());
    EXPECT_FALSE(input.motion(document, view, 256 + 64, 131 + 128, true, false).any());
    EXPECT_TRUE(input.settle(document, view).scene);
    EXPECT_FLOAT_EQ(segments[0].x0, -0.1f + 0.125f);
    EXPECT_FLOAT_EQ(segments[0].y0, 0.25f - 0.25f);
    EXPECT_FALSE(input.leftUp(document, view).any());
    EXPECT_FALSE(input.motion(document, view, 0, 0, false, false).any());
    EXPECT_FALSE(input.settle(document, view).any());

    input.leftDown(document, view, 256, 400, false);   // far from it
    EXPECT_FALSE(input.dragging());

    // Both buttons held: the pan keeps the plane's point under the pointer, so the held segment,
    // which follows that point, stays where it is in the scene and moves with the plane on screen.
    const Segment held = segments[0];
    input.leftDown(document, view, 320, 259, false);
    ASSERT_TRUE(input.dragging());
    input.rightDown(320, 259);
    PointerInput::Change change = input.motion(document, view, 330, 259, true, true);
    change |= input.settle(document, view);
    EXPECT_TRUE(change.view);
    EXPECT_FALSE(change.scene);
    EXPECT_NEAR(view.view.x0, -0.5 - 10.0 / 512, 1e-7);
    EXPECT_EQ(segments[0].x0, held.x0);
    EXPECT_EQ(segments[0].y0, held.y0);
    input.rightUp();
    // The left drag goes on in the panned view: ten pixels down moves it 10/512 down.
    input.motion(document, view, 330, 269, true, false);
    EXPECT_TRUE(input.settle(document, view).scene);
    EXPECT_FLOAT_EQ(segments[0].y0, held.y0 - 10.0f / 512);
    EXPECT_FLOAT_EQ(segments[0].x0, held.x0);
}

// Many motions in one event phase move the segment once, to where the last one left the pointer, as one motion
// there would; a press, a release or the wheel first puts it there.
TEST(SceneEdit, MotionsOfOnePhaseMoveTheDragOnce) {
    WindowView view = WindowView::standard(512, 512);
    const std::vector<Segment> start = {segment(-0.1f, 0.25f, 0.1f, 0.25f, true)};
    SceneDocument onceDocument(start, {}), manyDocument(start, {});
    const std::vector<Segment>& once = onceDocument.segments();
    const std::vector<Segment>& many = manyDocument.segments();
    PointerInput a, b;
    a.leftDown(onceDocument, view, 256, 131, false);
    b.leftDown(manyDocument, view, 256, 131, false);
    a.motion(onceDocument, view, 300, 200, true, false);
    a.settle(onceDocument, view);
    for (int i = 0; i < 1000; ++i) {
        b.motion(manyDocument, view, 256 + i % 97, 131 + i % 53, true, false);
        EXPECT_EQ(many[0].x0, start[0].x0) << "moved before the phase ended, at motion " << i;
    }
    b.motion(manyDocument, view, 300, 200, true, false);
    b.settle(manyDocument, view);
    EXPECT_EQ(many[0].x0, once[0].x0);
    EXPECT_EQ(many[0].y1, once[0].y1);
    // A release settles first: the segment ends where the last motion put it.
    SceneDocument releasedDocument(start, {});
    const std::vector<Segment>& released = releasedDocument.segments();
    PointerInput c;
    c.leftDown(releasedDocument, view, 256, 131, false);
    c.motion(releasedDocument, view, 300, 200, true, false);
    EXPECT_TRUE(c.leftUp(releasedDocument, view).scene);
    EXPECT_EQ(released[0].x0, once[0].x0);
}

// A release SDL's full queue dropped: the next motion says the button is up, and the drag ends where the last
// motion with it held left the segment; later motions move nothing.  The same for a pan.
TEST(SceneEdit, AMotionWithTheButtonUpEndsTheDrag) {
    WindowView view = WindowView::standard(512, 512);
    SceneDocument document({segment(-0.1f, 0.25f, 0.1f, 0.25f, true)}, {});
    const std::vector<Segment>& segments = document.segments();
    PointerInput input;
    input.leftDown(document, view, 256, 131, false);
    input.motion(document, view, 300, 200, true, false);
    const PointerInput::Change ended = input.motion(document, view, 400, 400, false, false);
    EXPECT_TRUE(ended.scene);
    EXPECT_FALSE(input.dragging());
    const Segment left = segments[0];
    EXPECT_FLOAT_EQ(left.x0, -0.1f + 44.0f / 512);
    input.motion(document, view, 100, 50, false, false);
    EXPECT_FALSE(input.settle(document, view).any());
    EXPECT_EQ(segments[0].x0, left.x0);
    EXPECT_EQ(segments[0].y0, left.y0);

    input.rightDown(10, 10);
    EXPECT_TRUE(input.motion(document, view, 20, 10, false, true).view);
    const View panned = view.view;
    EXPECT_FALSE(input.motion(document, view, 40, 30, false, false).any());
    EXPECT_FALSE(input.panning());
    EXPECT_EQ(view.view.x0, panned.x0);
}

// A scene with a diffuse wall, two glass loops one after the other (a triangle and a square), and a mirror.
std::vector<Segment> glassScene() {
    std::vector<Segment> segments = {segment(-0.9f, -0.9f, 0.9f, -0.9f)};
    const auto loop = [&](std::vector<std::pair<float, float>> corners) {
        for (size_t i = 0; i < corners.size(); ++i) {
            const auto a = corners[i], b = corners[(i + 1) % corners.size()];
            segments.push_back(Segment{a.first, a.second, b.first, b.second, {1, 1, 1}, false, glassMaterial()});
        }
    };
    loop({{-0.5f, 0.0f}, {-0.3f, 0.0f}, {-0.4f, 0.2f}});                     // segments 1..3
    loop({{0.1f, 0.1f}, {0.3f, 0.1f}, {0.3f, 0.3f}, {0.1f, 0.3f}});          // segments 4..7
    segments.push_back(Segment{0.5f, -0.5f, 0.5f, 0.5f, {1, 1, 1}, false, mirrorMaterial()});
    return segments;
}

TEST(SceneEdit, GlassLoopsAreFoundAsTheLoaderFindsThem) {
    const std::vector<Segment> segments = glassScene();
    const struct {
        size_t index, first, last;
    } cases[] = {{1, 1, 3}, {2, 1, 3}, {3, 1, 3}, {4, 4, 7}, {6, 4, 7}, {7, 4, 7}};
    for (const auto& c : cases) {
        const SegmentRange loop = glassLoopOf(segments, c.index);
        EXPECT_EQ(loop.first, c.first) << "segment " << c.index;
        EXPECT_EQ(loop.last, c.last) << "segment " << c.index;
    }
}

// Dragging a glass segment, whole or by one end, moves its whole loop and nothing else; the scene still
// loads, so the loop is still closed and counter-clockwise.  A mirror drags as any segment.
TEST(SceneEdit, GlassDragsMoveTheWholeLoopAndKeepItClosed) {
    const struct {
        size_t index;
        bool oneEnd;
        size_t first, last;
    } cases[] = {{2, false, 1, 3}, {2, true, 1, 3}, {5, false, 4, 7}, {7, true, 4, 7}, {8, false, 8, 8}};
    for (const auto& c : cases) {
        const std::vector<Segment> before = glassScene();
        SceneDocument document(before, {});
        const std::vector<Segment>& segments = document.segments();
        const Segment& grabbed = before[c.index];
        const ScenePoint grab{grabbed.x0, grabbed.y0};
        const ObjectRef object = objectOfSegment(segments, c.index);
        EXPECT_EQ(object.first, c.first);
        EXPECT_EQ(object.first + object.count - 1, c.last);
        const ObjectDrag drag(document, object, grab, c.oneEnd ? ObjectDrag::OneEnd : ObjectDrag::Move);
        ASSERT_TRUE(drag.moveTo(document, {grab.x + 0.125, grab.y - 0.25}, false)) << "segment " << c.index;
        for (size_t i = 0; i < segments.size(); ++i) {
            const bool inside = i >= c.first && i <= c.last;
            const float dx = inside ? 0.125f : 0.0f, dy = inside ? -0.25f : 0.0f;
            EXPECT_EQ(segments[i].x0, static_cast<float>(before[i].x0 + static_cast<double>(dx))) << c.index << "," << i;
            EXPECT_EQ(segments[i].y0, static_cast<float>(before[i].y0 + static_cast<double>(dy))) << c.index << "," << i;
            EXPECT_EQ(segments[i].x1, static_cast<float>(before[i].x1 + static_cast<double>(dx))) << c.index << "," << i;
            EXPECT_EQ(segments[i].y1, static_cast<float>(before[i].y1 + static_cast<double>(dy))) << c.index << "," << i;
        }
        std::vector<Segment> reloaded;
        std::string error;
        EXPECT_TRUE(parseSceneText("moved.json", sceneJson(segments), reloaded, error)) << error;
    }
}

// Against the coordinates' limit a loop would collapse (every x clamped to the same value): such a move is
// refused and the loop stays whole.
TEST(SceneEdit, GlassDragThatWouldCollapseTheLoopLeavesItWhereItIs) {
    const std::vector<Segment> before = glassScene();
    SceneDocument document(before, {});
    const std::vector<Segment>& segments = document.segments();
    const ObjectDrag drag(document, objectOfSegment(segments, 1), {-0.5, 0.0}, ObjectDrag::Move);
    EXPECT_FALSE(drag.moveTo(document, {-0.5 + 2.0e6, 0.0}, false));
    for (size_t i = 0; i < segments.size(); ++i) {
        EXPECT_EQ(segments[i].x0, before[i].x0);
        EXPECT_EQ(segments[i].y1, before[i].y1);
    }
    EXPECT_TRUE(drag.moveTo(document, {-0.5 + 100.0, 0.0}, false));   // a move that keeps it is made
}

}  // namespace
