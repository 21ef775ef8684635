// The program's fixed three-segment scene and the rule that drags its light bar.
#pragma once

#include <cstdint>

#include "scene/scene.h"

constexpr double LIGHT_HALF_LENGTH = 0.1;
constexpr double DRAG_SCALE_X = 0.01;    // scene units per pixel of xrel
constexpr double DRAG_SCALE_Y = -0.01;   // screen y grows downwards, scene y upwards
constexpr float LIGHT_START_X = 0.5f;
constexpr float LIGHT_START_Y = 0.5f;

struct LightPosition {
    float x = LIGHT_START_X;
    float y = LIGHT_START_Y;
};

// Adds the red bar, the green floor and the light bar centred on `light`, then
// prepares the scene.  The prepared order is: light bar, red bar, green floor.
void buildDemoScene(Scene& scene, LightPosition light);

// Moves the light by one mouse-motion event's relative motion, in double precision.
void dragLight(LightPosition& light, int16_t xrel, int16_t yrel);
