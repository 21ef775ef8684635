// The program's fixed three-segment scene and the rule that drags its light bar.
#include "window/demo_scene.h"

namespace {

const Segment RED_BAR{-0.124f, -0.2f, 0.124f, -0.2f, {1.0f, 0.25f, 0.25f}, false};
const Segment GREEN_FLOOR{-0.5f, -0.4f, 0.5f, -0.4f, {0.25f, 1.0f, 0.25f}, false};
const Color LIGHT_COLOR{4.0f, 4.0f, 4.0f};

}  // namespace

void buildDemoScene(Scene& scene, LightPosition light) {
    scene.addSegment(RED_BAR);
    scene.addSegment(GREEN_FLOOR);
    // The endpoints are formed in double and rounded once to float.
    const float x0 = static_cast<float>(static_cast<double>(light.x) - LIGHT_HALF_LENGTH);
    const float x1 = static_cast<float>(static_cast<double>(light.x) + LIGHT_HALF_LENGTH);
    scene.addLight(Segment{x0, light.y, x1, light.y, LIGHT_COLOR, true});
    scene.prepare();
}

void dragLight(LightPosition& light, int16_t xrel, int16_t yrel) {
    light.x = static_cast<float>(static_cast<double>(light.x) + xrel * DRAG_SCALE_X);
    light.y = static_cast<float>(static_cast<double>(light.y) + yrel * DRAG_SCALE_Y);
}
