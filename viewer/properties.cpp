// The properties panel: the selected object's kind and keys as rows, and the edit that steps the highlighted one.
#include "viewer/properties.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "render/bsdfs/surface_kinds.h"
#include "viewer/scene_edit.h"   // MAX_COORDINATE

namespace {

constexpr const char* CHANNELS[3] = {"r", "g", "b"};

float& channel(Color& c, int i) { return i == 0 ? c.r : i == 1 ? c.g : c.b; }
float channelOf(const Color& c, int i) { return i == 0 ? c.r : i == 1 ? c.g : c.b; }

// What a row stands for: the material, emissive, a colour channel, a key of the kind (a number, or a channel of
// a colour key), or a shape's own number.
struct SegmentRow {
    enum What { Kind, Emissive, ColorChannel, Number, KeyChannel, Geometry } what;
    int channel = 0;
    const MaterialKey* key = nullptr;
    const struct GeometryKey* geometry = nullptr;
};

// A shape's own number: its key, where it is kept, and whether it is an angle (degrees, stepped by
// ANGLE_STEP_DEGREES and kept within ±180°) or a length (stepped by PROPERTY_STEP).
struct GeometryKey {
    const char* name;
    float SceneShape::*member;
    bool angle;
};
constexpr GeometryKey CIRCLE_KEYS[] = {{"radius", &SceneShape::radius, false}};
constexpr GeometryKey ARC_KEYS[] = {{"radius", &SceneShape::radius, false},
                                    {"start", &SceneShape::start, true},
                                    {"end", &SceneShape::end, true}};
constexpr GeometryKey LENS_KEYS[] = {{"angle", &SceneShape::angle, true},           {"diameter", &SceneShape::diameter, false},
                                     {"thickness", &SceneShape::thickness, false},  {"r1", &SceneShape::r1, false},
                                     {"r2", &SceneShape::r2, false}};
constexpr GeometryKey POLYGON_KEYS[] = {{"points", nullptr, false}};   // shown, not stepped

// What a surface's and a shape's rows stand for, in storage of a fixed size: a surface's five (material,
// emissive, colour), a row a number key and three a colour key, and a shape's at most five own numbers.
class SegmentRows {
public:
    static constexpr size_t CAPACITY = 5 + MATERIAL_NUMBERS + 3 * MATERIAL_COLORS + 5;
    void push(const SegmentRow& r) { rows_[count_++] = r; }
    void insert(size_t at, const SegmentRow& r) {
        for (size_t i = count_++; i > at; --i) rows_[i] = rows_[i - 1];
        rows_[at] = r;
    }
    size_t size() const { return count_; }
    const SegmentRow& operator[](size_t i) const { return rows_[i]; }
    const SegmentRow* begin() const { return rows_; }
    const SegmentRow* end() const { return rows_ + count_; }

private:
    SegmentRow rows_[CAPACITY];
    size_t count_ = 0;
};

// The rows of a surface: its material, emissive, its colour's channels, then each key its kind declares.
SegmentRows surfaceRows(const Material& material) {
    SegmentRows rows;
    rows.push({SegmentRow::Kind});
    rows.push({SegmentRow::Emissive});
    for (int c = 0; c < 3; ++c) rows.push({SegmentRow::ColorChannel, c});
    const SurfaceKindInfo kind = surfaceKindOf(material);
    for (int i = 0; i < kind.keyCount; ++i) {
        const MaterialKey& key = kind.keys[i];
        if (key.type == MaterialKey::Number) {
            rows.push({SegmentRow::Number, 0, &key});
        } else {
            for (int c = 0; c < 3; ++c) rows.push({SegmentRow::KeyChannel, c, &key});
        }
    }
    return rows;
}

SegmentRows segmentRows(const Segment& s) { return surfaceRows(s.material); }

// A shape's rows: its material, its own numbers, then the rest of its surface's.
SegmentRows shapeRows(const SceneShape& h) {
    SegmentRows rows = surfaceRows(h.material);
    const GeometryKey* first = POLYGON_KEYS;
    size_t count = 1;
    switch (h.type) {
    case ShapeType::Circle: first = CIRCLE_KEYS, count = std::size(CIRCLE_KEYS); break;
    case ShapeType::Arc: first = ARC_KEYS, count = std::size(ARC_KEYS); break;
    case ShapeType::Lens: first = LENS_KEYS, count = std::size(LENS_KEYS); break;
    case ShapeType::Polygon: break;
    }
    for (size_t i = 0; i < count; ++i) rows.insert(1 + i, {SegmentRow::Geometry, 0, nullptr, first + i});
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

// A row written over in place: its strings keep the storage they have, so that once they have held the
// longest key and value nothing is allocated.  The key is `name`, then " " and `channel` when there is one.
void writeRow(PropertyRow& row, const char* name, const char* channel, const char* value, size_t length) {
    row.key.assign(name);
    if (channel) {
        row.key += ' ';
        row.key.append(channel);
    }
    row.value.assign(value, length);
}
void writeRow(PropertyRow& row, const char* name, const char* channel, const char* value) {
    writeRow(row, name, channel, value, std::strlen(value));
}
// A number as the scene file writes it: the shortest decimal that reads back as the same float.
void writeRow(PropertyRow& row, const char* name, const char* channel, float value) {
    char text[32];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    writeRow(row, name, channel, text, static_cast<size_t>(written.ptr - text));
}

// The row `r` of a surface (a segment's, or a shape's) as the panel shows it.
void surfaceRow(PropertyRow& row, const SegmentRow& r, const Color& color, bool emissive, const Material& material) {
    switch (r.what) {
    case SegmentRow::Kind:
        writeRow(row, "material", nullptr, surfaceKindOf(material).name);
        break;
    case SegmentRow::Emissive:
        writeRow(row, "emissive", nullptr, emissive ? "true" : "false");
        break;
    case SegmentRow::ColorChannel:
        writeRow(row, "color", CHANNELS[r.channel], channelOf(color, r.channel));
        break;
    case SegmentRow::Number:
        writeRow(row, r.key->name, nullptr, material.numbers[r.key->slot]);
        break;
    case SegmentRow::KeyChannel:
        writeRow(row, r.key->name, CHANNELS[r.channel], channelOf(material.colors[r.key->slot], r.channel));
        break;
    case SegmentRow::Geometry:
        break;
    }
}

// Steps row `r` of a surface by `steps`; `what` the edit's name.  `openKinds`: only the kinds that close no loop
// (a single segment, an arc) are stepped to.
void stepSurface(const SegmentRow& r, int steps, Color& color, bool& emissive, Material& material, bool openKinds,
                 std::string& what) {
    switch (r.what) {
    case SegmentRow::Kind: {
        const int count = SurfaceKinds::count;
        int kind = material.kind;
        do {
            kind = ((kind + steps) % count + count) % count;
        } while (openKinds && surfaceKind(kind).closesLoops);
        material = defaultMaterial(kind);
        what = "material";
        break;
    }
    case SegmentRow::Emissive:
        emissive = !emissive;
        what = "emissive";
        break;
    case SegmentRow::ColorChannel: {
        float& v = channel(color, r.channel);
        v = stepped(v, steps, 0.0, MAX_COORDINATE, emissive);
        what = std::string("color ") + CHANNELS[r.channel];
        break;
    }
    case SegmentRow::Number: {
        float& v = material.numbers[r.key->slot];
        v = stepped(v, steps, r.key->least, r.key->most, false);
        what = r.key->name;
        break;
    }
    case SegmentRow::KeyChannel: {
        float& v = channel(material.colors[r.key->slot], r.channel);
        v = stepped(v, steps, r.key->least, r.key->most, false);
        what = std::string(r.key->name) + " " + CHANNELS[r.channel];
        break;
    }
    case SegmentRow::Geometry:
        break;
    }
}

bool sameSurface(const Color& a, bool ae, const Material& am, const Color& b, bool be, const Material& bm) {
    return ae == be && am == bm && a.r == b.r && a.g == b.g && a.b == b.b;
}

}  // namespace

void PropertyPanel::show(const SceneDocument& document, const ObjectRef& object) {
    count_ = 0;
    // The next row, written over in place; the list grows only past the most rows it has held.
    const auto next = [&]() -> PropertyRow& {
        if (count_ == rows_.size()) rows_.emplace_back();
        return rows_[count_++];
    };
    char number[24];
    if (object.type == ObjectRef::Shape) {
        // A shape's material, its own keys as the file has them, then the rest of its surface.
        const SceneShape& h = document.shapes()[object.first];
        for (const SegmentRow& r : shapeRows(h)) {
            if (r.what != SegmentRow::Geometry) {
                surfaceRow(next(), r, h.color, h.emissive, h.material);
            } else if (r.geometry->member) {
                writeRow(next(), r.geometry->name, nullptr, h.*(r.geometry->member));
            } else {
                const int length = std::snprintf(number, sizeof number, "%zu", h.points.size() / 2);
                writeRow(next(), r.geometry->name, nullptr, number, static_cast<size_t>(length));
            }
        }
    } else if (object.type == ObjectRef::Light) {
        const PointLight& l = document.lights()[object.first];
        for (int c = 0; c < 3; ++c) writeRow(next(), "power", CHANNELS[c], channelOf(l.power, c));
        if (l.kind == LightKind::Spot) {
            writeRow(next(), "angle", nullptr, l.angleDegrees);
            writeRow(next(), "spread", nullptr, l.spreadDegrees);
        }
    } else {
        const Segment& s = document.segments()[object.first];
        for (const SegmentRow& r : segmentRows(s)) surfaceRow(next(), r, s.color, s.emissive, s.material);
    }

    // The title: "segment 3", "glass loop, segments 4 to 6", "circle 2", "spot light 1", "beam 2".
    char title[80];
    int length;
    if (object.type == ObjectRef::Shape) {
        static const char* const kinds[] = {"circle", "arc", "polygon", "lens"};
        length = std::snprintf(title, sizeof title, "%s %zu", kinds[static_cast<int>(document.shapes()[object.first].type)],
                               object.first + 1);
    } else if (object.type == ObjectRef::Light) {
        static const char* const kinds[] = {"point light", "spot light", "beam"};
        length = std::snprintf(title, sizeof title, "%s %zu", kinds[static_cast<int>(document.lights()[object.first].kind)],
                               object.first + 1);
    } else if (object.count > 1 || surfaceKindOf(document.segments()[object.first].material).closesLoops) {
        length = std::snprintf(title, sizeof title, "glass loop, segments %zu to %zu", object.first + 1,
                               object.first + object.count);
    } else {
        length = std::snprintf(title, sizeof title, "segment %zu", object.first + 1);
    }
    title_.assign(title, static_cast<size_t>(std::clamp(length, 0, static_cast<int>(sizeof title) - 1)));
}

void PropertyPanel::clear() {
    count_ = 0;
    title_.clear();
}

std::vector<PropertyRow> propertyRows(const SceneDocument& document, const ObjectRef& object) {
    PropertyPanel panel;
    panel.show(document, object);
    return std::vector<PropertyRow>(panel.begin(), panel.end());
}

std::string objectTitle(const SceneDocument& document, const ObjectRef& object) {
    PropertyPanel panel;
    panel.show(document, object);
    return panel.title();
}

namespace {

// The edit that steps row `row` of the shape `object`: a length by PROPERTY_STEP (the sum rounded to a
// millionth, so that 0.3 + 0.05 is the float of 0.35, not of 0.35000002), an angle by
// ANGLE_STEP_DEGREES (kept within ±180°), its surface as a segment's (an arc, an open curve, skipping the kinds
// that close loops).  The loader judges the shape when the edit is applied.
std::optional<Edit> shapePropertyEdit(const SceneDocument& document, const ObjectRef& object, size_t row, int steps) {
    const SceneShape& before = document.shapes()[object.first];
    const SegmentRows rows = shapeRows(before);
    if (row >= rows.size()) return std::nullopt;
    const SegmentRow& r = rows[row];
    SceneShape after = before;
    std::string what;
    if (r.what == SegmentRow::Geometry) {
        if (!r.geometry->member) return std::nullopt;
        float& v = after.*(r.geometry->member);
        const double next = r.geometry->angle ? std::remainder(v + steps * ANGLE_STEP_DEGREES, 360.0)
                                              : std::clamp(std::round((v + steps * static_cast<double>(PROPERTY_STEP)) * 1e6) / 1e6,
                                                           -2.0 * MAX_COORDINATE, 2.0 * MAX_COORDINATE);
        if (static_cast<float>(next) == v) return std::nullopt;
        v = static_cast<float>(next);
        what = r.geometry->name;
    } else {
        stepSurface(r, steps, after.color, after.emissive, after.material, before.type == ShapeType::Arc, what);
        if (sameSurface(before.color, before.emissive, before.material, after.color, after.emissive, after.material)) {
            return std::nullopt;
        }
    }
    return replacingEdit(document, object, {}, {}, what, {after});
}

}  // namespace

std::optional<Edit> propertyEdit(const SceneDocument& document, const ObjectRef& object, size_t row, int steps) {
    if (object.type == ObjectRef::Shape) return shapePropertyEdit(document, object, row, steps);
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
    const SegmentRows rows = segmentRows(document.segments()[object.first]);
    if (row >= rows.size()) return std::nullopt;
    const SegmentRow& r = rows[row];
    const auto begin = document.segments().begin() + static_cast<std::ptrdiff_t>(object.first);
    std::vector<Segment> changed(begin, begin + static_cast<std::ptrdiff_t>(object.count));
    std::string what;
    // A single segment skips the kinds that close loops: one segment is no loop.
    for (Segment& s : changed) stepSurface(r, steps, s.color, s.emissive, s.material, object.count == 1, what);
    const Segment& before = *begin;
    const Segment& after = changed.front();
    if (sameSurface(before.color, before.emissive, before.material, after.color, after.emissive, after.material)) {
        return std::nullopt;
    }
    return replacingEdit(document, object, std::move(changed), {}, what);
}
