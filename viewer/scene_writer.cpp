// sceneJson: a list of segments as a scene file in the loader's format, every number reading back to its own float.
#include "viewer/scene_writer.h"

#include <cstdio>
#include <cstdlib>

std::string floatText(float value) {
    char text[32];
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) break;
    }
    return text;   // nine significant digits always read back exactly
}

std::string sceneJson(const std::vector<Segment>& segments) {
    std::string out = "{\"segments\": [\n";
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        out += "  {\"from\": [" + floatText(s.x0) + ", " + floatText(s.y0) + "], \"to\": [" + floatText(s.x1) + ", " +
               floatText(s.y1) + "], \"color\": [" + floatText(s.color.r) + ", " + floatText(s.color.g) + ", " +
               floatText(s.color.b) + "]";
        if (s.emissive) out += ", \"emissive\": true";
        out += i + 1 < segments.size() ? "},\n" : "}\n";
    }
    out += "]}\n";
    return out;
}
