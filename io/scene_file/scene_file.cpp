// Scene files: reads a JSON list of segments, shapes and point lights, checking every value, with errors that name file, line and column.
#include "io/scene_file/scene_file.h"
#include "io/scene_file/shape_geometry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <new>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/ieee_float_mode.h"
#include "render/bsdfs/surface_kinds.h"
#include "render/lights/light_kinds.h"
#include "render/spectral/blackbody.h"
#include "render/spectral/dispersion.h"
#include "scene/emitter_spectrum.h"
#include "scene/loop_crossing.h"

namespace {

// nlohmann's SAX interface reports values but not where they stand in the
// text.  The parser reads through this iterator, which records how far it has
// read; at each event the token just read ends there (a number's end is one
// character earlier, since the lexer reads one past a number to see it end).
class TrackingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TrackingIterator(const char* at, const char** reach) : at_(at), reach_(reach) {}
    reference operator*() const { return *at_; }
    TrackingIterator& operator++() {
        ++at_;
        if (at_ > *reach_) *reach_ = at_;
        return *this;
    }
    TrackingIterator operator++(int) {
        TrackingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const TrackingIterator& other) const { return at_ == other.at_; }
    bool operator!=(const TrackingIterator& other) const { return at_ != other.at_; }

private:
    const char* at_;
    const char** reach_;
};

// The keys of a segment (From .. Material, and Surface: a key some surface
// kind declares), of a light (Type, and LightValue: a key some kind of light
// declares) and of a shape (Type, Angle, Center .. R2, and a segment's
// Color .. Surface), and an emitter's Spectrum.
enum class Field {
    None, From, To, Color, Emissive, Material, Surface, LightValue, Type, Angle,
    Center, Radius, Start, End, Points, Diameter, Thickness, R1, R2, Spectrum
};
constexpr int FIELD_COUNT = 19;

const char* fieldName(Field field) {
    switch (field) {
    case Field::From: return "from";
    case Field::To: return "to";
    case Field::Color: return "color";
    case Field::Emissive: return "emissive";
    case Field::Material: return "material";
    case Field::Surface: break;   // named by its declaration
    case Field::LightValue: break;   // named by its declaration
    case Field::Type: return "type";
    case Field::Angle: return "angle";
    case Field::Center: return "center";
    case Field::Radius: return "radius";
    case Field::Start: return "start";
    case Field::End: return "end";
    case Field::Points: return "points";
    case Field::Diameter: return "diameter";
    case Field::Thickness: return "thickness";
    case Field::R1: return "r1";
    case Field::R2: return "r2";
    case Field::Spectrum: return "spectrum";
    case Field::None: break;
    }
    return "";
}

// At most one key per slot of a material, for each kind.
constexpr int MOST_SURFACE_KEYS = SurfaceKinds::count * (MATERIAL_NUMBERS + MATERIAL_COLORS);

// Every key a family of kinds declares (the surface kinds, the kinds of
// light), each name once, in the order of the kinds and their keys (a name
// two kinds share has one declaration).
template <class Key, int MOST>
struct DistinctKeys {
    const Key* keys[MOST];
    int count = 0;
    template <class KindAt>
    DistinctKeys(int kinds, KindAt kindAt) {
        for (int k = 0; k < kinds; ++k) {
            const auto kind = kindAt(k);
            for (int i = 0; i < kind.keyCount; ++i) {
                if (find(kind.keys[i].name) < 0) keys[count++] = &kind.keys[i];
            }
        }
    }
    int find(const std::string& name) const {
        for (int i = 0; i < count; ++i) {
            if (name == keys[i]->name) return i;
        }
        return -1;
    }
};
using SurfaceKeys = DistinctKeys<MaterialKey, MOST_SURFACE_KEYS>;
const SurfaceKeys& surfaceKeys() {
    static const SurfaceKeys keys(SurfaceKinds::count, [](int k) { return surfaceKind(k); });
    return keys;
}

// "a", "a and b", "a, b and c" (or with `last` "or").
std::string listed(const std::vector<std::string>& items, const char* last) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += i + 1 == items.size() ? std::string(" ") + last + " " : ", ";
        out += items[i];
    }
    return out;
}
std::string quoted(const char* name) { return std::string("\"") + name + "\""; }

// The kinds' names, quoted: "diffuse", "mirror", ... and the last.
std::string kindNames(const char* last) {
    std::vector<std::string> names;
    for (int k = 0; k < SurfaceKinds::count; ++k) names.push_back(quoted(surfaceKind(k).name));
    return listed(names, last);
}

std::string segmentKeys() {
    std::vector<std::string> names = {"\"from\"", "\"to\"", "\"color\"", "\"emissive\"", "\"spectrum\"", "\"material\""};
    for (int i = 0; i < surfaceKeys().count; ++i) names.push_back(quoted(surfaceKeys().keys[i]->name));
    return "(a segment has " + listed(names, "and") + ")";
}
// At most this many keys, all kinds of light together.
constexpr int MOST_LIGHT_KEYS = LightKinds::keyTotal;

// Every key the kinds of light declare (render/lights/light_kinds.h).
using LightKeys = DistinctKeys<LightKey, MOST_LIGHT_KEYS>;
const LightKeys& lightKeys() {
    static const LightKeys keys(LightKinds::count, [](int k) { return LightKinds::info(k); });
    return keys;
}

// "(a light has \"type\", \"at\", ... and \"spectrum\")": every kind's keys beside "type" and "spectrum".
std::string lightKeyList() {
    std::vector<std::string> names = {"\"type\""};
    for (int i = 0; i < lightKeys().count; ++i) names.push_back(quoted(lightKeys().keys[i]->name));
    names.push_back("\"spectrum\"");
    return "(a light has " + listed(names, "and") + ")";
}

// Whether a light of `kind` takes the key `name`.
bool takes(const LightKindInfo& kind, const char* name) {
    for (int i = 0; i < kind.keyCount; ++i) {
        if (std::strcmp(kind.keys[i].name, name) == 0) return true;
    }
    return false;
}
// "\"point\", \"spot\" and \"beam\"" (or with `last` "or").
std::string lightTypeNames(const char* last) {
    std::vector<std::string> names;
    for (int k = 0; k < LightKinds::count; ++k) names.push_back(quoted(LightKinds::info(k).words.name));
    return listed(names, last);
}
// "(a beam has \"type\", \"from\", \"to\" and \"power\")".
std::string lightTypeKeys(const LightKindInfo& kind) {
    std::vector<std::string> names = {"\"type\""};
    for (int i = 0; i < kind.keyCount; ++i) names.push_back(quoted(kind.keys[i].name));
    return "(" + std::string(kind.words.described) + " has " + listed(names, "and") + ")";
}

// The shapes a file may hold: each type's name, its geometry keys (every one
// required), and what it is in messages.
struct ShapeTypeInfo {
    ShapeType type;
    const char* name;
    std::vector<Field> keys;
};
const std::vector<ShapeTypeInfo>& shapeTypes() {
    static const std::vector<ShapeTypeInfo> types = {
        {ShapeType::Circle, "circle", {Field::Center, Field::Radius}},
        {ShapeType::Arc, "arc", {Field::Center, Field::Radius, Field::Start, Field::End}},
        {ShapeType::Polygon, "polygon", {Field::Points}},
        {ShapeType::Lens, "lens",
         {Field::Center, Field::Angle, Field::Diameter, Field::Thickness, Field::R1, Field::R2}},
    };
    return types;
}
const ShapeTypeInfo& shapeTypeInfo(ShapeType type) { return shapeTypes()[static_cast<size_t>(type)]; }

std::string shapeTypeNames(const char* last) {
    std::vector<std::string> names;
    for (const ShapeTypeInfo& t : shapeTypes()) names.push_back(quoted(t.name));
    return listed(names, last);
}

std::string shapeKeys() {
    std::vector<std::string> names = {"\"type\"", "\"center\"", "\"radius\"", "\"start\"", "\"end\"",
                                      "\"points\"", "\"angle\"", "\"diameter\"", "\"thickness\"", "\"r1\"",
                                      "\"r2\"", "\"color\"", "\"emissive\"", "\"spectrum\"", "\"material\""};
    for (int i = 0; i < surfaceKeys().count; ++i) names.push_back(quoted(surfaceKeys().keys[i]->name));
    return "(a shape has " + listed(names, "and") + ")";
}

// "a lens has \"center\", \"angle\", ... and \"r2\"".
std::string typeTakes(const ShapeTypeInfo& t) {
    std::vector<std::string> names;
    for (const Field f : t.keys) names.push_back(quoted(fieldName(f)));
    return std::string(t.type == ShapeType::Arc ? "an " : "a ") + t.name + " has " + listed(names, "and");
}

bool isNumberChar(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

// A key or a number quoted in a message, as JSON would write it (so that a
// key holding a newline or a quote keeps the message on one line and
// readable): at most 40 characters of it.
std::string inQuotes(const std::string& text) {
    size_t cut = text.size();
    if (cut > 40) {
        cut = 40;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;   // whole UTF-8 characters
    }
    std::string out = "\"";
    for (size_t i = 0; i < cut; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + (cut < text.size() ? "...\"" : "\"");
}

// ---- glass loops that meet ----
//
// A glass segment knows the medium inside its loop but not what lies outside
// it: outside is always air.  Two loops that cross or touch, or one inside
// another, would make that wrong without a word, so the loader refuses them.

struct Box {
    float x0, y0, x1, y1;
    bool overlaps(const Box& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
};

Box boxOf(const Segment& s) {
    return Box{std::min(s.x0, s.x1), std::min(s.y0, s.y1), std::max(s.x0, s.x1), std::max(s.y0, s.y1)};
}

// Whether (x, y), on no segment of the loop [first, end), lies inside it: an
// upward ray from it crosses the loop an odd number of times (each segment
// counted on the half-open interval of x it spans).
bool inside(const std::vector<Segment>& segments, size_t first, size_t end, float x, float y) {
    bool in = false;
    for (size_t i = first; i < end; ++i) {
        const Segment& s = segments[i];
        if ((s.x0 <= x) == (s.x1 <= x)) continue;
        // Above the point: the segment passes on the left of the upward ray when its turn says so.
        const int side = turnSign(s.x0, s.y0, s.x1, s.y1, x, y);
        if ((s.x1 > s.x0) ? side < 0 : side > 0) in = !in;
    }
    return in;
}

// Whether any segment of [a0, a1) meets any of [b0, b1): only those in the
// boxes' overlap are compared, swept from left to right.
bool loopsMeet(const std::vector<Segment>& segments, size_t a0, size_t a1, size_t b0, size_t b1, const Box& overlap) {
    struct Entry {
        Box box;
        size_t index;
        bool second;
    };
    std::vector<Entry> entries;
    for (size_t i = a0; i < a1; ++i) {
        const Box box = boxOf(segments[i]);
        if (box.overlaps(overlap)) entries.push_back(Entry{box, i, false});
    }
    for (size_t i = b0; i < b1; ++i) {
        const Box box = boxOf(segments[i]);
        if (box.overlaps(overlap)) entries.push_back(Entry{box, i, true});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& l, const Entry& r) { return l.box.x0 < r.box.x0; });
    std::vector<const Entry*> open;
    for (const Entry& entry : entries) {
        open.erase(std::remove_if(open.begin(), open.end(), [&](const Entry* o) { return o->box.x1 < entry.box.x0; }),
                   open.end());
        for (const Entry* o : open) {
            if (o->second != entry.second && o->box.overlaps(entry.box) &&
                segmentsMeet(segments[o->index], segments[entry.index])) {
                return true;
            }
        }
        open.push_back(&entry);
    }
    return false;
}

// ---- arcs of glass loops (circles and lenses) ----
//
// In long double, each arc as its circle and its range of angles: a point of
// the circle at angle θ lies on the arc when θ − from, taken into [0, 2π),
// is at most the arc's width (a full circle holds every point).

struct ArcRange {
    long double cx, cy, r, from, width;
    bool full;
};

ArcRange rangeOf(const Arc& a) {
    constexpr long double TWO_PI = 6.283185307179586476925286766559L;
    ArcRange out{a.centerX, a.centerY, a.radius, 0.0L, TWO_PI, false};
    out.full = std::fabs(static_cast<long double>(a.sweepAngle)) >= TWO_PI;
    if (!out.full) {
        out.from = a.sweepAngle > 0 ? static_cast<long double>(a.startAngle)
                                    : static_cast<long double>(a.startAngle) + a.sweepAngle;
        out.width = std::fabs(static_cast<long double>(a.sweepAngle));
    }
    return out;
}

// Whether the point of the arc's circle in the direction (ux, uy) from its centre lies on the arc.
bool onArc(const ArcRange& a, long double ux, long double uy) {
    if (a.full) return true;
    constexpr long double TWO_PI = 6.283185307179586476925286766559L;
    long double past = std::fmod(std::atan2(uy, ux) - a.from, TWO_PI);
    if (past < 0) past += TWO_PI;
    // A hair of slack either way: a joint of a lens is where its arc and rim edge meet.
    return past <= a.width + 1e-12L || past >= TWO_PI - 1e-12L;
}

Box boxOf(const Arc& a) {   // the circle's box: enough to pick what to compare
    return Box{a.centerX - a.radius, a.centerY - a.radius, a.centerX + a.radius, a.centerY + a.radius};
}

// Whether segment s and arc a share a point.
bool meet(const Segment& s, const Arc& arc) {
    const ArcRange a = rangeOf(arc);
    const long double dx = static_cast<long double>(s.x1) - s.x0, dy = static_cast<long double>(s.y1) - s.y0;
    const long double fx = s.x0 - a.cx, fy = s.y0 - a.cy;
    const long double qa = dx * dx + dy * dy, qb = fx * dx + fy * dy, qc = fx * fx + fy * fy - a.r * a.r;
    const long double disc = qb * qb - qa * qc;
    if (disc < 0) return false;
    const long double root = std::sqrt(disc);
    for (const long double u : {(-qb - root) / qa, (-qb + root) / qa}) {
        if (u >= 0 && u <= 1 && onArc(a, fx + u * dx, fy + u * dy)) return true;
    }
    return false;
}

// Whether arcs p and q share a point.
bool meet(const Arc& p, const Arc& q) {
    const ArcRange a = rangeOf(p), b = rangeOf(q);
    const long double dx = b.cx - a.cx, dy = b.cy - a.cy, d2 = dx * dx + dy * dy;
    if (d2 == 0) {
        if (a.r != b.r) return false;
        // One circle: the arcs meet where their ranges do (an end of either on the other).
        return onArc(b, std::cos(a.from), std::sin(a.from)) ||
               onArc(b, std::cos(a.from + a.width), std::sin(a.from + a.width)) ||
               onArc(a, std::cos(b.from), std::sin(b.from));
    }
    const long double d = std::sqrt(d2);
    if (d > a.r + b.r || d < std::fabs(a.r - b.r)) return false;
    // The common chord at distance m from p's centre along the line of centres, half of it h long.
    const long double m = (d2 + a.r * a.r - b.r * b.r) / (2 * d);
    const long double h = std::sqrt(std::max(0.0L, a.r * a.r - m * m));
    const long double ex = dx / d, ey = dy / d;
    for (const long double sign : {-1.0L, 1.0L}) {
        const long double px = m * ex - sign * h * ey, py = m * ey + sign * h * ex;   // from p's centre
        if (onArc(a, px, py) && onArc(b, px + a.cx - b.cx, py + a.cy - b.cy)) return true;
    }
    return false;
}

// How many times the upward ray from (x, y) crosses the arc: where the
// vertical line meets its circle strictly inside, above the point, on it.
int upwardCrossings(const Arc& arc, float x, float y) {
    const ArcRange a = rangeOf(arc);
    const long double ux = x - a.cx, rest = a.r * a.r - ux * ux;
    if (rest <= 0) return 0;
    int count = 0;
    for (const long double uy : {-std::sqrt(rest), std::sqrt(rest)}) {
        if (a.cy + uy > y && onArc(a, ux, uy)) ++count;
    }
    return count;
}

class SceneReader {
public:
    // `lightsWanted`, `shapesWanted`: whether the caller reads point lights
    // and shapes; a file with "lights" or "shapes" that is not read is refused.
    SceneReader(const std::string& name, const std::string& text, bool lightsWanted, bool shapesWanted)
        : name_(name), text_(text), reach_(text.data()), lightsWanted_(lightsWanted), shapesWanted_(shapesWanted) {}

    bool run(std::vector<Segment>& segments, SceneFileInfo* info, std::vector<PointLight>* lights,
             SceneShapes* shapes, std::string& error) {
        // A NUL is no character of JSON text, and the lexer would take it for
        // the end of the input: it is refused wherever it stands.
        const size_t nul = text_.find('\0');
        if (nul != std::string::npos) {
            fail(nul, "a NUL byte (a scene file is text)");
            segments.clear();
            if (lights) lights->clear();
            if (shapes) *shapes = SceneShapes{};
            error = error_;
            return false;
        }
        const TrackingIterator first(text_.data(), &reach_);
        const TrackingIterator last(text_.data() + text_.size(), &reach_);
        bool ok = nlohmann::json::sax_parse(first, last, this);
        if (ok && error_.empty()) ok = appendShapeEdges() && glassLoopsApart();
        if (!ok || !error_.empty()) {
            error = error_.empty() ? name_ + ": cannot be read as a scene" : error_;
            segments.clear();
            if (lights) lights->clear();
            if (shapes) *shapes = SceneShapes{};
            return false;
        }
        segments.swap(segments_);
        if (info) *info = std::move(info_);
        if (lights) lights->swap(lights_);
        if (shapes) {
            shapes->arcs.swap(arcs_);
            shapes->shapes.swap(shapes_);
        }
        return true;
    }

    // ---- the SAX interface ----

    bool null() { return value("null"); }
    bool boolean(bool flag) {
        if ((where_ == Where::Segment || where_ == Where::Shape) && key_ == Field::Emissive) {
            beginValue();
            current_.emissive = flag;
            key_ = Field::None;
            return true;
        }
        return value("true or false");
    }
    bool number_integer(nlohmann::json::number_integer_t) { return number(); }
    bool number_unsigned(nlohmann::json::number_unsigned_t) { return number(); }
    bool number_float(nlohmann::json::number_float_t, const std::string&) { return number(); }
    bool string(std::string& text) {
        if (where_ == Where::Shape && key_ == Field::Type) {
            const size_t at = beginValue();
            for (const ShapeTypeInfo& t : shapeTypes()) {
                if (text == t.name) {
                    shape_.type = t.type;
                    key_ = Field::None;
                    return true;
                }
            }
            return fail(at, fieldLabel() + ": unknown type " + inQuotes(text) + " (one of " + shapeTypeNames("and") + ")");
        }
        if ((where_ == Where::Segment || where_ == Where::Shape) && key_ == Field::Material) {
            const size_t at = beginValue();
            const int kind = surfaceKindNamed(text);
            if (kind < 0) {
                return fail(at, fieldLabel() + ": unknown material " + inQuotes(text) + " (one of " +
                                    kindNames("and") + ")");
            }
            kind_ = kind;
            key_ = Field::None;
            return true;
        }
        if ((where_ == Where::Segment || where_ == Where::Shape) && isIorKey()) {
            const size_t at = beginValue();
            iorOwner_ = where_;
            const CatalogueGlass* glass = catalogueGlass(text);
            if (!glass) {
                return fail(at, fieldLabel() + ": unknown glass " + inQuotes(text) +
                                    " (one of \"BK7\", \"SF11\", \"fused silica\", \"water\", \"diamond\")");
            }
            int count = 0;
            const int entry = static_cast<int>(glass - catalogueGlasses(count)) + 1;
            return takeDispersion(glass->law, entry);
        }
        if (where_ == Where::Root && textKey_ != TextKey::None) {
            beginValue();
            *textSlot(textKey_) = text;
            textKey_ = TextKey::None;
            return true;
        }
        if (where_ == Where::Light && key_ == Field::Type) {
            const size_t at = beginValue();
            const std::optional<LightKind> found = lightKindNamed(text);
            if (!found) {
                return fail(at, fieldLabel() + ": unknown type " + inQuotes(text) + " (one of " +
                                    lightTypeNames("and") + ")");
            }
            currentLight_.kind = *found;
            key_ = Field::None;
            return true;
        }
        return value("a string");
    }
    bool binary(nlohmann::json::binary_t&) { return value("binary data"); }

    bool start_object(std::size_t) {
        const size_t at = beginValue();
        if ((where_ == Where::Segment || where_ == Where::Shape) && isIorKey()) {
            iorOwner_ = where_;
            where_ = Where::Ior;
            law_ = Dispersion{};
            lawKey_ = 0;
            return true;
        }
        if (where_ == Where::Ior && lawKey_ == Dispersion::Sellmeier) {
            where_ = Where::IorSellmeier;
            sellmeierKey_ = 0;
            sellmeierSeen_[0] = sellmeierSeen_[1] = false;
            return true;
        }
        if (where_ == Where::Ior || where_ == Where::IorSellmeier) return fail(at, iorLabel() + " must be " + iorForm());
        if ((where_ == Where::Segment || where_ == Where::Shape || where_ == Where::Light) && key_ == Field::Spectrum) {
            spectrumOwner_ = where_;
            where_ = Where::Spectrum;
            spectrum_ = EmitterSpectrum{};
            return true;
        }
        if (where_ == Where::Spectrum || where_ == Where::SpectrumLines || where_ == Where::SpectrumLine) {
            return fail(at, spectrumLabel() + " must be " + spectrumForm());
        }
        switch (where_) {
        case Where::Top:
            where_ = Where::Root;
            return true;
        case Where::Segments:
            if (segments_.size() == SCENE_FILE_MAX_SEGMENTS) {
                return fail(at, "more than " + std::to_string(SCENE_FILE_MAX_SEGMENTS) + " segments");
            }
            where_ = Where::Segment;
            current_ = Segment{};
            kind_ = 0;
            for (bool& seen : seen_) seen = false;
            for (SurfaceValue& v : surfaceValues_) v.seen = false;
            segmentStart_ = at;
            return true;
        case Where::Lights:
            if (lights_.size() == SCENE_FILE_MAX_LIGHTS) {
                return fail(at, "more than " + std::to_string(SCENE_FILE_MAX_LIGHTS) + " lights");
            }
            where_ = Where::Light;
            currentLight_ = PointLight{};
            for (bool& seen : seen_) seen = false;
            for (bool& seen : lightSeen_) seen = false;
            lightStart_ = at;
            return true;
        case Where::Shapes:
            if (shapes_.size() == SCENE_FILE_MAX_SEGMENTS) {
                return fail(at, "more than " + std::to_string(SCENE_FILE_MAX_SEGMENTS) + " shapes");
            }
            where_ = Where::Shape;
            current_ = Segment{};
            shape_ = SceneShape{};
            kind_ = 0;
            for (bool& seen : seen_) seen = false;
            for (SurfaceValue& v : surfaceValues_) v.seen = false;
            segmentStart_ = at;
            return true;
        default:
            return wrongType(at, "an object");
        }
    }

    bool key(std::string& name) {
        const size_t at = beginValue();
        if (where_ == Where::Ior) {
            if (law_.law != Dispersion::None || (name != "cauchy" && name != "sellmeier")) {
                return fail(at, iorLabel() + " must be " + iorForm());
            }
            lawKey_ = name == "cauchy" ? Dispersion::Cauchy : Dispersion::Sellmeier;
            law_.law = lawKey_;
            return true;
        }
        if (where_ == Where::Spectrum) {
            const float kind = name == "blackbody" ? 1.0f : name == "line" ? 2.0f : name == "lines" ? 3.0f : 0.0f;
            if (kind == 0.0f || spectrum_.kind != 0.0f) return fail(at, spectrumLabel() + " must be " + spectrumForm());
            spectrum_.kind = kind;
            return true;
        }
        if (where_ == Where::IorSellmeier) {
            if ((name != "b" && name != "c") || sellmeierSeen_[name == "c"]) {
                return fail(at, iorLabel() + ": \"sellmeier\" has \"b\" and \"c\", three numbers each");
            }
            sellmeierKey_ = name == "b" ? 1 : 2;
            sellmeierSeen_[sellmeierKey_ - 1] = true;
            return true;
        }
        if (where_ == Where::Root) {
            const TextKey text = name == "$schema" ? TextKey::Schema : name == "name" ? TextKey::Name
                                 : name == "description"                              ? TextKey::Description
                                                                                      : TextKey::None;
            if (text != TextKey::None) {
                bool& seen = textSeen_[static_cast<int>(text) - 1];
                if (seen) return fail(at, "duplicate key " + inQuotes(name));
                seen = true;
                textKey_ = text;
                return true;
            }
            const RootKey root = name == "segments" ? RootKey::Segments
                                 : name == "lights" ? RootKey::Lights
                                 : name == "shapes" ? RootKey::Shapes
                                                    : RootKey::None;
            if (root == RootKey::None) {
                return fail(at, "unknown key " + inQuotes(name) +
                                    " (a scene has \"segments\" and may have \"shapes\", \"lights\", \"$schema\", \"name\", \"description\")");
            }
            if (root == RootKey::Lights && !lightsWanted_) {
                return fail(at, "\"lights\": point lights are not read here");
            }
            if (root == RootKey::Shapes && !shapesWanted_) {
                return fail(at, "\"shapes\": shapes are not read here");
            }
            bool& seen = rootSeen_[static_cast<int>(root) - 1];
            if (seen) return fail(at, "duplicate key " + inQuotes(name));
            seen = true;
            rootKey_ = root;
            return true;
        }
        // In a segment, a shape or a light.
        const bool light = where_ == Where::Light;
        const bool shape = where_ == Where::Shape;
        Field field = Field::None;
        if (shape) {
            static const Field geometry[] = {Field::Type, Field::Center, Field::Radius, Field::Start,
                                             Field::End, Field::Points, Field::Angle, Field::Diameter,
                                             Field::Thickness, Field::R1, Field::R2};
            for (const Field f : geometry) {
                if (name == fieldName(f)) field = f;
            }
        }
        if (!shape && !light && name == "from") field = Field::From;
        if (!shape && !light && name == "to") field = Field::To;
        if (!light && name == "color") field = Field::Color;
        if (!light && name == "emissive") field = Field::Emissive;
        if (!light && name == "material") field = Field::Material;
        const int surfaceKey = light ? -1 : surfaceKeys().find(name);
        if (surfaceKey >= 0) field = Field::Surface;
        const int lightKey = light ? lightKeys().find(name) : -1;
        if (lightKey >= 0) field = Field::LightValue;
        if (light && name == "type") field = Field::Type;
        if (name == "spectrum") {
            field = Field::Spectrum;
            spectrumOwner_ = where_;
        }
        if (field == Field::None) {
            return fail(at, ownerLabel() + ": unknown key " + inQuotes(name) + " " +
                                (light ? lightKeyList() : shape ? shapeKeys() : segmentKeys()));
        }
        if (field == Field::Surface) {
            SurfaceValue& value = surfaceValues_[surfaceKey];
            if (value.seen) return fail(at, ownerLabel() + ": duplicate key " + inQuotes(name));
            value.seen = true;
            value.at = at;
            surfaceKey_ = surfaceKey;
            key_ = field;
            return true;
        }
        if (field == Field::LightValue) {
            if (lightSeen_[lightKey]) return fail(at, ownerLabel() + ": duplicate key " + inQuotes(name));
            lightSeen_[lightKey] = true;
            lightKeyAt_[lightKey] = at;
            lightKey_ = lightKey;
            key_ = field;
            return true;
        }
        bool& seen = seen_[static_cast<int>(field) - 1];
        if (seen) return fail(at, ownerLabel() + ": duplicate key " + inQuotes(name));
        seen = true;
        keyAt_[static_cast<int>(field) - 1] = at;
        key_ = field;
        return true;
    }

    bool end_object() {
        const size_t at = beginValue();
        if (where_ == Where::Spectrum) {
            where_ = spectrumOwner_;
            key_ = Field::None;
            if (spectrum_.kind == 0.0f || (spectrum_.kind != 3.0f && spectrum_.count == 0.0f && spectrum_.kelvin == 0.0f)) {
                return fail(at, spectrumLabel() + " must be " + spectrumForm());
            }
            if (spectrum_.kind == 3.0f) spectrum_.kind = 2.0f;   // lines, as one line is
            spectrumGiven_ = true;
            return true;
        }
        if (where_ == Where::IorSellmeier) {
            if (!sellmeierSeen_[0] || !sellmeierSeen_[1]) {
                return fail(at, iorLabel() + ": \"sellmeier\" has \"b\" and \"c\", three numbers each");
            }
            sellmeierSeen_[0] = sellmeierSeen_[1] = false;
            where_ = Where::Ior;
            return true;
        }
        if (where_ == Where::Ior) {
            where_ = iorOwner_;
            if (law_.law == Dispersion::None) return fail(at, iorLabel() + " must be " + iorForm());
            if (const char* why = law_.refusal()) return fail(lawAt_, iorLabel() + " " + why);
            return takeDispersion(law_, 0);
        }
        if (where_ == Where::Root) {
            if (!rootSeen_[0]) return fail(at, "\"segments\" is missing");
            where_ = Where::Done;
            return true;
        }
        if (where_ == Where::Light) {
            // The keys its kind does not take, the first in the file's order; then those it lacks.
            const LightKindInfo kind = lightKind(currentLight_.kind);
            int other = -1;
            for (int i = 0; i < lightKeys().count; ++i) {
                if (!lightSeen_[i] || takes(kind, lightKeys().keys[i]->name)) continue;
                if (other < 0 || lightKeyAt_[i] < lightKeyAt_[other]) other = i;
            }
            if (other >= 0) {
                return fail(lightKeyAt_[other], ownerLabel() + ": " + kind.words.described + " takes no \"" +
                                                    lightKeys().keys[other]->name + "\" " + lightTypeKeys(kind));
            }
            for (int i = 0; i < kind.keyCount; ++i) {
                if (!lightSeen_[lightKeys().find(kind.keys[i].name)]) {
                    return fail(at, ownerLabel() + ": \"" + kind.keys[i].name + "\" is missing");
                }
            }
            if (const char* why = kind.problem(currentLight_)) return fail(lightStart_, ownerLabel() + ": " + why);
            const EmitterSpectrum emission = spectrumGiven_ ? spectrum_ : EmitterSpectrum{};
            const int power = lightKeys().find(light_keys::POWER.name);
            if (!spectrumFits(currentLight_.power, true, lightKeyAt_[power], light_keys::POWER.name)) return false;
            currentLight_.spectrum = emission;
            lights_.push_back(currentLight_);
            where_ = Where::Lights;
            return true;
        }
        if (where_ == Where::Shape) {
            if (!endShape(at)) return false;
            where_ = Where::Shapes;
            return true;
        }
        // The end of a segment.
        for (Field field : {Field::From, Field::To, Field::Color}) {
            if (!seen_[static_cast<int>(field) - 1]) {
                return fail(at, segmentLabel() + ": \"" + fieldName(field) + "\" is missing");
            }
        }
        // The ray query needs a direction and a unit normal: a segment whose
        // ends coincide (or lie so close that the square of the distance is
        // no normal float) has neither.
        const double edgeX = static_cast<double>(current_.x1) - current_.x0;
        const double edgeY = static_cast<double>(current_.y1) - current_.y0;
        const double shortest = 0x1p-63;   // squares from here on are normal floats
        if (!(std::fabs(edgeX) >= shortest || std::fabs(edgeY) >= shortest)) {
            return fail(segmentStart_, segmentLabel() + " has zero length (\"from\" and \"to\" are the same point)");
        }
        if (!checkMaterial()) return false;
        if (!continueGlassLoop()) return false;
        if (!sameMediumAsLoop()) return false;
        segments_.push_back(current_);
        if (loopCloses_ && !closeGlassLoop()) return false;
        where_ = Where::Segments;
        return true;
    }

    bool start_array(std::size_t) {
        const size_t at = beginValue();
        if (where_ == Where::Root && rootKey_ != RootKey::None) {
            where_ = rootKey_ == RootKey::Segments ? Where::Segments
                     : rootKey_ == RootKey::Lights ? Where::Lights
                                                   : Where::Shapes;
            rootKey_ = RootKey::None;
            return true;
        }
        if (where_ == Where::Spectrum && spectrum_.kind == 3.0f && spectrum_.count == 0.0f) {
            where_ = Where::SpectrumLines;
            return true;
        }
        if (where_ == Where::SpectrumLines) {
            if (spectrum_.count == EMITTER_LINES) {
                return fail(at, spectrumLabel() + ": \"lines\" has at most " + std::to_string(EMITTER_LINES) + " lines");
            }
            where_ = Where::SpectrumLine;
            numbers_ = 0;
            return true;
        }
        if (where_ == Where::Spectrum || where_ == Where::SpectrumLine) return fail(at, spectrumLabel() + " must be " + spectrumForm());
        if ((where_ == Where::Ior && lawKey_ == Dispersion::Cauchy) || (where_ == Where::IorSellmeier && sellmeierKey_)) {
            lawNumbersOwner_ = where_;
            lawAt_ = at;
            where_ = Where::IorNumbers;
            numbers_ = 0;
            return true;
        }
        if (where_ == Where::Ior || where_ == Where::IorSellmeier) return fail(at, iorLabel() + " must be " + iorForm());
        if (where_ == Where::Shape && key_ == Field::Points) {
            where_ = Where::Points;
            return true;
        }
        if (where_ == Where::Points) {
            if (shape_.points.size() / 2 + shapeEdges_.size() + segments_.size() >= SCENE_FILE_MAX_SEGMENTS) {
                return fail(at, fieldLabel() + ": more than " + std::to_string(SCENE_FILE_MAX_SEGMENTS) +
                                    " segments and edges in the scene");
            }
            numbersOwner_ = where_;
            where_ = Where::Numbers;
            numbers_ = 0;
            return true;
        }
        if ((where_ == Where::Segment || where_ == Where::Light || where_ == Where::Shape) && isArrayField()) {
            numbersOwner_ = where_;
            where_ = Where::Numbers;
            numbers_ = 0;
            return true;
        }
        return wrongType(at, "an array");
    }

    bool end_array() {
        const size_t at = beginValue();
        if (where_ == Where::Segments) {
            if (!glassLoopClosed()) return false;
            where_ = Where::Root;
            return true;
        }
        if (where_ == Where::Lights || where_ == Where::Shapes) {
            where_ = Where::Root;
            return true;
        }
        if (where_ == Where::SpectrumLine) {
            if (numbers_ != 2) return fail(at, spectrumLabel() + ": each line is [nm, weight]");
            spectrum_.count += 1.0f;
            where_ = Where::SpectrumLines;
            return true;
        }
        if (where_ == Where::SpectrumLines) {
            if (spectrum_.count == 0.0f) return fail(at, spectrumLabel() + ": \"lines\" has no line");
            where_ = Where::Spectrum;
            return true;
        }
        if (where_ == Where::IorNumbers) {
            const size_t want = lawNumbersOwner_ == Where::Ior ? 2 : 3;
            if (numbers_ != want) {
                return fail(at, iorLabel() + ": " + (want == 2 ? "\"cauchy\"" : sellmeierKey_ == 1 ? "\"b\"" : "\"c\"") +
                                    " must have " + std::to_string(want) + " numbers, not " + std::to_string(numbers_));
            }
            where_ = lawNumbersOwner_;
            return true;
        }
        if (where_ == Where::Points) {
            where_ = Where::Shape;
            key_ = Field::None;
            return true;
        }
        // The end of a list of numbers.
        if (numbers_ < fieldLength()) {
            return fail(at, fieldLabel() + " must have " + std::to_string(fieldLength()) + " numbers, not " +
                                std::to_string(numbers_));
        }
        where_ = numbersOwner_;
        if (where_ == Where::Points) {
            shape_.points.push_back(point_[0]);
            shape_.points.push_back(point_[1]);
        } else {
            key_ = Field::None;
        }
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& problem) {
        // The lexer has read `position` characters; the last of them is where it stopped.
        const size_t at = position > 0 ? position - 1 : 0;
        if (where_ == Where::Done) return fail(at, "unexpected text after the end of the scene");
        const size_t start = tokenStart(scanFrom_);
        const char* token = text_.c_str() + start;
        if (std::strncmp(token, "NaN", 3) == 0 || std::strncmp(token, "Infinity", 8) == 0 ||
            std::strncmp(token, "-Infinity", 9) == 0 || std::strncmp(token, "inf", 3) == 0 ||
            std::strncmp(token, "-inf", 4) == 0 || std::strncmp(token, "nan", 3) == 0) {
            return fail(start, "NaN and infinities are not numbers (JSON has no way to write them)");
        }
        if (problem.id == 406) {   // a number too large even for a double
            return fail(start, "number " + inQuotes(numberText(start)) + " is beyond ±1000000");
        }
        // nlohmann's text reads "[json.exception...] parse error at line L, column C: REASON".
        std::string reason = problem.what();
        const size_t column = reason.find("column ");
        const size_t colon = column == std::string::npos ? column : reason.find(": ", column);
        if (colon != std::string::npos) reason = reason.substr(colon + 2);
        // The position says where; the text read so far may be long or not
        // printable, so it is left out.
        const size_t lastRead = reason.find("; last read: '");
        if (lastRead != std::string::npos) {
            const size_t expected = reason.rfind("; expected ");
            reason.erase(lastRead, expected != std::string::npos && expected > lastRead ? expected - lastRead
                                                                                         : std::string::npos);
        }
        return fail(at, "not JSON: " + reason);
    }

private:
    enum class Where { Top, Root, Segments, Segment, Lights, Light, Shapes, Shape, Points, Numbers, Ior, IorSellmeier,
                       IorNumbers, Spectrum, SpectrumLines, SpectrumLine, Done };
    enum class RootKey { None, Segments, Lights, Shapes };
    // The root's keys that hold text about the file, not the scene.
    enum class TextKey { None, Schema, Name, Description };

    std::string* textSlot(TextKey key) {
        return key == TextKey::Schema ? &info_.schema : key == TextKey::Name ? &info_.name : &info_.description;
    }
    static std::string textName(TextKey key) {
        return key == TextKey::Schema ? "$schema" : key == TextKey::Name ? "name" : "description";
    }

    // Where the token of the current event starts: past the whitespace,
    // commas and colons that follow the previous token.  Remembers where the
    // current token ends for the next event.
    size_t beginValue() {
        const size_t start = tokenStart(scanFrom_);
        scanFrom_ = static_cast<size_t>(reach_ - text_.data());
        return start;
    }

    size_t tokenStart(size_t from) const {
        while (from < text_.size()) {
            const char c = text_[from];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != ',' && c != ':') break;
            ++from;
        }
        return from;
    }

    std::string numberText(size_t start) const {
        size_t end = start;
        while (end < text_.size() && isNumberChar(text_[end])) ++end;
        return text_.substr(start, end - start);
    }

    bool number() {
        const size_t at = beginValue();
        // The lexer read one character past the number, unless the text ended.
        if (scanFrom_ > at && !isNumberChar(text_[scanFrom_ - 1])) --scanFrom_;
        if (where_ == Where::IorNumbers) {
            const size_t want = lawNumbersOwner_ == Where::Ior ? 2 : 3;
            if (numbers_ == want) {
                return fail(at, iorLabel() + ": " + (want == 2 ? "\"cauchy\"" : sellmeierKey_ == 1 ? "\"b\"" : "\"c\"") +
                                    " must have " + std::to_string(want) + " numbers, not more");
            }
            const double written = std::strtod(text_.c_str() + at, nullptr);
            if (!(std::fabs(written) <= SCENE_FILE_MAX_MAGNITUDE)) {
                return fail(at, iorLabel() + ": " + inQuotes(numberText(at)) + " is beyond ±1000000");
            }
            double* slot = lawNumbersOwner_ == Where::Ior ? law_.b : sellmeierKey_ == 1 ? law_.b : law_.c;
            slot[numbers_++] = static_cast<float>(written);
            return true;
        }
        if (where_ == Where::Ior || where_ == Where::IorSellmeier) return fail(at, iorLabel() + " must be " + iorForm());
        if (where_ == Where::Spectrum || where_ == Where::SpectrumLine) {
            const double written = std::strtod(text_.c_str() + at, nullptr);
            const bool wavelength = (where_ == Where::Spectrum && spectrum_.kind == 2.0f) ||
                                    (where_ == Where::SpectrumLine && numbers_ == 0);
            if (where_ == Where::Spectrum && (spectrum_.kind == 3.0f || spectrum_.count != 0.0f || spectrum_.kelvin != 0.0f)) {
                return fail(at, spectrumLabel() + " must be " + spectrumForm());
            }
            if (where_ == Where::SpectrumLine && numbers_ == 2) return fail(at, spectrumLabel() + ": each line is [nm, weight]");
            if (!(std::fabs(written) <= SCENE_FILE_MAX_MAGNITUDE)) {
                return fail(at, spectrumLabel() + ": " + inQuotes(numberText(at)) + " is beyond ±1000000");
            }
            if (wavelength && !(written >= LAMBDA_MIN && written <= LAMBDA_MAX)) {
                return fail(at, spectrumLabel() + ": " + inQuotes(numberText(at)) + " nm is outside 360-830 nm");
            }
            if (where_ == Where::Spectrum && spectrum_.kind == 1.0f) {
                if (!(written > 0.0)) return fail(at, spectrumLabel() + ": a temperature of " + inQuotes(numberText(at)) + " K is not above 0");
                spectrum_.kelvin = static_cast<float>(written);
                if (!(written >= BLACKBODY_MIN_KELVIN)) {
                    return fail(at, spectrumLabel() + ": a temperature of " + inQuotes(numberText(at)) + " K is below 30 K (no light inside 360-830 nm)");
                }
                return true;
            }
            if (where_ == Where::Spectrum) {   // one line
                spectrum_.lines[0][0] = static_cast<float>(written);
                spectrum_.lines[0][1] = 1.0f;
                spectrum_.count = 1.0f;
                return true;
            }
            if (numbers_ == 1 && !(written >= 0.0)) return fail(at, spectrumLabel() + ": a line's weight " + inQuotes(numberText(at)) + " is negative");
            spectrum_.lines[static_cast<int>(spectrum_.count)][numbers_++] = static_cast<float>(written);
            return true;
        }
        const bool single =
            (where_ == Where::Segment || where_ == Where::Light || where_ == Where::Shape) && isNumberField();
        if (where_ != Where::Numbers && !single) return wrongType(at, "a number");
        const size_t length = single ? 1 : fieldLength();
        if (numbers_ == length && !single) {
            return fail(at, fieldLabel() + " must have " + std::to_string(length) + " numbers, not more");
        }
        // The lexer has checked the token's syntax; strtof reads exactly it
        // and rounds once, from the decimal to the nearest float.  The limits
        // apply to the number as written (as a JSON Schema validator reads
        // it), so 1000000.01 is beyond them although its float is 1000000 and
        // -1e-50 is negative although its float is -0.
        const double written = std::strtod(text_.c_str() + at, nullptr);
        const float v = std::strtof(text_.c_str() + at, nullptr);
        if (!(std::fabs(written) <= SCENE_FILE_MAX_MAGNITUDE)) {
            return fail(at, fieldLabel() + ": " + inQuotes(numberText(at)) + " is beyond ±1000000");
        }
        if (key_ == Field::Color && written < 0.0) {
            return fail(at, fieldLabel() + ": " + inQuotes(numberText(at)) + " is negative");
        }
        if (key_ == Field::LightValue) {
            // A key of a kind of light, within its declared range as written.
            const LightKey& key = lightKey();
            const bool inside = (key.aboveLeast ? written > key.least : written >= key.least) && written <= key.most;
            if (!inside) return fail(at, fieldLabel() + ": " + inQuotes(numberText(at)) + " " + key.outside);
            if (single) {
                currentLight_.*key.first = v;
                key_ = Field::None;
            } else if (key.type == LightKey::Power) {
                float* channels[3] = {&currentLight_.power.r, &currentLight_.power.g, &currentLight_.power.b};
                *channels[numbers_++] = v;
            } else {
                currentLight_.*(numbers_++ == 0 ? key.first : key.second) = v;
            }
            return true;
        }
        if (key_ == Field::Surface) {
            // A key of a surface kind, within its declared range as written.
            const MaterialKey& key = surfaceKey();
            const bool outside = !(written >= key.least && written <= key.most);
            if (outside) return fail(at, fieldLabel() + ": " + inQuotes(numberText(at)) + " " + outOfRange(key));
            SurfaceValue& value = surfaceValues_[surfaceKey_];
            value.numbers[single ? 0 : numbers_++] = v;
            if (single) key_ = Field::None;
            return true;
        }
        float* slots[3] = {nullptr, nullptr, nullptr};
        if (single) {
            // A shape's number.
            float* slot = key_ == Field::Radius      ? &shape_.radius
                          : key_ == Field::Start     ? &shape_.start
                          : key_ == Field::End       ? &shape_.end
                          : key_ == Field::Angle     ? &shape_.angle
                          : key_ == Field::Diameter  ? &shape_.diameter
                          : key_ == Field::Thickness ? &shape_.thickness
                          : key_ == Field::R1        ? &shape_.r1
                                                     : &shape_.r2;
            *slot = v;
            key_ = Field::None;
            return true;
        }
        if (numbersOwner_ == Where::Points) slots[0] = &point_[0], slots[1] = &point_[1];
        if (key_ == Field::Center) slots[0] = &shape_.centerX, slots[1] = &shape_.centerY;
        if (key_ == Field::From) slots[0] = &current_.x0, slots[1] = &current_.y0;
        if (key_ == Field::To) slots[0] = &current_.x1, slots[1] = &current_.y1;
        if (key_ == Field::Color) slots[0] = &current_.color.r, slots[1] = &current_.color.g, slots[2] = &current_.color.b;
        *slots[numbers_++] = v;
        return true;
    }

    // A value that is a scalar (not an object or array) seen somewhere.
    bool value(const char* type) { return wrongType(beginValue(), type); }

    // The message for a value of the wrong type at `at`, by what was expected there.
    bool wrongType(size_t at, const std::string& type) {
        const std::string found = type == "true or false" ? "a boolean" : type;
        switch (where_) {
        case Where::Top:
            return fail(at, "a scene must be an object {\"segments\": [...]}, not " + found);
        case Where::Root:
            if (textKey_ != TextKey::None) return fail(at, "\"" + textName(textKey_) + "\" must be a string, not " + found);
            if (rootKey_ == RootKey::Lights) return fail(at, "\"lights\" must be an array of lights, not " + found);
            if (rootKey_ == RootKey::Shapes) return fail(at, "\"shapes\" must be an array of shapes, not " + found);
            return fail(at, "\"segments\" must be an array of segments, not " + found);
        case Where::Segments:
            return fail(at, "segment " + std::to_string(segments_.size() + 1) + " must be an object, not " + found);
        case Where::Lights:
            return fail(at, "light " + std::to_string(lights_.size() + 1) + " must be an object, not " + found);
        case Where::Shapes:
            return fail(at, "shape " + std::to_string(shapes_.size() + 1) + " must be an object, not " + found);
        case Where::Points:
            return fail(at, fieldLabel() + " must hold points [x, y], not " + found);
        case Where::Segment:
        case Where::Light:
        case Where::Shape:
            if (key_ == Field::Type && where_ == Where::Shape) return fail(at, fieldLabel() + " must be " + shapeTypeNames("or") + ", not " + found);
            if (key_ == Field::Points) return fail(at, fieldLabel() + " must be an array of points [x, y], not " + found);
            if (key_ == Field::Emissive) return fail(at, fieldLabel() + " must be true or false, not " + found);
            if (key_ == Field::Spectrum) return fail(at, spectrumLabel() + " must be " + spectrumForm() + ", not " + found);
            if (key_ == Field::Material) return fail(at, fieldLabel() + " must be " + kindNames("or") + ", not " + found);
            if (key_ == Field::Type) return fail(at, fieldLabel() + " must be " + lightTypeNames("or") + ", not " + found);
            if (isNumberField()) return fail(at, fieldLabel() + " must be a number, not " + found);
            return fail(at, fieldLabel() + " must be an array of " + std::to_string(fieldLength()) +
                                " numbers, not " + found);
        case Where::Numbers:
            return fail(at, fieldLabel() + " must hold numbers, not " + found);
        case Where::Spectrum:
        case Where::SpectrumLines:
        case Where::SpectrumLine:
            return fail(at, spectrumLabel() + " must be " + spectrumForm() + ", not holding " + found);
        case Where::Ior:
        case Where::IorSellmeier:
        case Where::IorNumbers:
            return fail(at, iorLabel() + " must be " + iorForm() + ", not holding " + found);
        case Where::Done:
            break;
        }
        return fail(at, "unexpected " + found);
    }

    std::string segmentLabel() const { return "segment " + std::to_string(segments_.size() + 1); }
    std::string lightLabel() const { return "light " + std::to_string(lights_.size() + 1); }
    std::string shapeLabel() const { return "shape " + std::to_string(shapes_.size() + 1); }
    std::string ownerLabel() const {
        const Where owner = where_ == Where::Numbers ? numbersOwner_ : where_;
        if (owner == Where::Light) return lightLabel();
        if (owner == Where::Shape || owner == Where::Points) return shapeLabel();
        return segmentLabel();
    }
    std::string fieldLabel() const {
        return ownerLabel() + ": \"" +
               (key_ == Field::Surface ? surfaceKey().name : key_ == Field::LightValue ? lightKey().name : fieldName(key_)) +
               "\"";
    }
    const MaterialKey& surfaceKey() const { return *surfaceKeys().keys[surfaceKey_]; }
    const LightKey& lightKey() const { return *lightKeys().keys[lightKey_]; }

    std::string spectrumLabel() const { return spectrumOwnerLabel() + ": \"spectrum\""; }
    static std::string spectrumForm() {
        return "{\"blackbody\": K}, {\"line\": nm} or {\"lines\": [[nm, weight], ...]}";
    }
    // A spectrum's brightness is its grey colour (or power) k: every channel the same.
    // `brightnessAt`: where the key `brightnessName` giving it stands.
    bool spectrumFits(const Color& brightness, bool emitter, size_t brightnessAt, const char* brightnessName) {
        if (!spectrumGiven_) return true;
        spectrumGiven_ = false;
        if (!emitter) {
            return fail(keyAt(Field::Spectrum), spectrumOwnerLabel() + ": a \"spectrum\" is for " +
                                                    (spectrumOwner_ == Where::Shape ? "an emissive shape" : "an emissive segment or a light"));
        }
        if (!(brightness.r == brightness.g && brightness.g == brightness.b)) {
            return fail(brightnessAt, spectrumOwnerLabel() + ": \"" + brightnessName +
                                          "\" must be grey [k, k, k] beside a \"spectrum\" (k sets its luminance)");
        }
        return true;
    }
    std::string spectrumOwnerLabel() const {
        return spectrumOwner_ == Where::Light ? lightLabel() : spectrumOwner_ == Where::Shape ? shapeLabel() : segmentLabel();
    }

    // A glass's "ior" may be a number, a catalogue name or a law of dispersion.
    bool isIorKey() const { return key_ == Field::Surface && std::strcmp(surfaceKey().name, "ior") == 0; }
    std::string iorLabel() const { return (iorOwner_ == Where::Shape ? shapeLabel() : segmentLabel()) + ": \"ior\""; }
    static std::string iorForm() {
        return "a number, a catalogue glass, {\"cauchy\": [A, B]} or {\"sellmeier\": {\"b\": [B1, B2, B3], \"c\": [C1, C2, C3]}}";
    }
    // The segment's or shape's "ior" is `law` (catalogue entry `entry`, 0 for none):
    // its number is n at 587.56 nm, the d line.
    bool takeDispersion(const Dispersion& law, int entry) {
        SurfaceValue& value = surfaceValues_[surfaceKey_];
        value.numbers[0] = static_cast<float>(law.index(587.56));
        storeDispersion(law, entry, dispersion_);
        key_ = Field::None;
        return true;
    }

    // The keys whose value is an array of numbers, and how many; the keys whose value is one number.
    bool isArrayField() const {
        if (key_ == Field::Surface) return surfaceKey().type == MaterialKey::Triple;
        if (key_ == Field::LightValue) return lightKey().type != LightKey::Number;
        return key_ == Field::From || key_ == Field::To || key_ == Field::Color || key_ == Field::Center;
    }
    size_t fieldLength() const {
        if (numbersOwner_ == Where::Points && where_ == Where::Numbers) return 2;
        if (key_ == Field::Surface) return 3;
        if (key_ == Field::LightValue) return lightKey().type == LightKey::Power ? 3 : 2;
        return key_ == Field::Color ? 3 : 2;
    }
    bool isNumberField() const {
        if (key_ == Field::Surface) return surfaceKey().type == MaterialKey::Number;
        if (key_ == Field::LightValue) return lightKey().type == LightKey::Number;
        return key_ == Field::Angle || key_ == Field::Radius || key_ == Field::Start ||
               key_ == Field::End || key_ == Field::Diameter || key_ == Field::Thickness || key_ == Field::R1 ||
               key_ == Field::R2;
    }

    // What a value outside a key's declared range is.
    static std::string outOfRange(const MaterialKey& key) {
        if (key.most >= SCENE_FILE_MAX_MAGNITUDE) {
            return key.least == 0.0 ? "is negative" : "is less than " + shortNumber(key.least);
        }
        return "is not between " + shortNumber(key.least) + " and " + shortNumber(key.most);
    }
    static std::string shortNumber(double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        return text;
    }
    size_t keyAt(Field field) const { return keyAt_[static_cast<int>(field) - 1]; }
    bool wasSeen(Field field) const { return seen_[static_cast<int>(field) - 1]; }

    // The keys a segment's material allows, as its kind declares them, and
    // whether it may give off light; then the material, every key the file
    // leaves out at its default.
    bool checkMaterial() {
        for (int i = 0; i < surfaceKeys().count; ++i) {
            const SurfaceValue& value = surfaceValues_[i];
            if (!value.seen) continue;
            const MaterialKey* key = keyOfKind(kind_, surfaceKeys().keys[i]->name);
            if (!key) return fail(value.at, ownerLabel() + ": " + quoted(surfaceKeys().keys[i]->name) + " is for " +
                                                kindsTaking(surfaceKeys().keys[i]->name) + " only");
        }
        if (current_.emissive && !surfaceKind(kind_).emits) {
            std::vector<std::string> emitting;
            for (int k = 0; k < SurfaceKinds::count; ++k) {
                if (surfaceKind(k).emits) emitting.push_back(surfaceKind(k).name);
            }
            return fail(keyAt(Field::Emissive), ownerLabel() + ": only a " + listed(emitting, "or") +
                                                    (where_ == Where::Shape ? " shape" : " segment") + " can be emissive");
        }
        const EmitterSpectrum emission = spectrumGiven_ ? spectrum_ : EmitterSpectrum{};
        if (!spectrumFits(current_.color, current_.emissive, keyAt(Field::Color), fieldName(Field::Color))) return false;
        current_.material = defaultMaterial(kind_);
        // A glass's law or an emitter's spectrum: they share their storage, and a segment has one at most.
        if (emission.given()) {
            current_.material.emission = emission;
        } else {
            std::copy(std::begin(dispersion_), std::end(dispersion_), current_.material.dispersion);
        }
        std::fill(std::begin(dispersion_), std::end(dispersion_), 0.0f);
        for (int i = 0; i < surfaceKeys().count; ++i) {
            const SurfaceValue& value = surfaceValues_[i];
            if (!value.seen) continue;
            const MaterialKey& key = *keyOfKind(kind_, surfaceKeys().keys[i]->name);
            if (key.type == MaterialKey::Number) {
                current_.material.numbers[key.slot] = value.numbers[0];
            } else {
                current_.material.colors[key.slot] = Color{value.numbers[0], value.numbers[1], value.numbers[2]};
            }
        }
        return true;
    }

    // "mirrors and glass": the kinds that declare the key `name`.
    static std::string kindsTaking(const char* name) {
        std::vector<std::string> kinds;
        for (int k = 0; k < SurfaceKinds::count; ++k) {
            if (keyOfKind(k, name)) kinds.push_back(surfaceKind(k).plural);
        }
        return listed(kinds, "and");
    }

    // Glass is the boundary of closed loops of consecutive segments, each
    // segment's "to" the next one's "from" and the last one's the first one's,
    // listed counter-clockwise (the inside to the left of each segment).  A
    // loop is followed as its segments arrive: `loopFirst_` is the index of
    // the open loop's first segment (none: SIZE_MAX), `openEndAt_` where the
    // last one's "to" stands, and `loopArea_` twice the signed area so far
    // (the shoelace sum of x0·y1 − x1·y0 over the edges, positive
    // counter-clockwise).
    bool continueGlassLoop() {
        const bool glass = surfaceKind(kind_).closesLoops;
        if (loopFirst_ != NO_LOOP) {
            const Segment& last = segments_.back();
            if (!glass || current_.material.kind != last.material.kind || current_.x0 != last.x1 ||
                current_.y0 != last.y1) {
                return openEnd();
            }
        }
        if (!glass) return true;
        if (loopFirst_ == NO_LOOP) {
            loopFirst_ = segments_.size();
            loopFirstAt_ = segmentStart_;
            loopArea_ = 0.0;
        }
        loopArea_ += static_cast<double>(current_.x0) * current_.y1 - static_cast<double>(current_.x1) * current_.y0;
        const Segment& first = loopFirst_ < segments_.size() ? segments_[loopFirst_] : current_;
        if (current_.x1 == first.x0 && current_.y1 == first.y0) {
            loopCloses_ = true;   // closeGlassLoop checks it once the segment has joined it
            return true;
        }
        openEndAt_ = keyAt(Field::To);
        openEndSegment_ = segments_.size() + 1;
        return true;
    }

    // The loop the segment just added closes: refused when two of its sides
    // that do not follow one another meet (a loop that crosses or touches
    // itself has no one inside, nor a way it turns, so that is asked first),
    // then unless it runs counter-clockwise.
    bool closeGlassLoop() {
        loopCloses_ = false;
        const std::string segments =
            "segments " + std::to_string(loopFirst_ + 1) + " to " + std::to_string(segments_.size());
        if (loopCrossesItself(segments_, loopFirst_, segments_.size() - loopFirst_)) {
            return fail(loopFirstAt_, segments + ": a glass loop must not cross or touch itself");
        }
        if (!(loopArea_ > 0.0)) {
            return fail(loopFirstAt_, segments + ": a glass loop must run counter-clockwise (its inside to the left)");
        }
        loops_.push_back(GlassLoop{loopFirst_, segments_.size(), loopFirstAt_});
        loopFirst_ = NO_LOOP;
        return true;
    }

    // A glass loop is the boundary of one medium: every segment of it has the
    // first one's value of each key its kind declares ("ior", "roughness",
    // "absorption"; its kind is the loop's by the loop's definition).  Called
    // once the segment belongs to the open loop, before it is added.
    bool sameMediumAsLoop() {
        if (!surfaceKind(kind_).closesLoops) return true;
        const size_t first = loopFirst_;
        if (first == NO_LOOP || first >= segments_.size()) return true;   // the loop's first segment
        const Material& medium = segments_[first].material;
        const std::string loop = " (segment " + std::to_string(first + 1) + " begins the loop): a glass loop is one medium";
        const SurfaceKindInfo kind = surfaceKind(kind_);
        for (int i = 0; i < kind.keyCount; ++i) {
            const MaterialKey& key = kind.keys[i];
            const Color& c = current_.material.colors[key.slot];
            const Color& m = medium.colors[key.slot];
            const bool same = key.type == MaterialKey::Number
                                  ? current_.material.numbers[key.slot] == medium.numbers[key.slot]
                                  : c.r == m.r && c.g == m.g && c.b == m.b;
            if (same) continue;
            const SurfaceValue& value = surfaceValues_[surfaceKeys().find(key.name)];
            return fail(value.seen ? value.at : segmentStart_,
                        segmentLabel() + ": " + quoted(key.name) + " differs from the loop's" + loop);
        }
        return true;
    }

    // No two glass loops cross, touch or lie one inside the other.  The
    // first offence in file order (by the later loop, then the earlier one)
    // is reported where the later loop begins.
    bool glassLoopsApart() {
        if (loops_.size() < 2) return true;
        std::vector<Box> boxes;
        for (const GlassLoop& loop : loops_) {
            Box box = loop.first < loop.end ? boxOf(segments_[loop.first]) : boxOf(arcs_[loop.arcFirst]);
            auto grow = [&box](const Box& b) {
                box = Box{std::min(box.x0, b.x0), std::min(box.y0, b.y0), std::max(box.x1, b.x1), std::max(box.y1, b.y1)};
            };
            for (size_t i = loop.first; i < loop.end; ++i) grow(boxOf(segments_[i]));
            for (size_t i = loop.arcFirst; i < loop.arcEnd; ++i) grow(boxOf(arcs_[i]));
            boxes.push_back(box);
        }
        std::vector<size_t> order(loops_.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t l, size_t r) { return boxes[l].x0 < boxes[r].x0; });
        size_t worstLater = NO_LOOP, worstEarlier = NO_LOOP;
        const char* worstHow = "";
        std::vector<size_t> open;
        for (const size_t j : order) {
            open.erase(std::remove_if(open.begin(), open.end(), [&](size_t o) { return boxes[o].x1 < boxes[j].x0; }),
                       open.end());
            for (const size_t o : open) {
                if (!boxes[o].overlaps(boxes[j])) continue;
                const size_t earlier = std::min(o, j), later = std::max(o, j);
                if (later > worstLater || (later == worstLater && earlier > worstEarlier)) continue;
                const GlassLoop& e = loops_[earlier];
                const GlassLoop& l = loops_[later];
                const Box overlap{std::max(boxes[o].x0, boxes[j].x0), std::max(boxes[o].y0, boxes[j].y0),
                                  std::min(boxes[o].x1, boxes[j].x1), std::min(boxes[o].y1, boxes[j].y1)};
                const char* how = nullptr;
                if (loopsMeet(segments_, e.first, e.end, l.first, l.end, overlap) || arcsMeet(e, l)) {
                    how = "crosses or touches";
                } else if (insideLoop(e, pointOf(l))) {
                    how = "lies inside";
                } else if (insideLoop(l, pointOf(e))) {
                    how = "holds";
                }
                if (how) {
                    worstLater = later;
                    worstEarlier = earlier;
                    worstHow = how;
                }
            }
            open.push_back(j);
        }
        if (worstLater == NO_LOOP) return true;
        const GlassLoop& e = loops_[worstEarlier];
        const GlassLoop& l = loops_[worstLater];
        return fail(l.at, loopLabel(l) + ": this glass loop " + worstHow + " the glass loop of " + loopLabel(e) +
                              " (glass loops must lie apart: the medium outside each is air)");
    }

    // Whether an arc of either loop meets a segment or an arc of the other.
    template <class Loop>
    bool arcsMeet(const Loop& p, const Loop& q) const {
        for (int turn = 0; turn < 2; ++turn) {
            const Loop& a = turn == 0 ? p : q;
            const Loop& b = turn == 0 ? q : p;
            for (size_t i = a.arcFirst; i < a.arcEnd; ++i) {
                for (size_t j = b.first; j < b.end; ++j) {
                    if (meet(segments_[j], arcs_[i])) return true;
                }
                for (size_t j = b.arcFirst; j < b.arcEnd && turn == 0; ++j) {
                    if (meet(arcs_[i], arcs_[j])) return true;
                }
            }
        }
        return false;
    }

    // A point on the loop: its first segment's start, or its first arc's.
    template <class Loop>
    std::pair<float, float> pointOf(const Loop& loop) const {
        if (loop.first < loop.end) return {segments_[loop.first].x0, segments_[loop.first].y0};
        const Arc& a = arcs_[loop.arcFirst];
        return {static_cast<float>(a.centerX + a.radius * std::cos(static_cast<double>(a.startAngle))),
                static_cast<float>(a.centerY + a.radius * std::sin(static_cast<double>(a.startAngle)))};
    }

    // Whether the point, on neither loop (they do not meet), lies inside `loop`.
    template <class Loop>
    bool insideLoop(const Loop& loop, std::pair<float, float> point) const {
        bool in = inside(segments_, loop.first, loop.end, point.first, point.second);
        for (size_t i = loop.arcFirst; i < loop.arcEnd; ++i) {
            if (upwardCrossings(arcs_[i], point.first, point.second) % 2 == 1) in = !in;
        }
        return in;
    }

    // ---- shapes ----

    // The end of a shape: its type's keys and no others, its surface as a
    // segment's, its geometry, then its primitives.
    bool endShape(size_t end) {
        if (!wasSeen(Field::Type)) return fail(end, shapeLabel() + ": \"type\" is missing");
        const ShapeTypeInfo& type = shapeTypeInfo(shape_.type);
        static const Field geometry[] = {Field::Center, Field::Radius, Field::Start, Field::End, Field::Points,
                                         Field::Angle, Field::Diameter, Field::Thickness, Field::R1, Field::R2};
        // A key of another type: the first in the file.
        Field stray = Field::None;
        for (const Field f : geometry) {
            const bool taken = std::find(type.keys.begin(), type.keys.end(), f) != type.keys.end();
            if (!taken && wasSeen(f) && (stray == Field::None || keyAt(f) < keyAt(stray))) stray = f;
        }
        if (stray != Field::None) {
            return fail(keyAt(stray), shapeLabel() + ": " + (shape_.type == ShapeType::Arc ? "an " : "a ") +
                                          type.name + " takes no " + quoted(fieldName(stray)) + " (" +
                                          typeTakes(type) + ")");
        }
        for (const Field f : type.keys) {
            if (!wasSeen(f)) return fail(end, shapeLabel() + ": \"" + fieldName(f) + "\" is missing (" + typeTakes(type) + ")");
        }
        if (!wasSeen(Field::Color)) return fail(end, shapeLabel() + ": \"color\" is missing");
        if (!checkMaterial()) return false;
        const bool glass = surfaceKind(kind_).closesLoops;
        if (glass && shape_.type == ShapeType::Arc) {
            return fail(segmentStart_, shapeLabel() + ": an arc is an open curve and cannot be " +
                                           surfaceKind(kind_).name + " (a closed shape can: a circle, polygon or lens)");
        }
        shape_.color = current_.color;
        shape_.emissive = current_.emissive;
        shape_.material = current_.material;
        shape_.firstSegment = shapeEdges_.size();   // made absolute by appendShapeEdges
        shape_.firstArc = arcs_.size();
        const size_t edgesBefore = shapeEdges_.size(), arcsBefore = arcs_.size();
        if (!makeShape(glass)) return false;
        if (glass && shape_.type != ShapeType::Polygon) {
            shapeLoops_.push_back(GlassLoop{edgesBefore, shapeEdges_.size(), segmentStart_, shapes_.size() + 1,
                                            arcsBefore, arcs_.size()});
        }
        shape_.segmentCount = shapeEdges_.size() - shape_.firstSegment;
        shape_.arcCount = arcs_.size() - shape_.firstArc;
        if (segments_.size() + shapeEdges_.size() + arcs_.size() > SCENE_FILE_MAX_SEGMENTS) {
            return fail(segmentStart_, shapeLabel() + ": more than " + std::to_string(SCENE_FILE_MAX_SEGMENTS) +
                                           " segments, edges and arcs in the scene");
        }
        shapes_.push_back(std::move(shape_));
        shape_ = SceneShape{};
        return true;
    }

    Segment edge(double x0, double y0, double x1, double y1) const {
        Segment s = current_;
        s.x0 = static_cast<float>(x0);
        s.y0 = static_cast<float>(y0);
        s.x1 = static_cast<float>(x1);
        s.y1 = static_cast<float>(y1);
        return s;
    }
    void addArc(double cx, double cy, double radius, double start, double sweep) {
        Arc a;
        a.centerX = static_cast<float>(cx);
        a.centerY = static_cast<float>(cy);
        a.radius = static_cast<float>(radius);
        a.startAngle = static_cast<float>(start);
        a.sweepAngle = static_cast<float>(sweep);
        a.color = current_.color;
        a.emissive = current_.emissive;
        a.material = current_.material;
        arcs_.push_back(a);
    }

    // The shape's primitives, made by the geometry the viewer checks its edits with, go to the shape lists.
    struct Primitives final : ShapeSink {
        SceneReader& reader;
        explicit Primitives(SceneReader& r) : reader(r) {}
        void edge(double x0, double y0, double x1, double y1) override {
            reader.shapeEdges_.push_back(reader.edge(x0, y0, x1, y1));
        }
        void arc(double cx, double cy, double radius, double start, double sweep) override {
            reader.addArc(cx, cy, radius, start, sweep);
        }
    };

    // Its geometry checked, refused at the key at fault, and its edges and arcs made; a glass polygon is a loop
    // of its edges.
    bool makeShape(bool glass) {
        const size_t first = shapeEdges_.size();
        Primitives primitives(*this);
        const ShapeCheck check = shapeGeometry(shape_, &primitives);
        if (!check.ok()) {
            Field at = Field::None;
            for (int f = 1; f <= FIELD_COUNT; ++f) {
                if (std::strcmp(fieldName(static_cast<Field>(f)), shapeFaultKey(check.fault)) == 0) at = static_cast<Field>(f);
            }
            return fail(keyAt(at), shapeLabel() + ": " + shapeFaultWords(shape_, check));
        }
        if (glass && shape_.type == ShapeType::Polygon) {
            if (loopCrossesItself(shapeEdges_, first, shapeEdges_.size() - first)) {
                return fail(keyAt(Field::Points), shapeLabel() + ": a glass polygon must not cross or touch itself");
            }
            shapeLoops_.push_back(GlassLoop{first, shapeEdges_.size(), segmentStart_, shapes_.size() + 1, 0, 0});
        }
        return true;
    }

    // The shapes' edges follow the file's segments; their glass loops join the others.
    bool appendShapeEdges() {
        if (segments_.size() + shapeEdges_.size() > SCENE_FILE_MAX_SEGMENTS) {
            return fail(0, "more than " + std::to_string(SCENE_FILE_MAX_SEGMENTS) + " segments and shape edges");
        }
        const size_t offset = segments_.size();
        segments_.insert(segments_.end(), shapeEdges_.begin(), shapeEdges_.end());
        for (SceneShape& shape : shapes_) shape.firstSegment += offset;
        for (GlassLoop loop : shapeLoops_) {
            loop.first += offset;
            loop.end += offset;
            loops_.push_back(loop);
        }
        return true;
    }

    // "segments 3 to 6" or "shape 2": what a glass loop is in the file.
    template <class Loop>
    static std::string loopLabel(const Loop& loop) {
        if (loop.shape > 0) return "shape " + std::to_string(loop.shape);
        return "segments " + std::to_string(loop.first + 1) + " to " + std::to_string(loop.end);
    }


    // At the end of the segments no loop may be left open.
    bool glassLoopClosed() { return loopFirst_ == NO_LOOP || openEnd(); }

    bool openEnd() {
        return fail(openEndAt_, "segment " + std::to_string(openEndSegment_) +
                                    ": this glass segment's \"to\" is an open end: the next segment must be glass "
                                    "and start there, or the loop close at its first \"from\"");
    }

    // Records the first problem, with its line and column (both from 1; the
    // column counts characters, not bytes).  A UTF-8 byte-order mark at the
    // start is no character; CR, LF and CR LF each end a line.
    bool fail(size_t at, const std::string& what) {
        if (!error_.empty()) return false;
        if (at > text_.size()) at = text_.size();
        size_t line = 1, column = 1;
        const size_t start = text_.compare(0, 3, "\xEF\xBB\xBF") == 0 ? std::min<size_t>(3, at) : 0;
        for (size_t i = start; i < at; ++i) {
            const unsigned char c = static_cast<unsigned char>(text_[i]);
            if (c == '\r' || (c == '\n' && (i == 0 || text_[i - 1] != '\r'))) {
                ++line;
                column = 1;
            } else if (c == '\n') {
                // the LF of a CR LF: the CR ended the line
            } else if ((c & 0xC0) != 0x80) {
                ++column;
            }
        }
        error_ = name_ + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what;
        return false;
    }

    const std::string& name_;
    const std::string& text_;
    const char* reach_;
    const bool lightsWanted_;
    const bool shapesWanted_;
    size_t scanFrom_ = 0;
    std::string error_;

    Where where_ = Where::Top;
    bool rootSeen_[3] = {false, false, false};   // segments, lights, shapes
    RootKey rootKey_ = RootKey::None;     // a root key was read, its value comes next
    TextKey textKey_ = TextKey::None;     // a text key was read, its string comes next
    bool textSeen_[3] = {false, false, false};   // $schema, name, description
    SceneFileInfo info_;
    std::vector<Segment> segments_;
    Segment current_;
    size_t segmentStart_ = 0;
    std::vector<PointLight> lights_;
    PointLight currentLight_;
    size_t lightStart_ = 0;
    std::vector<SceneShape> shapes_;
    SceneShape shape_;          // the shape being read; its surface is in current_
    float point_[2] = {};       // the point of its "points" being read
    std::vector<Arc> arcs_;
    std::vector<Segment> shapeEdges_;   // the shapes' straight edges, joining segments_ at the end
    int kind_ = 0;   // the current segment's surface kind
    // The current segment's values of the surface kinds' keys (by SurfaceKeys), read before its kind may be known.
    struct SurfaceValue {
        bool seen = false;
        size_t at = 0;
        float numbers[3] = {};
    };
    SurfaceValue surfaceValues_[MOST_SURFACE_KEYS];
    // The spectrum of the segment or light being read, and whether it has one.
    EmitterSpectrum spectrum_ = {};
    bool spectrumGiven_ = false;
    Where spectrumOwner_ = Where::Segment;
    Where iorOwner_ = Where::Segment;   // the segment or shape whose "ior" is being read
    // The segment's law of dispersion while it is read, as Material::dispersion holds it.
    float dispersion_[MATERIAL_DISPERSION] = {};
    Dispersion law_;
    int lawKey_ = 0;            // in "ior": the law being read
    int sellmeierKey_ = 0;      // in "sellmeier": 1 "b", 2 "c"
    bool sellmeierSeen_[2] = {};
    Where lawNumbersOwner_ = Where::Ior;
    size_t lawAt_ = 0;
    int surfaceKey_ = 0;   // the surface key being read, while key_ is Field::Surface
    int lightKey_ = 0;     // the light key being read (by LightKeys), while key_ is Field::LightValue
    bool lightSeen_[MOST_LIGHT_KEYS] = {};      // the current light's keys, by LightKeys
    size_t lightKeyAt_[MOST_LIGHT_KEYS] = {};   // where each stands
    bool seen_[FIELD_COUNT] = {};      // by Field, from From on
    size_t keyAt_[FIELD_COUNT] = {};   // where each key seen stands
    Field key_ = Field::None;
    size_t numbers_ = 0;
    Where numbersOwner_ = Where::Segment;   // what the list of numbers being read belongs to

    // The closed glass loops: segments [first, end) (0-based), and where the
    // first one stands; a shape's loop also names its shape (from 1) and
    // holds its arcs [arcFirst, arcEnd) of arcs_.
    struct GlassLoop {
        size_t first;
        size_t end;
        size_t at;
        size_t shape = 0;
        size_t arcFirst = 0;
        size_t arcEnd = 0;
    };
    std::vector<GlassLoop> shapeLoops_;   // polygons' loops, by index into shapeEdges_
    std::vector<GlassLoop> loops_;

    static constexpr size_t NO_LOOP = SIZE_MAX;
    size_t loopFirst_ = NO_LOOP;
    size_t loopFirstAt_ = 0;
    size_t openEndAt_ = 0;
    size_t openEndSegment_ = 0;
    double loopArea_ = 0.0;
    bool loopCloses_ = false;

};

std::string describe(const std::string& path, const std::string& what) { return path + ": " + what; }


}  // namespace

bool parseSceneText(const std::string& name, const std::string& text, std::vector<Segment>& segments,
                    std::string& error, SceneFileInfo* about, std::vector<PointLight>* lights, SceneShapes* shapes) {
    // The numbers as written, whatever the caller's float mode (common/ieee_float_mode.h).
    [[maybe_unused]] const IeeeFloatMode ieee;
    SceneReader reader(name, text, lights != nullptr, shapes != nullptr);
    return reader.run(segments, about, lights, shapes, error);
}

bool loadSceneFile(const std::string& path, std::vector<Segment>& segments, std::string& error,
                   SceneFileInfo* about, std::vector<PointLight>* lights, SceneShapes* shapes) {
    segments.clear();
    if (lights) lights->clear();
    if (shapes) *shapes = SceneShapes{};
    // Looked at before opening: opening a device or a pipe can itself do
    // something (wait for a writer, rewind a tape).
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        error = describe(path, std::strerror(errno));
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        error = describe(path, "is a folder, not a scene file");
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = describe(path, "is not a regular file (a pipe, a device or a socket), not a scene file");
        return false;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = describe(path, std::strerror(errno));
        return false;
    }
    // The paths below close it themselves; an exhausted memory closes it here.
    struct CloseOnThrow {
        int fd;
        int before = std::uncaught_exceptions();
        ~CloseOnThrow() {
            if (std::uncaught_exceptions() > before) close(fd);
        }
    } closeOnThrow{fd};
    // The name may have been swapped between stat and open.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        error = describe(path, "is not a regular file, not a scene file");
        return false;
    }
    const std::string tooLarge = "is larger than " + std::to_string(SCENE_FILE_MAX_BYTES / (1024 * 1024)) +
                                 " MiB, the most a scene file may hold";
    if (static_cast<unsigned long long>(info.st_size) > SCENE_FILE_MAX_BYTES) {
        close(fd);
        error = describe(path, tooLarge);
        return false;
    }
    // Read to the end whatever the size said, but never more than the limit.
    std::string text;
    text.resize(static_cast<size_t>(info.st_size) + 1);
    size_t used = 0;
    for (;;) {
        if (used == text.size()) {
            if (text.size() > SCENE_FILE_MAX_BYTES) break;
            text.resize(std::min(text.size() * 2, SCENE_FILE_MAX_BYTES + 1));
        }
        const ssize_t got = read(fd, &text[used], text.size() - used);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int problem = errno;
            close(fd);
            error = describe(path, std::strerror(problem));
            return false;
        }
        if (got == 0) break;
        used += static_cast<size_t>(got);
    }
    close(fd);
    if (used > SCENE_FILE_MAX_BYTES) {
        error = describe(path, tooLarge);
        return false;
    }
    text.resize(used);
    return parseSceneText(path, text, segments, error, about, lights, shapes);
}

namespace {

// The SAX reader of readSceneDescription: follows how deep it is, takes the
// root's "description" and stops there.
class DescriptionReader {
public:
    bool null() { return value("null"); }
    bool boolean(bool) { return value("a boolean"); }
    bool number_integer(nlohmann::json::number_integer_t) { return value("a number"); }
    bool number_unsigned(nlohmann::json::number_unsigned_t) { return value("a number"); }
    bool number_float(nlohmann::json::number_float_t, const std::string&) { return value("a number"); }
    bool binary(nlohmann::json::binary_t&) { return value("binary data"); }
    bool string(std::string& text) {
        if (!wanted_) return value("a string");
        description = std::move(text);
        found = true;
        return false;   // nothing after it is needed
    }
    bool start_object(std::size_t) {
        if (!value("an object")) return false;
        ++depth_;
        return true;
    }
    bool start_array(std::size_t) {
        if (!value("an array")) return false;
        ++depth_;
        return true;
    }
    bool end_object() { return --depth_, true; }
    bool end_array() { return --depth_, true; }
    bool key(std::string& name) {
        if (depth_ == 1 && name == "description") {
            if (seen_) return refuse("duplicate key \"description\"");
            seen_ = wanted_ = true;
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& problem) {
        std::string reason = problem.what();
        const size_t at = reason.find("parse error");
        if (at != std::string::npos) reason = reason.substr(at);
        const size_t lastRead = reason.find("; last read: '");
        if (lastRead != std::string::npos) {
            const size_t expected = reason.rfind("; expected ");
            reason.erase(lastRead, expected != std::string::npos && expected > lastRead ? expected - lastRead
                                                                                         : std::string::npos);
        }
        return refuse("not JSON: " + reason);
    }

    std::string description;
    bool found = false;
    std::string problem;

private:
    // A value other than the description's string: only the root may be an object, and the description only text.
    bool value(const char* type) {
        if (depth_ == 0 && std::strcmp(type, "an object") != 0) {
            return refuse(std::string("a scene must be an object {\"segments\": [...]}, not ") + type);
        }
        if (wanted_) return refuse(std::string("\"description\" must be a string, not ") + type);
        return true;
    }
    bool refuse(const std::string& why) {
        problem = why;
        return false;
    }

    int depth_ = 0;
    bool seen_ = false;
    bool wanted_ = false;   // the root's "description" was the last key
};

}  // namespace

bool readSceneDescription(const std::string& path, std::string& description, std::string& error) {
    description.clear();
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        error = describe(path, std::strerror(errno));
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = describe(path, S_ISDIR(info.st_mode) ? "is a folder, not a scene file"
                                                     : "is not a regular file (a pipe, a device or a socket), not a scene file");
        return false;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = describe(path, std::strerror(errno));
        return false;
    }
    std::FILE* file = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? fdopen(fd, "rb") : nullptr;
    if (!file) {
        close(fd);
        error = describe(path, "is not a regular file, not a scene file");
        return false;
    }
    if (static_cast<unsigned long long>(info.st_size) > SCENE_FILE_MAX_BYTES) {
        std::fclose(file);
        error = describe(path, "is larger than " + std::to_string(SCENE_FILE_MAX_BYTES / (1024 * 1024)) +
                                   " MiB, the most a scene file may hold");
        return false;
    }
    DescriptionReader reader;
    try {
        nlohmann::json::sax_parse(file, &reader);
    } catch (const std::bad_alloc&) {
        std::fclose(file);
        error = describe(path, "not enough memory to read its description");
        return false;
    }
    const bool readFailed = std::ferror(file) != 0;
    const int readErrno = errno;
    std::fclose(file);
    if (readFailed) {
        error = describe(path, std::strerror(readErrno));
        return false;
    }
    if (!reader.found && !reader.problem.empty()) {
        error = describe(path, reader.problem);
        return false;
    }
    description = std::move(reader.description);
    return true;
}
