// sceneJson: a list of segments, shapes and lights as a scene file in the loader's format, every number reading back to its own float.
#pragma once

#include <string>
#include <vector>

#include "io/scene_file/scene_file.h"
#include "scene/point_light.h"
#include "scene/segment.h"

// What a scene says about itself: its short name and one-line description,
// each written when not empty.
struct SceneAbout {
    std::string name;
    std::string description;
};

// The scene file of `segments` and `lights`, in order, one a line, after
// what `about` says (as JSON strings, every character kept):
//   {"name": "Demo",
//   "description": "...",
//   "segments": [
//     {"from": [x0, y0], "to": [x1, y1], "color": [r, g, b], "emissive": true},
//     {"from": [x0, y0], "to": [x1, y1], "color": [r, g, b], "material": "glass", "ior": 1.5, "roughness": 0.1},
//     ...
//   ],
//   "lights": [
//     {"at": [x, y], "power": [r, g, b]},
//     {"type": "spot", "at": [x, y], "angle": a, "spread": s, "power": [r, g, b]},
//     {"type": "beam", "from": [x0, y0], "to": [x1, y1], "power": [r, g, b]},
//     ...
//   ]}
// Each key is written only where it differs from the loader's default or the
// material needs it: "emissive" for emissive segments, "material" for mirrors
// and glass, "ior" for every glass segment, "roughness" where it is not 0,
// "lights" when there are any, "type" for the lights other than points.
//
// `shapes` (as the loader gives them) are written as shapes, after the
// segments: each in its type's keys as read, then its surface as a
// segment's.  The segments they became are left out of "segments".
//   "shapes": [
//     {"type": "circle", "center": [x, y], "radius": r, "color": [r, g, b], "material": "glass", "ior": 1.5},
//     {"type": "lens", "center": [x, y], "angle": a, "diameter": d, "thickness": t, "r1": r1, "r2": r2, ...},
//     ...
//   ]
std::string sceneJson(const std::vector<Segment>& segments, const std::vector<PointLight>& lights = {},
                      const SceneAbout& about = {}, const std::vector<SceneShape>& shapes = {});
