// sceneJson: a list of segments as a scene file in the loader's format, every number reading back to its own float.
#pragma once

#include <string>
#include <vector>

#include "scene/segment.h"

// The scene file of `segments`, in order, one segment a line:
//   {"segments": [
//     {"from": [x0, y0], "to": [x1, y1], "color": [r, g, b], "emissive": true},
//     ...
//   ]}
// "emissive" is written only for emissive segments (the loader's default is false).
std::string sceneJson(const std::vector<Segment>& segments);
