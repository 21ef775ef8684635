// sceneJson: a list of segments and point lights as a scene file in the loader's format, every number reading back to its own float.
#include "io/scene_file/scene_writer.h"

#include <initializer_list>

#include <nlohmann/json.hpp>

#include "common/shortest_decimal.h"

namespace {

std::string numbers(std::initializer_list<float> values) {
    std::string out = "[";
    for (const float v : values) out += (out.size() > 1 ? ", " : "") + shortestDecimal(v);
    return out + "]";
}

}  // namespace

std::string sceneJson(const std::vector<Segment>& segments, const std::vector<PointLight>& lights,
                      const SceneAbout& about) {
    // The texts came through the loader, so they are UTF-8 that JSON can quote.
    std::string out = "{";
    if (!about.name.empty()) out += "\"name\": " + nlohmann::json(about.name).dump() + ",\n";
    if (!about.description.empty()) out += "\"description\": " + nlohmann::json(about.description).dump() + ",\n";
    out += "\"segments\": [\n";
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        out += "  {\"from\": " + numbers({s.x0, s.y0}) + ", \"to\": " + numbers({s.x1, s.y1}) +
               ", \"color\": " + numbers({s.color.r, s.color.g, s.color.b});
        if (s.emissive) out += ", \"emissive\": true";
        if (s.material == Material::Mirror) out += ", \"material\": \"mirror\"";
        if (s.material == Material::Glass) out += ", \"material\": \"glass\", \"ior\": " + shortestDecimal(s.ior);
        if (s.material != Material::Diffuse && s.roughness != 0.0f) out += ", \"roughness\": " + shortestDecimal(s.roughness);
        out += i + 1 < segments.size() ? "},\n" : "}\n";
    }
    out += "]";
    if (!lights.empty()) {
        out += ",\n\"lights\": [\n";
        for (size_t i = 0; i < lights.size(); ++i) {
            const PointLight& l = lights[i];
            out += "  {\"at\": " + numbers({l.x, l.y}) + ", \"power\": " + numbers({l.power.r, l.power.g, l.power.b});
            out += i + 1 < lights.size() ? "},\n" : "}\n";
        }
        out += "]";
    }
    out += "}\n";
    return out;
}
