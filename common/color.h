// Color: a linear, unclamped RGB triple of single-precision floats.
#pragma once

struct Color {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
};
