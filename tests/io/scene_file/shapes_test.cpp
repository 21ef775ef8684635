// Tests of the scene file's shapes: their refusals as one table, and the arcs and edges each shape becomes, closed and counter-clockwise.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "io/scene_file/scene_file.h"
#include "render/bsdfs/surface_kinds.h"

namespace {

constexpr double PI = 3.14159265358979323846;

std::string shapeText(const std::string& body) { return "{\"segments\": [], \"shapes\": [" + body + "]}"; }

// What one load gives. The two members belong together: a shape's record holds `firstSegment` and
// `segmentCount` into `segments`, and `firstArc` and `arcCount` into `shapes.arcs`, so a record
// means nothing without the lists it was loaded with.
struct Loaded {
    std::vector<Segment> segments;
    SceneShapes shapes;
};

// Loads a text that is meant to be good. A function that returns a value cannot use ASSERT_TRUE,
// so a refusal is only recorded, with its message, and the caller goes on with whatever was read.
// Callers therefore assert a list's size, or use `at()`, before they rely on an element.
Loaded loaded(const std::string& text) {
    Loaded out;
    std::string error;
    EXPECT_TRUE(parseSceneText("scene.json", text, out.segments, error, nullptr, nullptr, &out.shapes)) << error;
    return out;
}

struct BadShape {
    // The row's name, and also the ending of its test's name: letters, digits and underscores
    // only, and no two rows alike, or googletest stops at the registration.
    const char* what;
    std::string text;
    // Line and column both count from 1. In "radius_zero" the key "radius" is the 38th character
    // of the shape, after the 28 of the wrapper: 28 + 38 = 66. A number out of range is reported
    // at the value instead of the key, so "radius_beyond" has 76, ten columns further on. A
    // missing key is reported at the closing brace: in "type_missing" the shape is 51 characters
    // long, and 28 + 51 = 79.
    std::string expected;   // the whole message after "scene.json:"
};

// googletest prints a failing test's parameter through this. Without it the struct would be shown
// as raw bytes. It has to stay in the namespace of BadShape to be found by argument-dependent
// lookup.
std::ostream& operator<<(std::ostream& out, const BadShape& c) { return out << c.what; }

// Each refusal names the shape and stands where its cause is: the offending key, or the shape's end for what is
// missing.  The texts open with {"segments": [], "shapes": [ (28 characters), so the first shape is at column 29.
const BadShape BAD_SHAPES[] = {
    {"radius_zero", shapeText(R"({"type": "circle", "center": [0, 0], "radius": 0, "color": [1, 1, 1]})"),
     "1:66: shape 1: \"radius\" must be positive, not 0"},
    {"radius_negative", shapeText(R"({"type": "arc", "center": [0, 0], "radius": -1, "start": 0, "end": 90, "color": [1, 1, 1]})"),
     "1:63: shape 1: \"radius\" must be positive, not -1"},
    {"radius_minus_zero", shapeText(R"({"type": "circle", "center": [0, 0], "radius": -0, "color": [1, 1, 1]})"),
     "1:66: shape 1: \"radius\" must be positive, not -0"},
    {"radius_beyond", shapeText(R"({"type": "circle", "center": [0, 0], "radius": 1e7, "color": [1, 1, 1]})"),
     "1:76: shape 1: \"radius\": \"1e7\" is beyond ±1000000"},
    {"arc_start_is_end", shapeText(R"({"type": "arc", "center": [0, 0], "radius": 1, "start": 30, "end": 30, "color": [1, 1, 1]})"),
     "1:89: shape 1: \"start\" and \"end\" are the same angle (a full circle is a \"circle\")"},
    {"arc_a_full_turn_apart", shapeText(R"({"type": "arc", "center": [0, 0], "radius": 1, "start": -90, "end": 270, "color": [1, 1, 1]})"),
     "1:90: shape 1: \"start\" and \"end\" are the same angle (a full circle is a \"circle\")"},
    {"arc_of_glass", shapeText(R"({"type": "arc", "center": [0, 0], "radius": 1, "start": 0, "end": 90, "color": [1, 1, 1], "material": "glass"})"),
     "1:29: shape 1: an arc is an open curve and cannot be glass (a closed shape can: a circle, polygon or lens)"},
    {"polygon_two_points", shapeText(R"({"type": "polygon", "points": [[0, 0], [1, 0]], "color": [1, 1, 1]})"),
     "1:49: shape 1: a polygon needs at least 3 points, not 2"},
    {"polygon_no_points", shapeText(R"({"type": "polygon", "points": [], "color": [1, 1, 1]})"),
     "1:49: shape 1: a polygon needs at least 3 points, not 0"},
    {"polygon_on_a_line", shapeText(R"({"type": "polygon", "points": [[0, 0], [1, 1], [3, 3]], "color": [1, 1, 1]})"),
     "1:49: shape 1: the polygon has zero area (its points lie on one line)"},
    {"glass_polygon_bow_tie", shapeText(R"({"type": "polygon", "points": [[0, 0], [4, 0], [0, 2], [2, 2]], "color": [1, 1, 1], "material": "glass"})"),
     "1:49: shape 1: a glass polygon must not cross or touch itself"},
    {"polygon_point_repeated", shapeText(R"({"type": "polygon", "points": [[0, 0], [1, 0], [1, 0], [0, 1]], "color": [1, 1, 1]})"),
     "1:49: shape 1: points 2 and 3 are the same point"},
    {"polygon_last_is_first", shapeText(R"({"type": "polygon", "points": [[0, 0], [1, 0], [0, 1], [0, 0]], "color": [1, 1, 1]})"),
     "1:49: shape 1: points 4 and 1 are the same point"},
    {"polygon_point_of_three", shapeText(R"({"type": "polygon", "points": [[0, 0, 0]], "color": [1, 1, 1]})"),
     "1:67: shape 1: \"points\" must have 2 numbers, not more"},
    {"polygon_points_flat", shapeText(R"({"type": "polygon", "points": [0, 0, 1, 0], "color": [1, 1, 1]})"),
     "1:60: shape 1: \"points\" must hold points [x, y], not a number"},
    {"polygon_points_object", shapeText(R"({"type": "polygon", "points": {}, "color": [1, 1, 1]})"),
     "1:59: shape 1: \"points\" must be an array of points [x, y], not an object"},
    // r1 = r2 = 1, diameter 1.6: each face's sag at the rim is 1 − 0.6 = 0.4, so a lens thinner than 0.8 on the
    // axis has faces that cross inside its diameter.
    {"lens_faces_cross", shapeText(R"({"type": "lens", "center": [0, 0], "angle": 0, "diameter": 1.6, "thickness": 0.7, "r1": 1, "r2": 1, "color": [1, 1, 1]})"),
     "1:93: shape 1: the faces cross or meet inside the diameter (the thickness 0.7 is too small for r1 1 and r2 1)"},
    {"lens_no_thickness", shapeText(R"({"type": "lens", "center": [0, 0], "angle": 0, "diameter": 1, "thickness": 0, "r1": 0, "r2": 0, "color": [1, 1, 1]})"),
     "1:91: shape 1: the faces cross or meet inside the diameter (the thickness 0 is too small for r1 0 and r2 0)"},
    // Biconcave faces of radius 1 meet on the axis of a lens of no thickness there, whatever its diameter.
    {"lens_concave_faces_meet", shapeText(R"({"type": "lens", "center": [0, 0], "angle": 0, "diameter": 1, "thickness": 0, "r1": -1, "r2": -1, "color": [1, 1, 1]})"),
     "1:91: shape 1: the faces cross or meet inside the diameter (the thickness 0 is too small for r1 -1 and r2 -1)"},
    {"lens_wider_than_a_face", shapeText(R"({"type": "lens", "center": [0, 0], "angle": 0, "diameter": 2.5, "thickness": 3, "r1": 0, "r2": -1.2, "color": [1, 1, 1]})"),
     "1:76: shape 1: the diameter 2.5 exceeds 2|r2| = 2.4 (a face is no wider than its circle)"},
    {"lens_no_diameter", shapeText(R"({"type": "lens", "center": [0, 0], "angle": 0, "diameter": 0, "thickness": 1, "r1": 0, "r2": 0, "color": [1, 1, 1]})"),
     "1:76: shape 1: \"diameter\" must be positive, not 0"},
    {"type_unknown", shapeText(R"({"type": "ellipse", "color": [1, 1, 1]})"),
     "1:38: shape 1: \"type\": unknown type \"ellipse\" (one of \"circle\", \"arc\", \"polygon\" and \"lens\")"},
    {"type_number", shapeText(R"({"type": 3, "color": [1, 1, 1]})"),
     "1:38: shape 1: \"type\" must be \"circle\", \"arc\", \"polygon\" or \"lens\", not a number"},
    {"type_missing", shapeText(R"({"center": [0, 0], "radius": 1, "color": [1, 1, 1]})"),
     "1:79: shape 1: \"type\" is missing"},
    {"circle_takes_no_points", shapeText(R"({"type": "circle", "center": [0, 0], "radius": 1, "points": [], "color": [1, 1, 1]})"),
     "1:79: shape 1: a circle takes no \"points\" (a circle has \"center\" and \"radius\")"},
    {"arc_takes_no_diameter", shapeText(R"({"diameter": 2, "type": "arc", "center": [0, 0], "radius": 1, "start": 0, "end": 90, "color": [1, 1, 1]})"),
     "1:30: shape 1: an arc takes no \"diameter\" (an arc has \"center\", \"radius\", \"start\" and \"end\")"},
    {"polygon_takes_no_center", shapeText(R"({"type": "polygon", "points": [[0, 0], [1, 0], [0, 1]], "center": [0, 0], "color": [1, 1, 1]})"),
     "1:85: shape 1: a polygon takes no \"center\" (a polygon has \"points\")"},
    {"lens_takes_no_radius", shapeText(R"({"type": "lens", "center": [0, 0], "angle": 0, "diameter": 1, "thickness": 1, "r1": 0, "r2": 0, "radius": 1, "color": [1, 1, 1]})"),
     "1:125: shape 1: a lens takes no \"radius\" (a lens has \"center\", \"angle\", \"diameter\", \"thickness\", \"r1\" and \"r2\")"},
    {"lens_r2_missing", shapeText(R"({"type": "lens", "center": [0, 0], "angle": 0, "diameter": 1, "thickness": 1, "r1": 0, "color": [1, 1, 1]})"),
     "1:134: shape 1: \"r2\" is missing (a lens has \"center\", \"angle\", \"diameter\", \"thickness\", \"r1\" and \"r2\")"},
    {"segment_key_in_a_shape", shapeText(R"({"type": "circle", "from": [0, 0]})"),
     "1:48: shape 1: unknown key \"from\" (a shape has \"type\", \"center\", \"radius\", \"start\", \"end\", \"points\", \"angle\", \"diameter\", \"thickness\", \"r1\", \"r2\", \"color\", \"emissive\", \"spectrum\", \"material\", \"roughness\", \"ior\", \"absorption\" and \"reflectance\")"},
    {"color_missing", shapeText(R"({"type": "circle", "center": [0, 0], "radius": 1})"),
     "1:77: shape 1: \"color\" is missing"},
    {"ior_on_a_mirror", shapeText(R"({"type": "circle", "center": [0, 0], "radius": 1, "color": [1, 1, 1], "material": "mirror", "ior": 1.5})"),
     "1:121: shape 1: \"ior\" is for glass only"},
    {"emissive_glass", shapeText(R"({"type": "circle", "center": [0, 0], "radius": 1, "color": [1, 1, 1], "material": "glass", "emissive": true})"),
     "1:120: shape 1: only a diffuse shape can be emissive"},
    // A dispersive "ior" and an emitter's "spectrum" are refused in a shape as in a segment, the message naming the shape.
    {"ior_unknown_glass", shapeText(R"({"type": "circle", "center": [0, 0], "radius": 1, "color": [1, 1, 1], "material": "glass", "ior": "BK8"})"),
     "1:127: shape 1: \"ior\": unknown glass \"BK8\" (one of \"BK7\", \"SF11\", \"fused silica\", \"water\", \"diamond\")"},
    {"ior_cauchy_of_three", shapeText(R"({"type": "circle", "center": [0, 0], "radius": 1, "color": [1, 1, 1], "material": "glass", "ior": {"cauchy": [1.5, 0.004, 0]}})"),
     "1:151: shape 1: \"ior\": \"cauchy\" must have 2 numbers, not more"},
    {"ior_law_unknown", shapeText(R"({"type": "circle", "center": [0, 0], "radius": 1, "color": [1, 1, 1], "material": "glass", "ior": {"abbe": 60}})"),
     "1:128: shape 1: \"ior\" must be a number, a catalogue glass, {\"cauchy\": [A, B]} or {\"sellmeier\": {\"b\": [B1, B2, B3], \"c\": [C1, C2, C3]}}"},
    {"ior_sellmeier_without_c", shapeText(R"({"type": "circle", "center": [0, 0], "radius": 1, "color": [1, 1, 1], "material": "glass", "ior": {"sellmeier": {"b": [1, 0, 0]}}})"),
     "1:156: shape 1: \"ior\": \"sellmeier\" has \"b\" and \"c\", three numbers each"},
    // n = 1 − 0.1/λ² is below 1 everywhere.
    {"ior_law_below_one", shapeText(R"({"type": "lens", "center": [0, 0], "angle": 0, "diameter": 1, "thickness": 1, "r1": 0, "r2": 0, "color": [1, 1, 1], "material": "glass", "ior": {"cauchy": [1, -0.1]}})"),
     "1:184: shape 1: \"ior\" gives an index below 1 inside 360-830 nm"},
    {"dispersive_ior_on_a_mirror", shapeText(R"({"type": "circle", "center": [0, 0], "radius": 1, "color": [1, 1, 1], "material": "mirror", "ior": "SF11"})"),
     "1:121: shape 1: \"ior\" is for glass only"},
    {"spectrum_not_emissive", shapeText(R"({"type": "arc", "center": [0, 0], "radius": 1, "start": 0, "end": 90, "color": [1, 1, 1], "spectrum": {"line": 589}})"),
     "1:119: shape 1: a \"spectrum\" is for an emissive shape"},
    {"spectrum_on_glass", shapeText(R"({"type": "circle", "center": [0, 0], "radius": 1, "color": [1, 1, 1], "material": "glass", "spectrum": {"blackbody": 3000}})"),
     "1:120: shape 1: a \"spectrum\" is for an emissive shape"},
    {"spectrum_colour_not_grey", shapeText(R"({"type": "circle", "center": [0, 0], "radius": 1, "color": [1, 2, 1], "emissive": true, "spectrum": {"blackbody": 3000}})"),
     "1:79: shape 1: \"color\" must be grey [k, k, k] beside a \"spectrum\" (k sets its luminance)"},
    {"spectrum_cold", shapeText(R"({"type": "circle", "center": [0, 0], "radius": 1, "color": [1, 1, 1], "emissive": true, "spectrum": {"blackbody": -5}})"),
     "1:143: shape 1: \"spectrum\": a temperature of \"-5\" K is not above 0"},
    {"spectrum_line_beyond", shapeText(R"({"type": "circle", "center": [0, 0], "radius": 1, "color": [1, 1, 1], "emissive": true, "spectrum": {"line": 200}})"),
     "1:138: shape 1: \"spectrum\": \"200\" nm is outside 360-830 nm"},
    {"spectrum_lines_short", shapeText(R"({"type": "circle", "center": [0, 0], "radius": 1, "color": [1, 1, 1], "emissive": true, "spectrum": {"lines": [[500]]}})"),
     "1:144: shape 1: \"spectrum\": each line is [nm, weight]"},
    {"spectrum_unknown", shapeText(R"({"type": "circle", "center": [0, 0], "radius": 1, "color": [1, 1, 1], "emissive": true, "spectrum": {"laser": 500}})"),
     "1:130: shape 1: \"spectrum\" must be {\"blackbody\": K}, {\"line\": nm} or {\"lines\": [[nm, weight], ...]}"},
    {"spectrum_a_number", shapeText(R"({"type": "circle", "center": [0, 0], "radius": 1, "color": [1, 1, 1], "emissive": true, "spectrum": 3000})"),
     "1:129: shape 1: \"spectrum\" must be {\"blackbody\": K}, {\"line\": nm} or {\"lines\": [[nm, weight], ...]}, not a number"},
    {"second_shape_named", shapeText(R"({"type": "circle", "center": [0, 0], "radius": 1, "color": [1, 1, 1]}, 5)"),
     "1:100: shape 2 must be an object, not a number"},
    {"shapes_object", "{\"segments\": [], \"shapes\": {}}", "1:28: \"shapes\" must be an array of shapes, not an object"},
    {"shapes_twice", "{\"shapes\": [], \"segments\": [], \"shapes\": []}", "1:32: duplicate key \"shapes\""},
};

// Holds no state: the row arrives through GetParam(), and each row runs as a test of its own, so
// one wrong message does not hide the others.
class BadShapeText : public testing::TestWithParam<BadShape> {};

// A refusal must leave nothing behind in the outputs. They start with one stale element each,
// because lists that began empty would pass the last three checks even if the parser never touched
// them.
TEST_P(BadShapeText, IsRefusedWithFileLineColumnAndReason) {
    std::vector<Segment> segments(1);   // left over from an earlier use: must be emptied
    SceneShapes shapes;
    shapes.arcs.resize(1);
    shapes.shapes.resize(1);
    std::string error;
    EXPECT_FALSE(parseSceneText("scene.json", GetParam().text, segments, error, nullptr, nullptr, &shapes));
    // The whole message is compared, from the file name given in the call to the last bracket, so
    // any change of wording or position in the parser has to be made in the table as well.
    EXPECT_EQ(error, "scene.json:" + GetParam().expected);
    EXPECT_TRUE(segments.empty());
    EXPECT_TRUE(shapes.arcs.empty());
    EXPECT_TRUE(shapes.shapes.empty());
}

// The lambda turns `what` into the last part of the test's name, as in
// Table/BadShapeText.IsRefusedWithFileLineColumnAndReason/radius_zero, so a single row can be
// picked with a filter instead of by its index.
INSTANTIATE_TEST_SUITE_P(Table, BadShapeText, testing::ValuesIn(BAD_SHAPES),
                         [](const testing::TestParamInfo<BadShape>& info) { return std::string(info.param.what); });

// A shape's dispersive "ior" and emitter "spectrum" are what a segment's are: every primitive the shape becomes
// carries the material a segment with the same keys has, law, catalogue entry and n_d alike.
TEST(Shapes, TakeADispersiveIorAndAnEmitterSpectrumAsASegmentDoes) {
    // Three glass rows, one for each way of giving a dispersive "ior", and two emitter rows, one
    // continuous spectrum and one of lines. The geometries differ so that arcs alone, edges alone
    // and a mixture of both are covered.
    const struct {
        const char* what;
        const char* shape;   // the shape's geometry
        // Pasted unchanged into the shape and into the reference segments, so both parsers see
        // identical text and a difference in the result can only come from how it is read.
        const char* keys;    // its surface keys, and a segment's
        // Chooses the reference scene, a closed triangle or a single segment, and which part of
        // the material must be present. The rows that are not glass are all emissive.
        bool glass;
    } cases[] = {
        {"an SF11 lens", R"("type": "lens", "center": [0, 0], "angle": 0, "diameter": 0.2, "thickness": 0.05, "r1": 0.3, "r2": 0)",
         R"("color": [1, 1, 1], "material": "glass", "ior": "SF11")", true},
        {"a Cauchy circle", R"("type": "circle", "center": [0, 0], "radius": 0.1)",
         R"("color": [1, 1, 1], "material": "glass", "ior": {"cauchy": [1.5, 0.01]})", true},
        {"a Sellmeier polygon", R"("type": "polygon", "points": [[0, 0], [0.1, 0], [0, 0.1]])",
         R"("color": [1, 1, 1], "material": "glass", "ior": {"sellmeier": {"b": [1.03961212, 0.231792344, 1.01046945], "c": [0.00600069867, 0.0200179144, 103.560653]}})", true},
        {"a blackbody arc", R"("type": "arc", "center": [0, 0], "radius": 0.1, "start": 0, "end": 90)",
         R"("color": [2, 2, 2], "emissive": true, "spectrum": {"blackbody": 2700})", false},
        {"a circle of lines", R"("type": "circle", "center": [0, 0], "radius": 0.1)",
         R"("color": [1, 1, 1], "emissive": true, "spectrum": {"lines": [[589, 2], [589.6, 1]]})", false},
    };
    for (const auto& c : cases) {
        // Geometry and keys are joined by a comma inside one pair of braces, so neither string may
        // begin or end with a comma.
        const Loaded shape = loaded(shapeText(std::string("{") + c.shape + ", " + c.keys + "}"));
        // The same keys on a segment (glass: a counter-clockwise triangle, a loop of one medium).
        const std::string segments =
            c.glass ? std::string(R"({"segments": [{"from": [1, 0], "to": [2, 0], )") + c.keys + R"(}, {"from": [2, 0], "to": [1, 1], )" +
                          c.keys + R"(}, {"from": [1, 1], "to": [1, 0], )" + c.keys + "}]}"
                    : std::string(R"({"segments": [{"from": [1, 0], "to": [2, 0], )") + c.keys + "}]}";
        std::vector<Segment> reference;
        std::string error;
        // An assertion, not an expectation, because the next statement takes the first segment. A
        // failure here ends the test and leaves the remaining cases unrun.
        ASSERT_TRUE(parseSceneText("segments.json", segments, reference, error)) << c.what << ": " << error;
        const Material& expected = reference.at(0).material;
        // Keeps the comparisons below from passing for nothing: if both readers dropped the law or
        // the spectrum, two plain materials would still be equal. Glass must have a non-zero first
        // dispersion coefficient, an emitter a given emission.
        EXPECT_TRUE(c.glass ? expected.dispersion[0] != 0.0f : expected.emission.given()) << c.what;
        // Counts what the two loops visit. A circle leaves `segments` empty and a polygon leaves
        // `arcs` empty, so one idle loop is normal, but two would mean that nothing was compared.
        size_t primitives = 0;
        for (const Arc& a : shape.shapes.arcs) {
            EXPECT_TRUE(a.material == expected) << c.what;
            // The flag is a field of the arc beside its material, so the equality of materials
            // does not cover it.
            EXPECT_EQ(a.emissive, !c.glass) << c.what;
            ++primitives;
        }
        for (const Segment& edge : shape.segments) {
            EXPECT_TRUE(edge.material == expected) << c.what;
            ++primitives;
        }
        EXPECT_GT(primitives, 0u) << c.what;
        // The shape's own record keeps a copy of the material apart from its primitives, and it
        // has to agree with them.
        EXPECT_TRUE(shape.shapes.shapes.at(0).material == expected) << c.what;
    }
}

// The call leaves out the trailing shapes argument. The key itself is refused, even with an empty
// array, so a caller that cannot take shapes gets an error rather than a scene with parts silently
// dropped.
TEST(Shapes, ACallerThatTakesNoShapesHasThemRefused) {
    std::vector<Segment> segments;
    std::string error;
    EXPECT_FALSE(parseSceneText("scene.json", "{\"segments\": [],\n \"shapes\": []}", segments, error));
    EXPECT_EQ(error, "scene.json:2:2: \"shapes\": shapes are not read here");
}

// ---- the primitives a shape becomes ----

// One piece of a shape's boundary, from its start to its end, sampled along the way.
struct Piece {
    // In the direction of travel: the first point is the start and the last the end. It must not
    // be empty, since closedLoop takes its front and back.
    std::vector<std::pair<double, double>> points;
};

// A straight piece needs only its two ends. Widening float to double is exact, so edges that store
// the same corner give a gap of exactly 0.
Piece pieceOf(const Segment& s) { return Piece{{{s.x0, s.y0}, {s.x1, s.y1}}}; }

// Samples the arc at 65 points, both ends included, at equal angles in radians. The points lie on
// the circle with chords between them, so the area measured for a bulging face comes out slightly
// small.
Piece pieceOf(const Arc& a) {
    Piece piece;
    const int steps = 64;
    for (int i = 0; i <= steps; ++i) {
        // The sweep is multiplied by i before the division, which keeps the arithmetic in double;
        // `i / steps` on its own would be an integer division and give 0 until the last step. For
        // a sweep of π/2, step 32 is at start + π/4.
        const double angle = static_cast<double>(a.startAngle) + static_cast<double>(a.sweepAngle) * i / steps;
        piece.points.emplace_back(a.centerX + a.radius * std::cos(angle), a.centerY + a.radius * std::sin(angle));
    }
    return piece;
}

// A polygon's boundary: its edges in order.
std::vector<Piece> polygonBoundary(const Loaded& scene, const SceneShape& shape) {
    std::vector<Piece> pieces;
    // `firstSegment` is an index into the list of the whole scene, which begins with the file's
    // own segments: with a first of 1 and a count of 5 this reads segments 1 to 5. The access is
    // unchecked, so the caller asserts the size of the list beforehand.
    for (size_t i = 0; i < shape.segmentCount; ++i) pieces.push_back(pieceOf(scene.segments[shape.firstSegment + i]));
    return pieces;
}

// A lens's boundary in the order it runs: face 2, the top rim edge, face 1, the bottom rim edge (`rims`: when
// the rim edges have a length), each face an arc or, flat, a segment.
std::vector<Piece> lensBoundary(const Loaded& scene, const SceneShape& shape, bool rims) {
    // Two cursors, one into each list. The pieces are taken in boundary order, and each moves on
    // only the cursor of the list it came from, so the calls below must not be reordered.
    size_t arc = shape.firstArc, segment = shape.firstSegment;
    // For r1 = 0 and r2 = 2 with rim edges, face 2 takes the arc, then the three segments are the
    // top rim edge, the flat face 1 and the bottom rim edge. A lens with fewer primitives than
    // expected makes `at()` throw instead of reading past the end.
    auto face = [&](bool flat) { return flat ? pieceOf(scene.segments.at(segment++)) : pieceOf(scene.shapes.arcs.at(arc++)); };
    std::vector<Piece> pieces;
    // A radius of exactly 0 stands for a flat face, so this test decides which list the face is
    // taken from.
    pieces.push_back(face(shape.r2 == 0.0f));
    if (rims) pieces.push_back(pieceOf(scene.segments.at(segment++)));
    pieces.push_back(face(shape.r1 == 0.0f));
    if (rims) pieces.push_back(pieceOf(scene.segments.at(segment++)));
    return pieces;
}

// Twice the signed area of the closed boundary (positive counter-clockwise), and the largest gap between one
// piece's end and the next one's start.
void closedLoop(const std::vector<Piece>& pieces, double& twiceArea, double& gap) {
    // Both results are overwritten, not added to. With no pieces at all both stay 0, so callers
    // compare the area with a positive value and do not rely on the gap alone.
    twiceArea = 0.0;
    gap = 0.0;
    std::vector<std::pair<double, double>> ring;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const auto& end = pieces[i].points.back();
        // The remainder brings the last piece back to the first, so the closing joint is measured
        // like the others. A lone piece is compared with its own start.
        const auto& next = pieces[(i + 1) % pieces.size()].points.front();
        gap = std::max(gap, std::hypot(end.first - next.first, end.second - next.second));
        // The point at a joint enters the ring twice, as one piece's end and the next one's start.
        // That does no harm: the cross product of a point with itself is 0.
        ring.insert(ring.end(), pieces[i].points.begin(), pieces[i].points.end());
    }
    for (size_t i = 0; i < ring.size(); ++i) {
        const auto& p = ring[i];
        const auto& q = ring[(i + 1) % ring.size()];
        // The shoelace sum. The unit square (0, 0), (1, 0), (1, 1), (0, 1) gives 0 + 1 + 1 + 0 =
        // 2, twice its area, and the same corners in reverse order give −2.
        twiceArea += p.first * q.second - q.first * p.second;
    }
}

TEST(Shapes, ACircleIsOneCounterClockwiseArcAllTheWayRound) {
    // The centre, the radius and the red component are exact in binary, so they can be compared
    // with EXPECT_EQ after the trip through text and float.
    const Loaded scene = loaded(shapeText(
        R"({"type": "circle", "center": [0.25, -0.5], "radius": 0.125, "color": [0.5, 1, 1], "material": "glass", "ior": 1.33})"));
    ASSERT_EQ(scene.shapes.arcs.size(), 1u);
    EXPECT_TRUE(scene.segments.empty());
    const Arc& a = scene.shapes.arcs[0];
    EXPECT_EQ(a.centerX, 0.25f);
    EXPECT_EQ(a.centerY, -0.5f);
    EXPECT_EQ(a.radius, 0.125f);
    // Not less than the float nearest to 2π, so that the arc leaves no sliver open where it comes
    // back to its start. A negative sweep, which would run clockwise, fails here too.
    EXPECT_GE(a.sweepAngle, static_cast<float>(2.0 * PI));   // the full circle, counter-clockwise: glass inside
    EXPECT_EQ(a.color.r, 0.5f);
    // A plain number for "ior" has to give exactly the material that glassMaterial makes, with no
    // trace of a dispersion law.
    EXPECT_TRUE(a.material == glassMaterial(1.33f));
    ASSERT_EQ(scene.shapes.shapes.size(), 1u);
    EXPECT_EQ(scene.shapes.shapes[0].arcCount, 1u);
    EXPECT_EQ(scene.shapes.shapes[0].segmentCount, 0u);
}

TEST(Shapes, AnArcRunsCounterClockwiseFromStartToEndInRadians) {
    const struct {
        // Text, not a number, so that it goes into the scene exactly as written here, sign
        // included.
        const char* start;
        const char* end;
        // The start is kept as the file gives it: −45 stays −45 and is not turned into 315.
        double startDegrees;
        // The difference from start to end, brought between 0 and 360 by whole turns: from 350 to
        // 10 it is −340 + 360 = 20, and from 10 to −700 it is −710 + 720 = 10. A difference that
        // comes to 0 has no sweep of its own and is one of the refusals in the table above.
        double sweepDegrees;
    } cases[] = {
        {"0", "90", 0, 90},
        {"90", "0", 90, 270},     // counter-clockwise the long way round
        {"-45", "45", -45, 90},
        {"350", "10", 350, 20},   // through 0
        {"10", "-700", 10, 10},   // the end taken modulo 360
    };
    for (const auto& c : cases) {
        const Loaded scene = loaded(shapeText(std::string(R"({"type": "arc", "center": [1, 2], "radius": 3, "start": )") +
                                              c.start + ", \"end\": " + c.end +
                                              R"(, "color": [1, 1, 1], "material": "mirror"})"));
        ASSERT_EQ(scene.shapes.arcs.size(), 1u) << c.start << " to " << c.end;
        const Arc& a = scene.shapes.arcs[0];
        // Equality holds to the last bit because the expected value is worked out in double and
        // rounded once to float. A parser that converted degrees in float could be off by one unit
        // in the last place and fail here.
        EXPECT_EQ(a.startAngle, static_cast<float>(c.startDegrees * PI / 180.0)) << c.start;
        EXPECT_EQ(a.sweepAngle, static_cast<float>(c.sweepDegrees * PI / 180.0)) << c.start << " to " << c.end;
        // A mirror, because an arc is open and may not be glass; an arc with a surface key is thus
        // covered as well.
        EXPECT_TRUE(a.material == mirrorMaterial());
    }
}

TEST(Shapes, APolygonInEitherOrientationBecomesCounterClockwiseEdgesAfterTheFilesSegments) {
    // Stands at x = 5, away from the polygon, so that its first coordinate tells it from the
    // polygon's edges.
    const std::string segment = R"({"from": [5, 5], "to": [6, 5], "color": [1, 1, 1]})";
    // The same five corners, forwards and then reversed. The corner (1, 0.5) is a notch where the
    // outline turns the other way, so a parser that judged the orientation from a single corner
    // could get it wrong.
    for (const char* points : {"[[0, 0], [2, 0], [1, 0.5], [2, 2], [0, 2]]", "[[0, 2], [2, 2], [1, 0.5], [2, 0], [0, 0]]"}) {
        // The shapes come first in the file; their edges still follow its segments.
        const Loaded scene = loaded("{\"shapes\": [{\"type\": \"polygon\", \"points\": " + std::string(points) +
                                    R"(, "color": [1, 1, 1], "material": "glass"}], "segments": [)" + segment + "]}");
        // The file's one segment and the polygon's five edges. It has to be an assertion, since
        // the code below indexes the list directly.
        ASSERT_EQ(scene.segments.size(), 6u) << points;
        EXPECT_EQ(scene.segments[0].x0, 5.0f);
        const SceneShape& shape = scene.shapes.shapes.at(0);
        EXPECT_EQ(shape.firstSegment, 1u);
        EXPECT_EQ(shape.segmentCount, 5u);
        double twiceArea = 0.0, gap = 0.0;
        closedLoop(polygonBoundary(scene, shape), twiceArea, gap);
        // Neighbouring edges must hold the very same corner values, so no tolerance is given,
        // unlike for the lenses, whose arc ends are computed from angles.
        EXPECT_EQ(gap, 0.0) << points;   // each edge starts where the last one ends, exactly
        // The square is 2 × 2 = 4 and the notch a triangle of base 2 and height 1, so the area is
        // 3 and its double 6. The sign matters: if the reversed list were kept in its own order,
        // the sum would be −6.
        EXPECT_DOUBLE_EQ(twiceArea, 2.0 * 3.0) << points;   // counter-clockwise: 4 less the notch's 1
        // Starts at 1 because segment 0 is the file's own, which is not glass.
        for (size_t i = 1; i < 6; ++i) EXPECT_TRUE(surfaceKindOf(scene.segments[i].material).closesLoops);
    }
}

// Each kind of lens by the signs of its radii: its pieces join end to start, run counter-clockwise, and enclose
// the area its faces and rim enclose (the rectangle t_rim·d plus or minus each face's circular segment).
TEST(Shapes, EveryLensIsOneClosedCounterClockwiseLoopOfItsFacesAndRim) {
    // A positive radius bulges outwards, a negative one curves inwards and 0 is flat. The arcs are
    // as many as the non-zero radii; the segments are the flat faces plus two rim edges, or none
    // for the half ball. With the diameter fixed at 2, a curved face needs a radius of at least 1
    // in size.
    const struct {
        const char* what;
        double r1, r2, thickness;
        size_t arcs, segments;
    } lenses[] = {
        {"biconvex", 2.0, 3.0, 0.6, 2, 2},
        {"plano-convex", 0.0, 2.0, 0.4, 1, 3},
        {"convex-plano", 2.0, 0.0, 0.4, 1, 3},
        {"biconcave", -1.5, -2.5, 0.2, 2, 2},
        {"positive meniscus", 1.2, -3.0, 0.4, 2, 2},
        {"negative meniscus", -3.0, 1.2, 0.4, 2, 2},
        {"flat plate", 0.0, 0.0, 0.3, 0, 4},
        {"half ball", 0.0, 1.0, 1.0, 1, 1},   // the knife edge: no rim edges, the face meets the flat one
    };
    const double d = 2.0;
    // The area and the direction must not depend on the angle. Besides 0 there are two angles that
    // are not quarter turns, one of them negative, so a mistake in the rotation cannot hide behind
    // symmetry.
    for (const double angle : {0.0, 37.0, -120.0}) {
        for (const auto& l : lenses) {
            // The size given to snprintf means that too long a text would be cut short and then
            // refused by the parser, not written past the buffer. %g keeps six significant digits,
            // enough for the table's values to pass unchanged.
            char text[400];
            std::snprintf(text, sizeof text,
                          R"({"type": "lens", "center": [0.5, -0.25], "angle": %g, "diameter": %g, "thickness": %g, "r1": %g, "r2": %g, "color": [1, 1, 1], "material": "glass"})",
                          angle, d, l.thickness, l.r1, l.r2);
            const Loaded scene = loaded(shapeText(text));
            ASSERT_EQ(scene.shapes.shapes.size(), 1u) << l.what;
            const SceneShape& shape = scene.shapes.shapes[0];
            EXPECT_EQ(shape.arcCount, l.arcs) << l.what;
            EXPECT_EQ(shape.segmentCount, l.segments) << l.what;
            // Two faces are there in any case, so four pieces mean that both rim edges exist, and
            // the half ball's two mean that the faces meet directly.
            const bool rims = l.arcs + l.segments == 4;
            double twiceArea = 0.0, gap = 0.0;
            closedLoop(lensBoundary(scene, shape, rims), twiceArea, gap);
            // An arc's end is computed from its float centre, radius and angles, while a rim edge
            // stores its ends as float coordinates. The two agree only up to rounding, hence a
            // small tolerance instead of 0.
            EXPECT_LT(gap, 1e-6) << l.what << " at " << angle;
            // A face of radius R over the half-diameter h bulges by the circular segment R²·φ − h·√(R² − h²).
            const double h = d / 2.0;
            // φ is half the angle the face spans. For R = 2 and h = 1, φ = 0.5236 and the area is
            // 4·0.5236 − 1.7321 = 0.3623. The result takes the sign of the radius, so a concave
            // face is subtracted from the rectangle.
            auto segmentArea = [h](double r) {
                // A flat face adds nothing, and the early return keeps the radius out of the
                // division below.
                if (r == 0.0) return 0.0;
                const double phi = std::asin(h / std::fabs(r));
                return std::copysign(r * r * phi - h * std::sqrt(r * r - h * h), r);
            };
            // How far the face's vertex stands out beyond its rim: 2 − 1.7321 = 0.2679 for a
            // radius of 2, negative for a concave face. For the half ball it is the whole radius,
            // 1.
            auto sag = [h](double r) { return r == 0.0 ? 0.0 : std::copysign(std::fabs(r) - std::sqrt(r * r - h * h), r); };
            // The thickness is measured on the axis, so taking off both sags leaves the length of
            // the rim edges. For the biconvex lens that is 0.6 − 0.2679 − 0.1716 = 0.1605; for the
            // half ball 1 − 0 − 1 = 0, which is why it has no rim edges.
            const double rim = l.thickness - sag(l.r1) - sag(l.r2);
            // For the biconvex lens 0.1605·2 + 0.3623 + 0.2301 ≈ 0.913. The value is positive in
            // all the rows and is compared with a signed area, so a loop that ran clockwise would
            // fail as well.
            const double area = rim * d + segmentArea(l.r1) + segmentArea(l.r2);
            // The 64-step polygon of each arc falls short of it by about R²·φ·(π/64)²/6 at most: well within 0.5 %.
            EXPECT_NEAR(twiceArea / 2.0, area, 5e-3 * area) << l.what << " at " << angle;
        }
    }
}

TEST(Shapes, TheLensAxisPointsAlongItsAngleFromFace1ToFace2) {
    // A plano-convex lens turned to 90°: its flat face 1 below the centre, its convex face 2 above, bulging up.
    const Loaded scene = loaded(shapeText(
        R"({"type": "lens", "center": [0, 0], "angle": 90, "diameter": 1, "thickness": 0.5, "r1": 0, "r2": 1, "color": [1, 1, 1]})"));
    // Face 1 is flat, so the only arc is face 2.
    ASSERT_EQ(scene.shapes.arcs.size(), 1u);
    const Arc& face2 = scene.shapes.arcs[0];
    // Compared with a tolerance, since the cosine of 90° in floating point is tiny but not 0.
    EXPECT_NEAR(face2.centerX, 0.0, 1e-7);
    EXPECT_NEAR(face2.centerY, 0.25 - 1.0, 1e-7);   // R inwards of its vertex at +t/2
    // The middle of the sweep, which should be π/2, straight up.
    const double top = face2.startAngle + face2.sweepAngle / 2.0;
    // The sine is not multiplied by a radius because r2 is 1: −0.75 + 1 = 0.25.
    EXPECT_NEAR(face2.centerY + std::sin(top), 0.25, 1e-6);   // its middle is the vertex
    const Segment& face1 = scene.segments.at(1);   // after face 2 and the top rim edge
    EXPECT_NEAR(face1.y0, -0.25, 1e-7);
    EXPECT_NEAR(face1.y1, -0.25, 1e-7);
    EXPECT_LT(face1.x0, face1.x1);   // the bottom of a counter-clockwise loop runs towards +x
}

// What a scene of shapes (and segments) loads as: "" when it loads, else its error.
std::string loadError(const std::string& text) {
    std::vector<Segment> segments;
    SceneShapes shapes;
    std::string error;
    const bool ok = parseSceneText("scene.json", text, segments, error, nullptr, nullptr, &shapes);
    // The returned flag and the message must agree. Otherwise the empty string would not be proof
    // that the scene loaded.
    EXPECT_EQ(ok, error.empty()) << text;
    return error;
}

TEST(Shapes, GlassPolygonsAndGlassLoopsMustLieApart) {
    const std::string triangle = R"({"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "material": "glass"},
        {"from": [1, 0], "to": [0, 1], "color": [1, 1, 1], "material": "glass"},
        {"from": [0, 1], "to": [0, 0], "color": [1, 1, 1], "material": "glass"})";
    // Well within the triangle, whose slanted side is x + y = 1: the largest x + y among these
    // corners is 0.4, so the outlines do not touch and only containment can be the cause of the
    // refusal.
    const std::string inside = R"({"type": "polygon", "points": [[0.1, 0.1], [0.3, 0.1], [0.1, 0.3]], "color": [1, 1, 1], "material": "glass"})";
    // Put first in the refused case, so that the message has to name shape 2 and not simply the
    // first glass polygon it meets.
    const std::string apart = R"({"type": "polygon", "points": [[2, 2], [3, 2], [2, 3]], "color": [1, 1, 1], "material": "glass"})";
    const struct {
        const char* what;
        std::string shapes;
        const char* error;   // "" when it loads
    } cases[] = {
        {"a glass polygon inside the glass loop", apart + ",\n" + inside,
         "scene.json:5:1: shape 2: this glass loop lies inside the glass loop of segments 1 to 3 (glass loops must lie "
         "apart: the medium outside each is air)"},
        {"a glass polygon apart from it", apart, ""},
        // A diffuse polygon may stand anywhere.
        {"a diffuse polygon inside it", R"({"type": "polygon", "points": [[0.1, 0.1], [0.3, 0.1], [0.1, 0.3]], "color": [1, 1, 1]})", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(loadError("{\"segments\": [" + triangle + "],\n\"shapes\": [" + c.shapes + "]}"), c.error) << c.what;
    }
}

// Circles and lenses too: their arcs are compared with the other loops' segments and arcs.
TEST(Shapes, GlassCirclesAndLensesMustLieApartFromOtherGlass) {
    const std::string square = R"({"type": "polygon", "points": [[0, 0], [1, 0], [1, 1], [0, 1]], "color": [1, 1, 1], "material": "glass"})";
    // The numbers are passed as text, so the scene holds exactly the decimals written in the
    // cases.
    auto circle = [](const char* x, const char* y, const char* r) {
        return std::string(R"({"type": "circle", "center": [)") + x + ", " + y + "], \"radius\": " + r +
               R"(, "color": [1, 1, 1], "material": "glass"})";
    };
    // Its axis upwards: face 2's arc about (3, 0.125), its vertex at (3, 0.625), each exact in binary.
    const std::string lens = R"({"type": "lens", "center": [3, 0.5], "angle": 90, "diameter": 0.5, "thickness": 0.25, "r1": 0.5, "r2": 0.5, "color": [1, 1, 1], "material": "glass"})";
    const struct {
        const char* what;
        // Comes third in the scene, after the square and the lens, so a case that loads has to be
        // clear of both.
        std::string second;
        // The words that follow "this glass loop " in the message. They tell the relations apart:
        // the new circle inside another loop, round it, or in contact with it.
        const char* how;   // null: loads
    } cases[] = {
        {"a circle inside the square", circle("0.5", "0.5", "0.25"), "lies inside"},
        {"a circle round the square", circle("0.5", "0.5", "2"), "holds"},
        {"a circle across an edge", circle("1", "0.5", "0.25"), "crosses or touches"},
        {"a circle touching an edge", circle("1.25", "0.5", "0.25"), "crosses or touches"},
        {"a circle touching a corner", circle("1.3", "1.4", "0.5"), "crosses or touches"},
        {"a circle across the lens's face", circle("3", "0.625", "0.05"), "crosses or touches"},
        {"a circle inside the lens", circle("3", "0.5", "0.05"), "lies inside"},
        {"a circle just above the lens", circle("3", "0.75", "0.12"), nullptr},
        {"a circle apart", circle("2", "2", "0.25"), nullptr},
        {"a circle in the square's box, outside it", circle("1.2", "1.2", "0.1"), nullptr},
    };
    for (const auto& c : cases) {
        const std::string error = loadError("{\"segments\": [], \"shapes\": [" + square + ",\n" + lens + ",\n" + c.second + "]}");
        // The circle touching the corner is at a distance of 0.5 from (1, 1), by 0.3 and 0.4, but
        // 1.3 and 1.4 are not exact in binary, so that contact has to be refused in spite of
        // rounding. The circle just above the lens reaches down to 0.75 − 0.12 = 0.63, only 0.005
        // over the vertex, and has to load.
        EXPECT_EQ(error.empty(), c.how == nullptr) << c.what << ": " << error;
        if (c.how) {
            // Only the beginning of the message is looked for, since what comes after it depends
            // on the other loop involved.
            EXPECT_NE(error.find(std::string("3:1: shape 3: this glass loop ") + c.how), std::string::npos)
                << c.what << ": " << error;
        }
    }
    // Two circles that touch, and a lens whose face touches a circle.
    for (const std::string& pair : {circle("0", "0", "1") + ", " + circle("2", "0", "1"), lens + ", " + circle("3", "0.75", "0.125")}) {
        // Both contacts are exact: the circles' centres are 2 apart with radii 1 + 1, and the
        // small circle's lowest point, 0.75 − 0.125 = 0.625, is the lens's vertex. Here arcs meet
        // arcs, with no straight edge involved in the contact, and a single common point is enough
        // for a refusal.
        const std::string error = loadError("{\"segments\": [], \"shapes\": [" + pair + "]}");
        EXPECT_NE(error.find("shape 2: this glass loop crosses or touches the glass loop of shape 1"), std::string::npos) << error;
    }
}

}  // namespace
