// sceneJson: a list of segments, shapes and lights as a scene file in the loader's format, every number reading back to its own float.
#include "io/scene_file/scene_writer.h"

#include <cstring>
#include <initializer_list>

#include <nlohmann/json.hpp>

#include "common/shortest_decimal.h"
#include "render/bsdfs/surface_kinds.h"
#include "render/lights/light_kinds.h"
#include "render/spectral/dispersion.h"

namespace {

// The opening bracket alone makes the size 1, so the first value gets no comma and each later one
// does: two values a and b give [a, b], and an empty list gives [].
std::string numbers(std::initializer_list<float> values) {
    std::string out = "[";
    for (const float v : values) out += (out.size() > 1 ? ", " : "") + shortestDecimal(v);
    return out + "]";
}

// A glass's law of dispersion as "ior" takes it: its catalogue name, or the law.
std::string dispersionJson(const Material& m) {
    const Dispersion d = dispersionOf(m.dispersion);
    const int entry = static_cast<int>(m.dispersion[1]);
    int count = 0;
    const CatalogueGlass* glasses = catalogueGlasses(count);
    // Catalogue entries count from 1, so entry 3 is glasses[2]. An entry of 0 or beyond the count
    // falls through, and the law's own coefficients are written instead.
    if (entry >= 1 && entry <= count) return std::string("\"") + glasses[entry - 1].name + "\"";
    // The coefficients are doubles and numbers() takes floats; a braced list refuses that
    // narrowing unless it is cast explicitly.
    auto f = [](double v) { return static_cast<float>(v); };
    if (d.law == Dispersion::Cauchy) return "{\"cauchy\": " + numbers({f(d.b[0]), f(d.b[1])}) + "}";
    return "{\"sellmeier\": {\"b\": " + numbers({f(d.b[0]), f(d.b[1]), f(d.b[2])}) +
           ", \"c\": " + numbers({f(d.c[0]), f(d.c[1]), f(d.c[2])}) + "}}";
}

// An emitter's "spectrum", or nothing.
std::string spectrumKey(const EmitterSpectrum& e) {
    // The text returned here starts with a comma, so callers must already have written a key of
    // the same object.
    if (!e.given()) return "";
    if (e.kind == 1.0f) return ", \"spectrum\": {\"blackbody\": " + shortestDecimal(e.kelvin) + "}";
    std::string out = ", \"spectrum\": {\"lines\": [";
    for (int j = 0; j < static_cast<int>(e.count); ++j) {
        out += std::string(j ? ", " : "") + numbers({e.lines[j][0], e.lines[j][1]});
    }
    return out + "]}";
}

// The material's keys as its kind declares them: "material" but for the
// default kind, then each key that is always written or not at its default.
std::string materialKeys(const Material& m) {
    // Kind 0 is the loader's default, so nothing is written for it. Other kinds return text
    // starting with a comma, to follow the keys already written.
    if (m.kind == 0) return "";
    const SurfaceKindInfo kind = surfaceKindOf(m);
    std::string out = std::string(", \"material\": \"") + kind.name + "\"";
    for (int i = 0; i < kind.keyCount; ++i) {
        const MaterialKey& key = kind.keys[i];
        // This must come before the Number branch: a dispersive material's "ior" is a name or an
        // object, and the plain number would lose the law. With dispersion[0] at 0, "ior" is
        // written like other numbers.
        if (std::strcmp(key.name, "ior") == 0 && m.dispersion[0] != 0.0f) {
            out += ", \"ior\": " + dispersionJson(m);
        } else if (key.type == MaterialKey::Number) {
            const float v = m.numbers[key.slot];
            if (key.alwaysWritten || v != key.fallback) out += std::string(", \"") + key.name + "\": " + shortestDecimal(v);
        } else {
            const Color c = m.colors[key.slot];
            // A colour key has one fallback number for all three channels. With a fallback of 1,
            // the colour (1, 1, 0.5) differs in one channel and is written whole.
            const bool fallback = c.r == key.fallback && c.g == key.fallback && c.b == key.fallback;
            if (key.alwaysWritten || !fallback) out += std::string(", \"") + key.name + "\": " + numbers({c.r, c.g, c.b});
        }
    }
    return out;
}

// A light's keys as its kind declares them: "type" but for the default
// kind, then each key in the declaration's order.
std::string lightKeys(const PointLight& light) {
    const LightKindInfo kind = lightKind(light.kind);
    std::string out = light.kind == LightKind{} ? "" : std::string("\"type\": \"") + kind.words.name + "\"";
    for (int i = 0; i < kind.keyCount; ++i) {
        const LightKey& key = kind.keys[i];
        // These keys open the light's object, so the first has no comma before it. Whether one is
        // needed depends on "type" having been written, hence the test on the text so far.
        out += (out.empty() ? "\"" : ", \"") + std::string(key.name) + "\": ";
        // The key holds pointers to members of the light: a Number follows one, a Point two, while
        // Power reads the light's power directly.
        if (key.type == LightKey::Number) out += shortestDecimal(light.*key.first);
        if (key.type == LightKey::Point) out += numbers({light.*key.first, light.*key.second});
        if (key.type == LightKey::Power) out += numbers({light.power.r, light.power.g, light.power.b});
    }
    return out;
}

// A shape's own keys, as the loader read them.
std::string shapeKeys(const SceneShape& shape) {
    switch (shape.type) {
    case ShapeType::Circle:
        return "\"type\": \"circle\", \"center\": " + numbers({shape.centerX, shape.centerY}) +
               ", \"radius\": " + shortestDecimal(shape.radius);
    case ShapeType::Arc:
        return "\"type\": \"arc\", \"center\": " + numbers({shape.centerX, shape.centerY}) +
               ", \"radius\": " + shortestDecimal(shape.radius) + ", \"start\": " + shortestDecimal(shape.start) +
               ", \"end\": " + shortestDecimal(shape.end);
    case ShapeType::Polygon: {
        std::string out = "\"type\": \"polygon\", \"points\": [";
        // Points are stored flat as x, y pairs, so i steps by two. They go out in file order, even
        // where shapeGeometry turned a clockwise polygon's edges round.
        for (size_t i = 0; i + 1 < shape.points.size(); i += 2) {
            out += (i > 0 ? ", " : "") + numbers({shape.points[i], shape.points[i + 1]});
        }
        return out + "]";
    }
    case ShapeType::Lens:
        return "\"type\": \"lens\", \"center\": " + numbers({shape.centerX, shape.centerY}) +
               ", \"angle\": " + shortestDecimal(shape.angle) + ", \"diameter\": " + shortestDecimal(shape.diameter) +
               ", \"thickness\": " + shortestDecimal(shape.thickness) + ", \"r1\": " + shortestDecimal(shape.r1) +
               ", \"r2\": " + shortestDecimal(shape.r2);
    }
    return "";
}

}  // namespace

std::string sceneJson(const std::vector<Segment>& segments, const std::vector<PointLight>& lights,
                      const SceneAbout& about, const std::vector<SceneShape>& shapes) {
    // The texts came through the loader, so they are UTF-8 that JSON can quote.
    std::string out = "{";
    // dump() adds the quotes and escapes what JSON needs escaped; it throws on text that is not
    // valid UTF-8.
    if (!about.name.empty()) out += "\"name\": " + nlohmann::json(about.name).dump() + ",\n";
    if (!about.description.empty()) out += "\"description\": " + nlohmann::json(about.description).dump() + ",\n";
    // The segments no shape made.
    std::vector<bool> fromShape(segments.size(), false);
    for (const SceneShape& shape : shapes) {
        // A shape with firstSegment 4 and segmentCount 3 marks segments 4, 5 and 6; a circle
        // became only an arc and marks none. The bound on segments.size() matters because indexing
        // fromShape is unchecked.
        for (size_t i = shape.firstSegment; i < shape.firstSegment + shape.segmentCount && i < segments.size(); ++i) {
            fromShape[i] = true;
        }
    }
    out += "\"segments\": [";
    // Skipped segments make the index useless for placing commas, so the separator changes only
    // once a segment is written. If only segment 2 remains, it still follows a bare newline.
    const char* separator = "\n";
    for (size_t i = 0; i < segments.size(); ++i) {
        if (fromShape[i]) continue;
        const Segment& s = segments[i];
        out += separator;
        out += "  {\"from\": " + numbers({s.x0, s.y0}) + ", \"to\": " + numbers({s.x1, s.y1}) +
               ", \"color\": " + numbers({s.color.r, s.color.g, s.color.b});
        if (s.emissive) out += ", \"emissive\": true";
        // The spectrum is written only beside "emissive", so an emission held by a segment that
        // does not emit is left out.
        if (s.emissive) out += spectrumKey(s.material.emission);
        out += materialKeys(s.material) + "}";
        separator = ",\n";
    }
    out += "\n]";
    // With no shapes the key is left out altogether, so a caller of the loader that passes no
    // place for shapes can still read the file.
    if (!shapes.empty()) {
        out += ",\n\"shapes\": [\n";
        for (size_t i = 0; i < shapes.size(); ++i) {
            const SceneShape& shape = shapes[i];
            // Colour and material come from the shape itself, not from the segments it became,
            // since a circle has none.
            out += "  {" + shapeKeys(shape) + ", \"color\": " + numbers({shape.color.r, shape.color.g, shape.color.b});
            if (shape.emissive) out += ", \"emissive\": true";
            if (shape.emissive) out += spectrumKey(shape.material.emission);
            out += materialKeys(shape.material);
            // No shape is skipped, so here the index alone tells whether a comma must follow.
            out += i + 1 < shapes.size() ? "},\n" : "}\n";
        }
        out += "]";
    }
    if (!lights.empty()) {
        out += ",\n\"lights\": [\n";
        for (size_t i = 0; i < lights.size(); ++i) {
            // The light's own keys must come first, as spectrumKey's text begins with a comma.
            out += "  {" + lightKeys(lights[i]);
            out += spectrumKey(lights[i].spectrum);
            out += i + 1 < lights.size() ? "},\n" : "}\n";
        }
        out += "]";
    }
    out += "}\n";
    return out;
}
