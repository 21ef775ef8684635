// A frame of the viewer's loop allocates nothing once warm: drags, accumulating with the panel and status line, the help shown.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "counting_allocator.h"
#include "image/image.h"
#include "io/scene_file/scene_file.h"
#include "render/estimators.h"
#include "tools/segtrace_render/estimator_choice.h"
#include "viewer/caption.h"
#include "viewer/key_help.h"
#include "viewer/overlays.h"
#include "viewer/pointer_input.h"
#include "viewer/present_frame.h"
#include "viewer/shown_scene.h"
#include "viewer/status_line.h"
#include "viewer/text_painter.h"

namespace {

// A diffuse segment (left), a glass triangle (right), a spot light (top), a glass circle (bottom) and an arc
// mirror: a view two units across, 128 pixels a unit.
const char* const SCENE = R"({"segments": [
  {"from": [-0.6, -0.2], "to": [-0.6, 0.2], "color": [0.8, 0.8, 0.8]},
  {"from": [0.4, -0.2], "to": [0.7, -0.2], "color": [1, 1, 1], "material": "glass", "ior": 1.5},
  {"from": [0.7, -0.2], "to": [0.55, 0.1], "color": [1, 1, 1], "material": "glass", "ior": 1.5},
  {"from": [0.55, 0.1], "to": [0.4, -0.2], "color": [1, 1, 1], "material": "glass", "ior": 1.5}],
 "lights": [{"type": "spot", "at": [0.0, 0.6], "angle": -90, "spread": 50, "power": [1.5, 1.35, 1.1]}],
 "shapes": [
  {"type": "circle", "center": [0.0, -0.5], "radius": 0.1, "color": [1, 1, 1], "material": "glass", "ior": 1.5},
  {"type": "arc", "center": [-0.3, 0.3], "radius": 0.15, "start": 200, "end": 300, "color": [1, 1, 1], "material": "mirror"}
]})";
constexpr int SIZE = 256;

SceneDocument document() {
    std::vector<Segment> segments;
    std::vector<PointLight> lights;
    SceneShapes shapes;
    std::string error;
    EXPECT_TRUE(parseSceneText("frame", SCENE, segments, error, nullptr, &lights, &shapes)) << error;
    segments.resize(4);   // the shapes' edges are the document's to make
    return SceneDocument(std::move(segments), std::move(lights), std::move(shapes.shapes));
}

std::pair<int, int> pixel(double x, double y) {
    return {static_cast<int>(std::lround(SIZE / 2 + x * SIZE / 2)), static_cast<int>(std::lround(SIZE / 2 - y * SIZE / 2))};
}

// Everything the loop keeps from frame to frame, and one frame of it as the loop runs it, the display's own
// calls (events, flip, the title) left out: the pointer's motion settled, the shown scene brought up to date,
// the estimator's parts asked when the document changed, the caption and status line written, the picture
// presented and the overlays drawn into a surface in memory.
struct Loop {
    SceneDocument doc = document();
    WindowView window = WindowView::standard(SIZE, SIZE);
    ShownScene shown;
    PointerInput pointer;
    StatusLine status;
    Caption caption;
    HelpOverlay help;
    TextPainter text;
    Image image{SIZE, SIZE};
    DisplaySettings display;
    std::vector<uint8_t> rgb = std::vector<uint8_t>(SIZE * SIZE * 3);
    SDL_Surface* screen = SDL_CreateRGBSurface(SDL_SWSURFACE, SIZE, SIZE, 32, 0xff0000, 0xff00, 0xff, 0);
    std::string message = "a message longer than any short string kept inline";
    bool demoFits = true;   // as the loop asks when the parts change: whether demo renders the scene
    uint64_t passes = 0;
    bool showHelp = false;
    bool outlines = false;

    Loop() {
        window.view = View{-1.0f, -1.0f, 1.0f, 1.0f};
        std::string error;
        EXPECT_TRUE(text.open(VIEWER_FONT, VIEWER_FONT_POINTS, error)) << error;
        shown.reset(doc);
        for (uint32_t i = 0; i < SIZE * SIZE; ++i) image.pixels[i] = Color{0.01f * (i % 97), 0.5f, 0.25f};
    }
    ~Loop() { SDL_FreeSurface(screen); }

    // One frame: the pointer at (x, y) with the left button held when `held` (no motion when x < 0).
    void frame(int x, int y, bool held) {
        PointerInput::Change change;
        if (x >= 0) change |= pointer.motion(doc, window, x, y, held, false);
        change |= pointer.settle(doc, window);
        const ShownScene::Update u = shown.update(doc, change.scene);
        if (u.parts) demoFits = estimatorRendersParts(Estimator::Demo, shown.parts);
        ++passes;
        caption.update("frame.json", Estimator::Path, passes, 0.5 * passes, display.exposure, display.transfer, false);
        status.update(StatusFields{"frame.json", Estimator::Path, passes, 0.5 * passes, display.exposure,
                                   display.transfer, false, message});
        presentFrame(screen, image, display, outlines ? &shown.rendered : nullptr, doc.lights(), window, rgb,
                     doc.shapeArcs(), false);
        drawOverlays(screen, text, doc, shown, window,
                     OverlayState{outlines, false, &status.text(), showHelp ? &help : nullptr});
    }
};

// Each drag grabbed as the pointer grabs it and taken through frames of one motion each; accumulating with an
// object selected (the panel shown), the outlines on, and the help shown: after three frames to warm up, sixty
// more allocate nothing, and the drags move what they hold.
TEST(FrameAllocations, AWarmFrameAllocatesNothing) {
    const struct {
        const char* what;
        double grabX, grabY;   // where the left button goes down, scene units; none for no drag
        int stepX, stepY;      // pixels a frame
        bool outlines, help;
    } cases[] = {
        {"a segment dragged", -0.6, 0.0, 1, 1, false, false},
        {"a glass loop dragged", 0.55, -0.2, 0, 1, true, false},
        {"a spot light dragged", 0.0, 0.6, 1, -1, false, false},
        {"a circle dragged", 0.1, -0.5, 1, 0, true, false},
        {"accumulating, the panel and status line shown", -2, 0, 0, 0, false, false},
        {"accumulating, the help shown", -2, 0, 0, 0, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Loop loop;
        loop.outlines = c.outlines;
        loop.showHelp = c.help;
        const bool drag = c.grabX > -2;
        auto [x, y] = pixel(drag ? c.grabX : -0.6, drag ? c.grabY : 0.0);
        loop.pointer.leftDown(loop.doc, loop.window, x, y, false);
        if (!drag) loop.pointer.leftUp(loop.doc, loop.window);   // selected, not held
        ASSERT_TRUE(loop.doc.selection);
        ASSERT_EQ(loop.pointer.dragging(), drag);
        const std::vector<Segment> before = loop.shown.rendered;
        const std::vector<PointLight> lightsBefore = loop.doc.lights();
        const std::vector<Arc> arcsBefore = loop.doc.shapeArcs();
        for (int f = 0; f < 3; ++f) loop.frame(drag ? (x += c.stepX) : -1, drag ? (y += c.stepY) : -1, drag);
        ASSERT_FALSE(loop.shown.panel.empty());
        EXPECT_FALSE(estimatorRendersParts(Estimator::Demo, loop.shown.parts)) << "the scene has glass";
        EXPECT_TRUE(loop.demoFits) << "its parts did not change";
        const long at = allocationsSoFar();
        for (int f = 0; f < 60; ++f) loop.frame(drag ? (x += c.stepX) : -1, drag ? (y += c.stepY) : -1, drag);
        EXPECT_EQ(allocationsSoFar() - at, 0);
        if (drag) {
            const bool moved = loop.doc.lights()[0].x != lightsBefore[0].x ||
                               loop.doc.shapeArcs()[0].centerX != arcsBefore[0].centerX ||
                               loop.shown.rendered.size() != before.size() ||
                               std::memcmp(loop.shown.rendered.data(), before.data(), before.size() * sizeof(Segment)) != 0;
            EXPECT_TRUE(moved);
            loop.pointer.leftUp(loop.doc, loop.window);
            EXPECT_EQ(loop.doc.undoSteps(), 1u) << loop.pointer.message();
        }
    }
}

// The panel is written over in place: after it has shown each object once, showing them again in any order
// (a long panel after a short one, a long title after a short one) allocates nothing, and says what
// propertyRows and objectTitle say.
TEST(FrameAllocations, ThePanelIsRebuiltInPlace) {
    SceneDocument d = document();
    const ObjectRef objects[] = {{ObjectRef::Segments, 0, 1}, {ObjectRef::Segments, 1, 3}, {ObjectRef::Light, 0, 1},
                                 {ObjectRef::Shape, 0, 1}, {ObjectRef::Shape, 1, 1}};
    PropertyPanel panel;
    for (const ObjectRef& o : objects) panel.show(d, o);
    const long at = allocationsSoFar();
    for (int round = 0; round < 20; ++round) {
        for (const ObjectRef& o : objects) panel.show(d, objects[(&o - objects + round) % 5]);
        panel.clear();
    }
    EXPECT_EQ(allocationsSoFar() - at, 0);
    for (const ObjectRef& o : objects) {
        panel.show(d, o);
        const std::vector<PropertyRow> rows = propertyRows(d, o);
        ASSERT_EQ(panel.size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(panel[i].key, rows[i].key);
            EXPECT_EQ(panel[i].value, rows[i].value);
        }
        EXPECT_EQ(panel.title(), objectTitle(d, o));
    }
    panel.show(d, objects[1]);
    EXPECT_EQ(panel.title(), "glass loop, segments 2 to 4");
    EXPECT_EQ(panel[0].value, "glass");
    panel.show(d, objects[2]);
    EXPECT_EQ(panel.title(), "spot light 1");
    ASSERT_EQ(panel.size(), 5u);
    EXPECT_EQ(panel[0].key, "power r");
    EXPECT_EQ(panel[0].value, "1.5");
    EXPECT_EQ(panel[4].key, "spread");
    EXPECT_EQ(panel[4].value, "50");
}

// The parts the estimator is chosen by say what estimatorFitsScene says, estimator by estimator, for scenes with
// each kind of surface and light and their mixtures; asking allocates nothing.
TEST(FrameAllocations, TheScenesPartsDecideAsTheRuleDoes) {
    const Segment diffuse{-0.5f, 0.0f, 0.5f, 0.0f, Color{0.8f, 0.8f, 0.8f}, false, Material{}};
    Segment mirror = diffuse;
    mirror.material = materialOf("mirror");
    Segment glass = diffuse;
    glass.material = materialOf("glass", {{"ior", 1.5f}});
    Segment lamp = diffuse;
    lamp.emissive = true;
    PointLight point;
    point.power = Color{1, 1, 1};
    PointLight spot = point;
    spot.kind = LightKind::Spot;
    spot.spreadDegrees = 60;
    PointLight beam = point;
    beam.kind = LightKind::Beam;
    beam.toX = 0.1f;
    Arc glassArc;
    glassArc.radius = 0.2f;
    glassArc.sweepAngle = 1.0f;
    glassArc.material = glass.material;
    const struct {
        const char* what;
        std::vector<Segment> segments;
        std::vector<Arc> arcs;
        std::vector<PointLight> lights;
    } scenes[] = {
        {"empty", {}, {}, {}},
        {"diffuse and a lamp", {diffuse, lamp}, {}, {}},
        {"a mirror", {diffuse, mirror}, {}, {}},
        {"a point light", {diffuse}, {}, {point}},
        {"a point light and glass", {glass}, {}, {point}},
        {"a spot light and a mirror", {mirror}, {}, {spot}},
        {"a spot light and a glass arc", {diffuse}, {glassArc}, {spot}},
        {"a beam", {diffuse}, {}, {beam}},
        {"a beam, a point light and glass", {glass}, {}, {beam, point}},
    };
    std::string refusal;
    std::vector<std::string> notes;
    for (const auto& s : scenes) {
        SCOPED_TRACE(s.what);
        const long at = allocationsSoFar();
        const uint32_t parts = scenePartsLeftOut(s.segments, s.arcs, s.lights);
        EXPECT_EQ(allocationsSoFar() - at, 0);
        for (const EstimatorInfo& e : ESTIMATORS) {
            EXPECT_EQ(estimatorRendersParts(e.estimator, parts),
                      estimatorFitsScene(e.estimator, "scene", s.segments, s.arcs, s.lights, refusal, notes))
                << e.name;
        }
    }
    EXPECT_FALSE(estimatorRendersParts(Estimator::Demo, scenePartsLeftOut({mirror}, {}, {})));
    EXPECT_TRUE(estimatorRendersParts(Estimator::Demo, scenePartsLeftOut({diffuse, lamp}, {}, {})));
}

}  // namespace
