// sceneJson: a list of segments as a scene file in the loader's format, every number reading back to its own float.
#include "viewer/scene_writer.h"

#include "common/shortest_decimal.h"

std::string sceneJson(const std::vector<Segment>& segments) {
    std::string out = "{\"segments\": [\n";
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        out += "  {\"from\": [" + shortestDecimal(s.x0) + ", " + shortestDecimal(s.y0) + "], \"to\": [" + shortestDecimal(s.x1) + ", " +
               shortestDecimal(s.y1) + "], \"color\": [" + shortestDecimal(s.color.r) + ", " + shortestDecimal(s.color.g) + ", " +
               shortestDecimal(s.color.b) + "]";
        if (s.emissive) out += ", \"emissive\": true";
        out += i + 1 < segments.size() ? "},\n" : "}\n";
    }
    out += "]}\n";
    return out;
}
