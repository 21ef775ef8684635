// Tests of runFrame: the window's frame steps in their order, each seeing what the steps before it left.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image/image.h"
#include "window/frame.h"
#include "window/render_pass.h"
#include "window/demo_scene.h"
#include "scene/scene.h"

namespace {

const Color UNTRACED{-7.0f, -7.0f, -7.0f};   // never an estimate: estimates are sums of non-negative colours

bool untraced(const Color& c) { return c.r == UNTRACED.r && c.g == UNTRACED.g && c.b == UNTRACED.b; }

// Whether `scene` is the demo scene with its light at `light` (the light is prepared first).
bool isDemoSceneWithLightAt(const Scene& scene, LightPosition light) {
    Scene expected;
    buildDemoScene(expected, light);
    return scene.preparedCount == expected.preparedCount &&
           scene.prepared[0].originX == expected.prepared[0].originX &&
           scene.prepared[0].originY == expected.prepared[0].originY;
}

// Records the steps as runFrame calls them, and checks what each one sees.
struct RecordingFrame {
    const Scene& scene;
    LightPosition expectedLight;   // where this frame's scene has its light
    int16_t dragX;                 // what this frame's events drag the light by
    bool quit;                     // what this frame's events request
    std::vector<std::string> steps;

    void caption() {
        steps.push_back("caption");
        EXPECT_TRUE(isDemoSceneWithLightAt(scene, expectedLight)) << "the scene is built before the caption";
    }
    bool events(LightPosition& light) {
        steps.push_back("events");
        EXPECT_EQ(light.x, expectedLight.x);
        dragLight(light, dragX, 0);
        return quit;
    }
    void present(const Image& image) {
        steps.push_back("present");
        EXPECT_FALSE(untraced(image.pixels[0])) << "the pass runs before the presentation";
        EXPECT_TRUE(isDemoSceneWithLightAt(scene, expectedLight)) << "the events' drag waits for the next build";
    }
};

void markUntraced(Image& image) {
    for (uint32_t i = 0; i < image.width * image.height; ++i) image.pixels[i] = UNTRACED;
}

TEST(RunFrame, TakesTheStepsInOrderAndReturnsTheQuitTheEventsRequested) {
    for (const bool quit : {false, true}) {
        Scene scene;
        LightPosition light;
        Image image(16, 16);
    markUntraced(image);
        RenderPassState passes;
        RecordingFrame frame{scene, light, 0, quit, {}};
        EXPECT_EQ(runFrame(scene, light, image, passes, frame), quit);
        EXPECT_EQ(frame.steps, (std::vector<std::string>{"caption", "events", "present"}));
    }
}

TEST(RunFrame, ADragInTheEventsMovesTheLightOfTheNextFrame) {
    Scene scene;
    LightPosition light;
    Image image(16, 16);
    markUntraced(image);
    RenderPassState passes;
    RecordingFrame first{scene, light, 10, false, {}};
    runFrame(scene, light, image, passes, first);

    LightPosition dragged;
    dragLight(dragged, 10, 0);
    ASSERT_NE(dragged.x, LightPosition{}.x);
    EXPECT_EQ(light.x, dragged.x);
    RecordingFrame second{scene, dragged, 0, false, {}};
    runFrame(scene, light, image, passes, second);
}

// The frame's pass is the next of the caller's sequence, from rand(), over the scene built before the events:
// the same bits as that pass run by hand from the same rand() state.  The window's process-wide state is left alone.
TEST(RunFrame, RunsTheNextPassOfTheCallersSequenceOverTheSceneBuiltBeforeTheEvents) {
    restartRenderPasses();
    Scene scene;
    LightPosition light;
    Image image(16, 16);
    markUntraced(image);
    RenderPassState passes;
    RecordingFrame frame{scene, light, 25, false, {}};
    std::srand(7);
    runFrame(scene, light, image, passes, frame);
    EXPECT_FALSE(passes.firstPass);
    EXPECT_TRUE(renderPassState.firstPass) << "the window's process-wide pass state moved";

    Scene expectedScene;
    buildDemoScene(expectedScene, LightPosition{});
    Image expected(16, 16);
    markUntraced(expected);
    RenderPassState expectedPasses;
    std::srand(7);
    renderPass(expectedScene, expected, expectedPasses);
    EXPECT_EQ(std::memcmp(image.pixels.get(), expected.pixels.get(), sizeof(Color) * image.width * image.height), 0);
    EXPECT_EQ(passes.phaseX, expectedPasses.phaseX);
    EXPECT_EQ(passes.phaseY, expectedPasses.phaseY);
}

}  // namespace
