// The properties panel: the selected object's kind and keys as rows, and the edit that steps the highlighted one.
#include "viewer/properties.h"

#include <algorithm>
#include <cmath>

#include "common/shortest_decimal.h"
#include "render/bsdfs/surface_kinds.h"
#include "viewer/scene_edit.h"   // MAX_COORDINATE

namespace {

constexpr const char* CHANNELS[3] = {"r", "g", "b"};

float& channel(Color& c, int i) { return i == 0 ? c.r : i == 1 ? c.g : c.b; }
float channelOf(const Color& c, int i) { return i == 0 ? c.r : i == 1 ? c.g : c.b; }

// What a row of a segment stands for: the material, emissive, a colour channel, or a key of the kind (a number,
// or a channel of a colour key).
struct SegmentRow {
    enum What { Kind, Emissive, ColorChannel, Number, KeyChannel } what;
    int channel = 0;
    const MaterialKey* key = nullptr;
};

std::vector<SegmentRow> segmentRows(const Segment& s) {
    std::vector<SegmentRow> rows = {{SegmentRow::Kind}, {SegmentRow::Emissive}};
    for (int c = 0; c < 3; ++c) rows.push_back({SegmentRow::ColorChannel, c});
    const SurfaceKindInfo kind = surfaceKindOf(s.material);
    for (int i = 0; i < kind.keyCount; ++i) {
        const MaterialKey& key = kind.keys[i];
        if (key.type == MaterialKey::Number) {
            rows.push_back({SegmentRow::Number, 0, &key});
        } else {
            for (int c = 0; c < 3; ++c) rows.push_back({SegmentRow::KeyChannel, c, &key});
        }
    }
    return rows;
}

float stepped(float v, int steps, double least, double most, bool emission) {
    double next;
    if (emission) {
        next = steps > 0 ? (v > 0.0f ? v * static_cast<double>(EMISSION_FACTOR) : PROPERTY_STEP)
                         : v / static_cast<double>(EMISSION_FACTOR);
        if (steps < 0 && next < PROPERTY_STEP / 2.0) next = 0.0;
    } else {
        next = v + steps * static_cast<double>(PROPERTY_STEP);
    }
    return static_cast<float>(std::clamp(next, least, most));
}

}  // namespace

std::vector<PropertyRow> propertyRows(const SceneDocument& document, const ObjectRef& object) {
    std::vector<PropertyRow> rows;
    if (object.type == ObjectRef::Shape) {
        // A shape's own keys, shown as the file has them (its size changes by its handle, not here).
        const SceneShape& h = document.shapes()[object.first];
        rows.push_back({"material", surfaceKindOf(h.material).name});
        switch (h.type) {
        case ShapeType::Circle:
            rows.push_back({"radius", shortestDecimal(h.radius)});
            break;
        case ShapeType::Arc:
            rows.push_back({"radius", shortestDecimal(h.radius)});
            rows.push_back({"start", shortestDecimal(h.start)});
            rows.push_back({"end", shortestDecimal(h.end)});
            break;
        case ShapeType::Polygon:
            rows.push_back({"points", std::to_string(h.points.size() / 2)});
            break;
        case ShapeType::Lens:
            rows.push_back({"angle", shortestDecimal(h.angle)});
            rows.push_back({"diameter", shortestDecimal(h.diameter)});
            rows.push_back({"thickness", shortestDecimal(h.thickness)});
            rows.push_back({"r1", shortestDecimal(h.r1)});
            rows.push_back({"r2", shortestDecimal(h.r2)});
            break;
        }
        return rows;
    }
    if (object.type == ObjectRef::Light) {
        const PointLight& l = document.lights()[object.first];
        for (int c = 0; c < 3; ++c) rows.push_back({std::string("power ") + CHANNELS[c], shortestDecimal(channelOf(l.power, c))});
        if (l.kind == LightKind::Spot) {
            rows.push_back({"angle", shortestDecimal(l.angleDegrees)});
            rows.push_back({"spread", shortestDecimal(l.spreadDegrees)});
        }
        return rows;
    }
    const Segment& s = document.segments()[object.first];
    for (const SegmentRow& r : segmentRows(s)) {
        switch (r.what) {
        case SegmentRow::Kind:
            rows.push_back({"material", surfaceKindOf(s.material).name});
            break;
        case SegmentRow::Emissive:
            rows.push_back({"emissive", s.emissive ? "true" : "false"});
            break;
        case SegmentRow::ColorChannel:
            rows.push_back({std::string("color ") + CHANNELS[r.channel], shortestDecimal(channelOf(s.color, r.channel))});
            break;
        case SegmentRow::Number:
            rows.push_back({r.key->name, shortestDecimal(s.material.numbers[r.key->slot])});
            break;
        case SegmentRow::KeyChannel:
            rows.push_back({std::string(r.key->name) + " " + CHANNELS[r.channel],
                            shortestDecimal(channelOf(s.material.colors[r.key->slot], r.channel))});
            break;
        }
    }
    return rows;
}

std::string objectTitle(const SceneDocument& document, const ObjectRef& object) {
    if (object.type == ObjectRef::Shape) {
        static const char* const kinds[] = {"circle ", "arc ", "polygon ", "lens "};
        return kinds[static_cast<int>(document.shapes()[object.first].type)] + std::to_string(object.first + 1);
    }
    if (object.type == ObjectRef::Light) {
        static const char* const kinds[] = {"point light ", "spot light ", "beam "};
        return kinds[static_cast<int>(document.lights()[object.first].kind)] + std::to_string(object.first + 1);
    }
    if (object.count > 1 || surfaceKindOf(document.segments()[object.first].material).closesLoops) {
        return "glass loop, segments " + std::to_string(object.first + 1) + " to " +
               std::to_string(object.first + object.count);
    }
    return "segment " + std::to_string(object.first + 1);
}

std::optional<Edit> propertyEdit(const SceneDocument& document, const ObjectRef& object, size_t row, int steps) {
    if (object.type == ObjectRef::Shape) return std::nullopt;
    if (object.type == ObjectRef::Light) {
        PointLight l = document.lights()[object.first];
        const size_t rows = l.kind == LightKind::Spot ? 5 : 3;
        if (row >= rows) return std::nullopt;
        if (row >= 3) {
            // A spot light's axis turns, and its cone widens or narrows, by whole steps of 15°.
            float& v = row == 3 ? l.angleDegrees : l.spreadDegrees;
            const double next = row == 3 ? std::remainder(v + steps * ANGLE_STEP_DEGREES, 360.0)
                                         : std::clamp(v + steps * ANGLE_STEP_DEGREES, ANGLE_STEP_DEGREES, 360.0);
            if (static_cast<float>(next) == v) return std::nullopt;
            v = static_cast<float>(next);
            return replacingEdit(document, object, {}, {l}, row == 3 ? "angle" : "spread");
        }
        float& v = channel(l.power, static_cast<int>(row));
        const float next = stepped(v, steps, 0.0, MAX_COORDINATE, true);
        if (next == v) return std::nullopt;
        v = next;
        return replacingEdit(document, object, {}, {l}, std::string("power ") + CHANNELS[row]);
    }
    const std::vector<SegmentRow> rows = segmentRows(document.segments()[object.first]);
    if (row >= rows.size()) return std::nullopt;
    const SegmentRow& r = rows[row];
    const auto begin = document.segments().begin() + static_cast<std::ptrdiff_t>(object.first);
    std::vector<Segment> changed(begin, begin + static_cast<std::ptrdiff_t>(object.count));
    std::string what;
    for (Segment& s : changed) {
        switch (r.what) {
        case SegmentRow::Kind: {
            // A single segment skips the kinds that close loops: one segment is no loop.
            const int count = SurfaceKinds::count;
            int kind = s.material.kind;
            do {
                kind = ((kind + steps) % count + count) % count;
            } while (object.count == 1 && surfaceKind(kind).closesLoops);
            s.material = defaultMaterial(kind);
            what = "material";
            break;
        }
        case SegmentRow::Emissive:
            s.emissive = !s.emissive;
            what = "emissive";
            break;
        case SegmentRow::ColorChannel: {
            float& v = channel(s.color, r.channel);
            v = stepped(v, steps, 0.0, MAX_COORDINATE, s.emissive);
            what = std::string("color ") + CHANNELS[r.channel];
            break;
        }
        case SegmentRow::Number: {
            float& v = s.material.numbers[r.key->slot];
            v = stepped(v, steps, r.key->least, r.key->most, false);
            what = r.key->name;
            break;
        }
        case SegmentRow::KeyChannel: {
            float& v = channel(s.material.colors[r.key->slot], r.channel);
            v = stepped(v, steps, r.key->least, r.key->most, false);
            what = std::string(r.key->name) + " " + CHANNELS[r.channel];
            break;
        }
        }
    }
    const Segment& before = *begin;
    const Segment& after = changed.front();
    if (before.emissive == after.emissive && before.material == after.material && before.color.r == after.color.r &&
        before.color.g == after.color.g && before.color.b == after.color.b) {
        return std::nullopt;
    }
    return replacingEdit(document, object, std::move(changed), {}, what);
}
