// Tests of the scene-file loader: the bad inputs as one table, numbers to the nearest float, files that are not files, and scenes/demo.json against the window's scene.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mxcsr.h"
#include "render/bsdfs/surface_kinds.h"
#include "render/lights/light_kinds.h"
#include "window/demo_scene.h"
#include "scene/scene.h"
#include "io/scene_file/scene_file.h"

namespace {

// Copies the bytes, which is the defined way to read a float's representation. Comparing bits
// tells -0 from 0, which are equal as floats, and still tells a subnormal from zero while the
// processor treats subnormal inputs as zero, when a float comparison would not.
uint32_t bitsOf(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// The text before the body is 14 characters long, so the body starts at column 15, and the
// expected columns of the one-line segment rows follow from that. In from_number the brace is at
// 15, the key at 16 to 21, the colon at 22 and the offending 0 at 24.
std::string segmentText(const std::string& body) { return "{\"segments\": [" + body + "]}"; }
// Here 28 characters come before the body, so the first light's brace is at column 29 and its
// first key at column 30.
std::string lightText(const std::string& body) { return "{\"segments\": [], \"lights\": [" + body + "]}"; }

// A valid segment of 50 characters. Wrapped by segmentText it fills columns 15 to 64, so in
// trailing_comma the comma is at 65 and the refused bracket at 66, and a second segment after ", "
// starts at 67. Changing its length shifts the expected columns of the rows that put something
// after it on the same line.
const std::string GOOD = R"({"from": [0, 0], "to": [1, 0], "color": [1, 1, 1]})";

// `before`, a NUL byte, then `after`.
std::string withNul(const std::string& before, const std::string& after) { return before + '\0' + after; }

// One refused text with its message. The text is a std::string because some rows hold NUL bytes,
// at which a C string would end.
struct BadCase {
    // Doubles as the test's name in the parameterised suite, so it must be unique among the rows
    // and made of letters, digits and underscores only.
    const char* what;
    std::string text;
    std::string expected;   // the whole message after "scene.json:"
};

// Lets googletest print a row by its name. The operator is found by argument-dependent lookup, so
// it has to stay in the same namespace as BadCase.
std::ostream& operator<<(std::ostream& out, const BadCase& c) { return out << c.what; }

// Every way a scene file can be wrong, with the position reported: the start
// of the offending value or key, or for a syntax error the character where
// reading stopped.
const BadCase BAD_CASES[] = {
    {"empty", "", "1:1: not JSON: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
    {"not_json", "segments", "1:1: not JSON: syntax error while parsing value - invalid literal"},
    {"unclosed", "{\"segments\": [", "1:15: not JSON: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
    {"comment", "{\"segments\": [] /* c */}", "1:17: not JSON: syntax error while parsing object - invalid literal; expected '}'"},
    {"trailing_comma", segmentText(GOOD + ","), "1:66: not JSON: syntax error while parsing value - unexpected ']'; expected '[', '{', or a literal"},
    {"trailing_garbage", "{\"segments\": []}\n\n  x", "3:3: unexpected text after the end of the scene"},
    {"second_document", "{\"segments\": []} {\"segments\": []}", "1:18: unexpected text after the end of the scene"},
    {"bad_utf8_key", "{\"seg\xff\": []}", "1:6: not JSON: syntax error while parsing object key - invalid string: ill-formed UTF-8 byte; expected string literal"},
    {"root_array", "[]", "1:1: a scene must be an object {\"segments\": [...]}, not an array"},
    {"root_number", "  7", "1:3: a scene must be an object {\"segments\": [...]}, not a number"},
    {"root_missing_segments", "{}", "1:2: \"segments\" is missing"},
    {"root_unknown_key", "{\"segments\": [], \"light\": []}", "1:18: unknown key \"light\" (a scene has \"segments\" and may have \"shapes\", \"lights\", \"$schema\", \"name\", \"description\")"},
        {"name_number", "{\"name\": 3, \"segments\": []}", "1:10: \"name\" must be a string, not a number"},
    {"description_array", "{\"segments\": [], \"description\": [\"a\"]}", "1:33: \"description\" must be a string, not an array"},
    {"schema_object", "{\"$schema\": {}, \"segments\": []}", "1:13: \"$schema\" must be a string, not an object"},
    {"name_null", "{\"name\": null, \"segments\": []}", "1:10: \"name\" must be a string, not null"},
    {"duplicate_name", "{\"name\": \"a\", \"segments\": [], \"name\": \"b\"}", "1:31: duplicate key \"name\""},
    {"name_in_a_segment", segmentText(R"({"name": "bar"})"), "1:16: segment 1: unknown key \"name\" (a segment has \"from\", \"to\", \"color\", \"emissive\", \"spectrum\", \"material\", \"roughness\", \"ior\", \"absorption\" and \"reflectance\")"},
    {"root_duplicate_key", "{\"segments\": [],\n \"segments\": []}", "2:2: duplicate key \"segments\""},
    {"segments_object", "{\"segments\": {}}", "1:14: \"segments\" must be an array of segments, not an object"},
    {"segments_null", "{\"segments\": null}", "1:14: \"segments\" must be an array of segments, not null"},
    {"segment_array", segmentText("[]"), "1:15: segment 1 must be an object, not an array"},
    {"segment_string", segmentText(GOOD + ", \"x\""), "1:67: segment 2 must be an object, not a string"},
    {"unknown_key", segmentText(R"({"form": [0, 0]})"), "1:16: segment 1: unknown key \"form\" (a segment has \"from\", \"to\", \"color\", \"emissive\", \"spectrum\", \"material\", \"roughness\", \"ior\", \"absorption\" and \"reflectance\")"},
    {"long_unknown_key", segmentText("{\"" + std::string(60, 'k') + "\": 1}"), ("1:16: segment 1: unknown key \"" + std::string(40, 'k') + "...\" (a segment has \"from\", \"to\", \"color\", \"emissive\", \"spectrum\", \"material\", \"roughness\", \"ior\", \"absorption\" and \"reflectance\")")},
    {"duplicate_key", segmentText(R"({"from": [0, 0], "to": [1, 0], "from": [2, 2], "color": [1, 1, 1]})"), "1:46: segment 1: duplicate key \"from\""},
    {"missing_from", segmentText(R"({"to": [1, 0], "color": [1, 1, 1]})"), "1:48: segment 1: \"from\" is missing"},
    {"missing_to", segmentText(GOOD + R"(, {"from": [0, 0], "color": [1, 1, 1]})"), "1:102: segment 2: \"to\" is missing"},
    {"missing_color", segmentText(R"({"from": [0, 0], "to": [1, 0], "emissive": true})"), "1:62: segment 1: \"color\" is missing"},
    {"from_number", segmentText(R"({"from": 0})"), "1:24: segment 1: \"from\" must be an array of 2 numbers, not a number"},
    {"from_object", segmentText(R"({"from": {}})"), "1:24: segment 1: \"from\" must be an array of 2 numbers, not an object"},
    {"from_short", segmentText(R"({"from": [0]})"), "1:26: segment 1: \"from\" must have 2 numbers, not 1"},
    {"from_empty", segmentText(R"({"from": []})"), "1:25: segment 1: \"from\" must have 2 numbers, not 0"},
    {"from_long", segmentText(R"({"from": [0, 1, 2]})"), "1:31: segment 1: \"from\" must have 2 numbers, not more"},
    {"color_short", segmentText(R"({"color": [1, 1]})"), "1:30: segment 1: \"color\" must have 3 numbers, not 2"},
    {"color_long", segmentText(R"({"color": [1, 1, 1, 1]})"), "1:35: segment 1: \"color\" must have 3 numbers, not more"},
    {"to_string_element", segmentText(R"({"to": ["0", 1]})"), "1:23: segment 1: \"to\" must hold numbers, not a string"},
    {"to_nested", segmentText(R"({"to": [[0], 1]})"), "1:23: segment 1: \"to\" must hold numbers, not an array"},
    {"to_null_element", segmentText(R"({"to": [0, null]})"), "1:26: segment 1: \"to\" must hold numbers, not null"},
    {"color_bool_element", segmentText(R"({"color": [1, true, 1]})"), "1:29: segment 1: \"color\" must hold numbers, not a boolean"},
    {"emissive_number", segmentText(R"({"emissive": 1})"), "1:28: segment 1: \"emissive\" must be true or false, not a number"},
    {"emissive_string", segmentText(R"({"emissive": "true"})"), "1:28: segment 1: \"emissive\" must be true or false, not a string"},
    {"emissive_array", segmentText(R"({"emissive": [true]})"), "1:28: segment 1: \"emissive\" must be true or false, not an array"},
    {"nan", segmentText(R"({"from": [NaN, 0]})"), "1:25: NaN and infinities are not numbers (JSON has no way to write them)"},
    {"infinity", segmentText(R"({"from": [0, -Infinity]})"), "1:28: NaN and infinities are not numbers (JSON has no way to write them)"},
    {"double_overflow", segmentText(R"({"from": [1e400, 0]})"), "1:25: number \"1e400\" is beyond ±1000000"},
    {"float_overflow", segmentText(R"({"from": [3.5e38, 0]})"), "1:25: segment 1: \"from\": \"3.5e38\" is beyond ±1000000"},
    {"beyond_million", segmentText(R"({"from": [0, -1000001]})"), "1:28: segment 1: \"from\": \"-1000001\" is beyond ±1000000"},
    {"beyond_million_decimal", segmentText(R"({"to": [1000000.1, 0]})"), "1:23: segment 1: \"to\": \"1000000.1\" is beyond ±1000000"},
    {"huge_integer", segmentText(R"({"to": [123456789012345678901234567890, 0]})"), "1:23: segment 1: \"to\": \"123456789012345678901234567890\" is beyond ±1000000"},
    {"beyond_million_before_rounding", segmentText(R"({"to": [0, -1000000.01]})"), "1:26: segment 1: \"to\": \"-1000000.01\" is beyond ±1000000"},
    {"negative_before_rounding", segmentText(R"({"color": [1e-50, -1e-50, 0]})"), "1:33: segment 1: \"color\": \"-1e-50\" is negative"},
    {"negative_color", segmentText(R"({"color": [1, -0.25, 1]})"), "1:29: segment 1: \"color\": \"-0.25\" is negative"},
    {"colour_beyond", segmentText(R"({"color": [1, 1, 2e6]})"), "1:32: segment 1: \"color\": \"2e6\" is beyond ±1000000"},
    {"zero_length", segmentText(GOOD + R"(, {"from": [0.25, 0.5], "to": [0.25, 0.5], "color": [1, 1, 1]})"), "1:67: segment 2 has zero length (\"from\" and \"to\" are the same point)"},
    {"zero_length_signed_zero", segmentText(R"({"from": [0, -0], "to": [-0, 0], "color": [1, 1, 1]})"), "1:15: segment 1 has zero length (\"from\" and \"to\" are the same point)"},
    {"too_short_for_a_normal", segmentText(R"({"from": [0, 0], "to": [1e-20, -1e-20], "color": [1, 1, 1]})"), "1:15: segment 1 has zero length (\"from\" and \"to\" are the same point)"},
    // Materials: the keys each allows and their values.
    {"material_unknown", segmentText(R"({"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "material": "metal"})"), "1:78: segment 1: \"material\": unknown material \"metal\" (one of \"diffuse\", \"mirror\", \"glass\" and \"splitter\")"},
    {"material_number", segmentText(R"({"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "material": 2})"), "1:78: segment 1: \"material\" must be \"diffuse\", \"mirror\", \"glass\" or \"splitter\", not a number"},
    {"material_array", segmentText(R"({"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "material": ["mirror"]})"), "1:78: segment 1: \"material\" must be \"diffuse\", \"mirror\", \"glass\" or \"splitter\", not an array"},
    {"material_twice", segmentText(R"({"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "material": "mirror", "material": "glass"})"), "1:88: segment 1: duplicate key \"material\""},
    {"ior_on_diffuse", segmentText(R"({"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "ior": 1.3})"), "1:66: segment 1: \"ior\" is for glass only"},
    {"ior_on_mirror_before_material", segmentText(R"({"ior": 1.3, "material": "mirror", "from": [0, 0], "to": [1, 0], "color": [1, 1, 1]})"), "1:16: segment 1: \"ior\" is for glass only"},
    {"ior_below_one", segmentText(R"({"material": "glass", "ior": 0.99})"), "1:44: segment 1: \"ior\": \"0.99\" is less than 1"},
    {"ior_string", segmentText(R"({"material": "glass", "ior": "1.5"})"), "1:44: segment 1: \"ior\": unknown glass \"1.5\" (one of \"BK7\", \"SF11\", \"fused silica\", \"water\", \"diamond\")"},
    {"ior_unknown_law", segmentText(R"({"material": "glass", "ior": {"abbe": 1}})"), "1:45: segment 1: \"ior\" must be a number, a catalogue glass, {\"cauchy\": [A, B]} or {\"sellmeier\": {\"b\": [B1, B2, B3], \"c\": [C1, C2, C3]}}"},
    {"ior_cauchy_below_one", segmentText(R"({"material": "glass", "ior": {"cauchy": [0.9, 0.001]}})"), "1:55: segment 1: \"ior\" gives an index below 1 inside 360-830 nm"},
    {"ior_cauchy_three_numbers", segmentText(R"({"material": "glass", "ior": {"cauchy": [1.5, 0.004, 1]}})"), "1:68: segment 1: \"ior\": \"cauchy\" must have 2 numbers, not more"},
    {"ior_sellmeier_pole", segmentText(R"({"material": "glass", "ior": {"sellmeier": {"b": [1, 0, 0], "c": [0.25, 0, 0]}}})"), "1:80: segment 1: \"ior\" has a pole inside 360-830 nm"},
    {"ior_sellmeier_without_c", segmentText(R"({"material": "glass", "ior": {"sellmeier": {"b": [1, 0, 0]}}})"), "1:73: segment 1: \"ior\": \"sellmeier\" has \"b\" and \"c\", three numbers each"},
    {"spectrum_not_emissive", segmentText(R"({"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "spectrum": {"line": 589}})"), "1:66: segment 1: a \"spectrum\" is for an emissive segment or a light"},
    {"spectrum_colour_not_grey", segmentText(R"({"from": [0, 0], "to": [1, 0], "color": [1, 2, 1], "emissive": true, "spectrum": {"blackbody": 3000}})"), "1:46: segment 1: \"color\" must be grey [k, k, k] beside a \"spectrum\" (k sets its luminance)"},
    {"spectrum_cold", segmentText(R"({"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "emissive": true, "spectrum": {"blackbody": -5}})"), "1:110: segment 1: \"spectrum\": a temperature of \"-5\" K is not above 0"},
    {"spectrum_too_cold_to_glow", segmentText(R"({"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "emissive": true, "spectrum": {"blackbody": 29.9}})"), "1:110: segment 1: \"spectrum\": a temperature of \"29.9\" K is below 30 K (no light inside 360-830 nm)"},
    {"spectrum_cold_below_a_float", segmentText(R"({"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "emissive": true, "spectrum": {"blackbody": 1e-50}})"), "1:110: segment 1: \"spectrum\": a temperature of \"1e-50\" K is below 30 K (no light inside 360-830 nm)"},
    {"spectrum_line_beyond", segmentText(R"({"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "emissive": true, "spectrum": {"line": 200}})"), "1:105: segment 1: \"spectrum\": \"200\" nm is outside 360-830 nm"},
    {"spectrum_lines_short", segmentText(R"({"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "emissive": true, "spectrum": {"lines": [[500]]}})"), "1:111: segment 1: \"spectrum\": each line is [nm, weight]"},
    {"spectrum_unknown", segmentText(R"({"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "emissive": true, "spectrum": {"laser": 500}})"), "1:97: segment 1: \"spectrum\" must be {\"blackbody\": K}, {\"line\": nm} or {\"lines\": [[nm, weight], ...]}"},
    {"light_power_not_grey", lightText(R"({"at": [0, 0], "power": [1, 2, 1], "spectrum": {"line": 450}})"), "1:44: light 1: \"power\" must be grey [k, k, k] beside a \"spectrum\" (k sets its luminance)"},
    {"ior_array", segmentText(R"({"material": "glass", "ior": [1.5]})"), "1:44: segment 1: \"ior\" must be a number, not an array"},
    {"ior_beyond_million", segmentText(R"({"material": "glass", "ior": 1e7})"), "1:44: segment 1: \"ior\": \"1e7\" is beyond ±1000000"},
    {"roughness_on_diffuse", segmentText(R"({"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "roughness": 0})"), "1:66: segment 1: \"roughness\" is for mirrors and glass only"},
    {"roughness_beyond_one", segmentText(R"({"material": "mirror", "roughness": 1.5})"), "1:51: segment 1: \"roughness\": \"1.5\" is not between 0 and 1"},
    {"roughness_negative", segmentText(R"({"material": "mirror", "roughness": -0.1})"), "1:51: segment 1: \"roughness\": \"-0.1\" is not between 0 and 1"},
    {"roughness_boolean", segmentText(R"({"material": "mirror", "roughness": true})"), "1:51: segment 1: \"roughness\" must be a number, not a boolean"},
    {"emissive_mirror", segmentText(R"({"emissive": true, "from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "material": "mirror"})"), "1:16: segment 1: only a diffuse segment can be emissive"},
    // The surface kinds' own keys: on a kind that does not take them, and out of their range.
    {"reflectance_on_glass", segmentText(R"({"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "material": "glass", "reflectance": 0.3})"), "1:87: segment 1: \"reflectance\" is for splitters only"},
    {"reflectance_on_diffuse_before_material", segmentText(R"({"reflectance": 0.3, "from": [0, 0], "to": [1, 0], "color": [1, 1, 1]})"), "1:16: segment 1: \"reflectance\" is for splitters only"},
    {"absorption_on_mirror", segmentText(R"({"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "material": "mirror", "absorption": [1, 1, 1]})"), "1:88: segment 1: \"absorption\" is for glass only"},
    {"absorption_on_splitter", segmentText(R"({"absorption": [0, 0, 0], "material": "splitter", "from": [0, 0], "to": [1, 0], "color": [1, 1, 1]})"), "1:16: segment 1: \"absorption\" is for glass only"},
    {"ior_on_splitter", segmentText(R"({"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "material": "splitter", "ior": 1.5})"), "1:90: segment 1: \"ior\" is for glass only"},
    {"reflectance_beyond_one", segmentText(R"({"material": "splitter", "reflectance": 1.5})"), "1:55: segment 1: \"reflectance\": \"1.5\" is not between 0 and 1"},
    {"reflectance_negative", segmentText(R"({"material": "splitter", "reflectance": -0.01})"), "1:55: segment 1: \"reflectance\": \"-0.01\" is not between 0 and 1"},
    {"reflectance_string", segmentText(R"({"material": "splitter", "reflectance": "half"})"), "1:55: segment 1: \"reflectance\" must be a number, not a string"},
    {"absorption_negative", segmentText(R"({"material": "glass", "absorption": [0, -1e-50, 0]})"), "1:55: segment 1: \"absorption\": \"-1e-50\" is negative"},
    {"absorption_beyond", segmentText(R"({"material": "glass", "absorption": [0, 0, 2e6]})"), "1:58: segment 1: \"absorption\": \"2e6\" is beyond ±1000000"},
    {"absorption_two_numbers", segmentText(R"({"material": "glass", "absorption": [1, 1]})"), "1:56: segment 1: \"absorption\" must have 3 numbers, not 2"},
    {"absorption_one_number", segmentText(R"({"material": "glass", "absorption": 1})"), "1:51: segment 1: \"absorption\" must be an array of 3 numbers, not a number"},
    {"emissive_splitter", segmentText(R"({"emissive": true, "from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "material": "splitter"})"), "1:16: segment 1: only a diffuse segment can be emissive"},
    // Glass loops: the first open end, where its "to" stands; a loop that is not counter-clockwise, where it starts.
    {"glass_alone", segmentText(R"({"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "material": "glass"})"), "1:32: segment 1: this glass segment's \"to\" is an open end: the next segment must be glass and start there, or the loop close at its first \"from\""},
    {"glass_then_diffuse", segmentText(R"({"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "material": "glass"}, {"from": [1, 0], "to": [0, 0], "color": [1, 1, 1]})"), "1:32: segment 1: this glass segment's \"to\" is an open end: the next segment must be glass and start there, or the loop close at its first \"from\""},
    {"glass_gap", segmentText(R"({"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "material": "glass"},
 {"from": [1, 0.5], "to": [0, 1], "color": [1, 1, 1], "material": "glass"},
 {"from": [0, 1], "to": [0, 0], "color": [1, 1, 1], "material": "glass"})"), "1:32: segment 1: this glass segment's \"to\" is an open end: the next segment must be glass and start there, or the loop close at its first \"from\""},
    {"glass_unclosed", segmentText(R"({"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "material": "glass"},
 {"from": [1, 0], "to": [0, 1], "color": [1, 1, 1], "material": "glass"})"), "2:19: segment 2: this glass segment's \"to\" is an open end: the next segment must be glass and start there, or the loop close at its first \"from\""},
    {"glass_clockwise", segmentText(R"({"from": [0, 0], "to": [1, 0], "color": [1, 1, 1]},
 {"from": [0, 0], "to": [0, 1], "color": [1, 1, 1], "material": "glass"},
 {"from": [0, 1], "to": [1, 0], "color": [1, 1, 1], "material": "glass"},
 {"from": [1, 0], "to": [0, 0], "color": [1, 1, 1], "material": "glass"})"), "2:2: segments 2 to 4: a glass loop must run counter-clockwise (its inside to the left)"},
    {"glass_no_area", segmentText(R"({"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "material": "glass"},
 {"from": [1, 0], "to": [0, 0], "color": [1, 1, 1], "material": "glass"})"), "1:15: segments 1 to 2: a glass loop must run counter-clockwise (its inside to the left)"},
    {"glass_second_loop_open", segmentText(R"({"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "material": "glass"},
 {"from": [1, 0], "to": [0, 1], "color": [1, 1, 1], "material": "glass"},
 {"from": [0, 1], "to": [0, 0], "color": [1, 1, 1], "material": "glass"},
 {"from": [2, 0], "to": [3, 0], "color": [1, 1, 1], "material": "glass"})"), "4:19: segment 4: this glass segment's \"to\" is an open end: the next segment must be glass and start there, or the loop close at its first \"from\""},
    // Point lights.
    {"lights_object", "{\"segments\": [], \"lights\": {}}", "1:28: \"lights\" must be an array of lights, not an object"},
    {"lights_twice", "{\"lights\": [], \"segments\": [], \"lights\": []}", "1:32: duplicate key \"lights\""},
    {"lights_without_segments", "{\"lights\": []}", "1:14: \"segments\" is missing"},
    {"light_number", lightText(R"({"at": [0, 0], "power": [1, 1, 1]}, 1)"), "1:65: light 2 must be an object, not a number"},
    {"light_unknown_key", lightText(R"({"at": [0, 0], "power": [1, 1, 1], "color": [1, 1, 1]})"), "1:64: light 1: unknown key \"color\" (a light has \"type\", \"at\", \"power\", \"angle\", \"spread\", \"from\", \"to\" and \"spectrum\")"},
    {"light_segment_key", lightText(R"({"at": [0, 0], "from": [0, 0]})"), "1:44: light 1: a point light takes no \"from\" (a point light has \"type\", \"at\" and \"power\")"},
    {"light_missing_power", lightText(R"({"at": [0, 0]})"), "1:42: light 1: \"power\" is missing"},
    {"light_missing_at", lightText(R"({"at": [0, 0], "power": [1, 1, 1]}, {"power": [1, 1, 1]})"), "1:84: light 2: \"at\" is missing"},
    {"light_power_negative", lightText(R"({"power": [1, -1, 1]})"), "1:43: light 1: \"power\": \"-1\" is negative"},
    {"light_power_short", lightText(R"({"power": [1, 1]})"), "1:44: light 1: \"power\" must have 3 numbers, not 2"},
    {"light_at_long", lightText(R"({"at": [0, 0, 0]})"), "1:43: light 1: \"at\" must have 2 numbers, not more"},
    {"light_at_string", lightText(R"({"at": ["0", 0]})"), "1:37: light 1: \"at\" must hold numbers, not a string"},
    {"light_at_number", lightText(R"({"at": 0})"), "1:36: light 1: \"at\" must be an array of 2 numbers, not a number"},
    {"light_at_beyond", lightText(R"({"at": [2e6, 0]})"), "1:37: light 1: \"at\": \"2e6\" is beyond ±1000000"},
    {"light_at_twice", lightText(R"({"at": [0, 0], "at": [1, 1]})"), "1:44: light 1: duplicate key \"at\""},
    // Spot lights and beams: the keys of each type, wherever "type" stands; a spread in (0, 360]; a beam's width.
    {"spot_spread_zero", lightText(R"({"type": "spot", "at": [0, 0], "angle": 0, "spread": 0, "power": [1, 1, 1]})"), "1:82: light 1: \"spread\": \"0\" is not above 0 and at most 360 (degrees)"},
    {"spot_spread_over", lightText(R"({"type": "spot", "at": [0, 0], "angle": 0, "spread": 360.0001, "power": [1, 1, 1]})"), "1:82: light 1: \"spread\": \"360.0001\" is not above 0 and at most 360 (degrees)"},
    {"spot_spread_negative_zero", lightText(R"({"type": "spot", "spread": -1e-50})"), "1:56: light 1: \"spread\": \"-1e-50\" is not above 0 and at most 360 (degrees)"},
    {"spot_spread_array", lightText(R"({"type": "spot", "spread": [30]})"), "1:56: light 1: \"spread\" must be a number, not an array"},
    {"spot_missing_angle", lightText(R"({"type": "spot", "at": [0, 0], "spread": 30, "power": [1, 1, 1]})"), "1:92: light 1: \"angle\" is missing"},
    {"spot_takes_no_from", lightText(R"({"from": [0, 0], "to": [1, 0], "power": [1, 1, 1], "type": "spot"})"), "1:30: light 1: a spot light takes no \"from\" (a spot light has \"type\", \"at\", \"angle\", \"spread\" and \"power\")"},
    {"beam_zero_width", lightText(R"({"type": "beam", "from": [0.5, 1], "to": [0.5, 1], "power": [1, 1, 1]})"), "1:29: light 1: the beam has zero width (\"from\" and \"to\" are the same point)"},
    {"beam_takes_no_at", lightText(R"({"type": "beam", "from": [0, 0], "to": [1, 0], "power": [1, 1, 1], "at": [0, 0]})"), "1:96: light 1: a beam takes no \"at\" (a beam has \"type\", \"from\", \"to\" and \"power\")"},
    {"beam_missing_to", lightText(R"({"type": "beam", "from": [0, 0], "power": [1, 1, 1]})"), "1:80: light 1: \"to\" is missing"},
    {"point_takes_no_spread", lightText(R"({"type": "point", "at": [0, 0], "power": [1, 1, 1], "spread": 30})"), "1:81: light 1: a point light takes no \"spread\" (a point light has \"type\", \"at\" and \"power\")"},
    {"type_unknown", lightText(R"({"type": "laser", "at": [0, 0]})"), "1:38: light 1: \"type\": unknown type \"laser\" (one of \"point\", \"spot\" and \"beam\")"},
    {"type_number", lightText(R"({"type": 1})"), "1:38: light 1: \"type\" must be \"point\", \"spot\" or \"beam\", not a number"},
    {"type_twice", lightText(R"({"type": "spot", "type": "beam"})"), "1:46: light 1: duplicate key \"type\""},
    // Found by the fuzzer: a key's escapes decoded into a newline split the message.
    {"key_with_newline_and_quote", segmentText(R"({"tr\nue\"\u0001": 1})"), "1:16: segment 1: unknown key \"tr\\nue\\\"\\u0001\" (a segment has \"from\", \"to\", \"color\", \"emissive\", \"spectrum\", \"material\", \"roughness\", \"ior\", \"absorption\" and \"reflectance\")"},
    {"negative_subnormal_color", segmentText(R"({"color": [1, 1, -1e-45]})"), "1:32: segment 1: \"color\": \"-1e-45\" is negative"},
    // A NUL anywhere, even after a whole scene, is refused as such.
    {"nul_first", withNul("", "{\"segments\": []}"), "1:1: a NUL byte (a scene file is text)"},
    {"nul_after_the_scene", withNul("{\"segments\": []}", "{\"segments\": 5}"), "1:17: a NUL byte (a scene file is text)"},
    {"nul_in_a_key", withNul("{\"segments\": [{\"fr", "om\": [0, 0]}]}"), "1:19: a NUL byte (a scene file is text)"},
    {"nul_after_an_error", withNul("{\"lights\": [],\n", ""), "2:1: a NUL byte (a scene file is text)"},
    // Positions: a byte-order mark is no character; CR, LF and CR LF are one line break each.
    {"byte_order_mark", "\xEF\xBB\xBF{\"light\": []}", "1:2: unknown key \"light\" (a scene has \"segments\" and may have \"shapes\", \"lights\", \"$schema\", \"name\", \"description\")"},
    {"byte_order_mark_then_syntax", "\xEF\xBB\xBF}", "1:1: not JSON: syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal"},
    {"cr_line_breaks", "{\r\"segments\": [],\r\r \"x\": 1}", "4:2: unknown key \"x\" (a scene has \"segments\" and may have \"shapes\", \"lights\", \"$schema\", \"name\", \"description\")"},
    {"crlf_line_breaks", "{\r\n\"segments\": [],\r\n\r\n \"x\": 1}", "4:2: unknown key \"x\" (a scene has \"segments\" and may have \"shapes\", \"lights\", \"$schema\", \"name\", \"description\")"},
    {"lf_then_cr_is_two_breaks", "{\"segments\": []\n\r,\"x\": 1}", "3:2: unknown key \"x\" (a scene has \"segments\" and may have \"shapes\", \"lights\", \"$schema\", \"name\", \"description\")"},
    // A glass loop that crosses or touches itself, where it starts; each has a positive area.
    {"glass_bow_tie", segmentText(R"({"from": [0, 0], "to": [4, 0], "color": [1, 1, 1], "material": "glass"},
 {"from": [4, 0], "to": [0, 2], "color": [1, 1, 1], "material": "glass"},
 {"from": [0, 2], "to": [2, 2], "color": [1, 1, 1], "material": "glass"},
 {"from": [2, 2], "to": [0, 0], "color": [1, 1, 1], "material": "glass"})"), "1:15: segments 1 to 4: a glass loop must not cross or touch itself"},
    {"glass_corner_on_a_side", segmentText(GOOD + R"(,
 {"from": [0, 0], "to": [4, 0], "color": [1, 1, 1], "material": "glass"},
 {"from": [4, 0], "to": [4, 2], "color": [1, 1, 1], "material": "glass"},
 {"from": [4, 2], "to": [2, 0], "color": [1, 1, 1], "material": "glass"},
 {"from": [2, 0], "to": [0, 2], "color": [1, 1, 1], "material": "glass"},
 {"from": [0, 2], "to": [0, 0], "color": [1, 1, 1], "material": "glass"})"), "2:2: segments 2 to 6: a glass loop must not cross or touch itself"},
    {"crlf_before_a_syntax_error", "{\"segments\":\r\n [}", "2:3: not JSON: syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal"},
    {"lines_and_characters", "{\"segments\": [\n\t{\"from\": [0, 0], \"to\": [1, 0],\n  \"color\": [1, 1, 1], \"é\": 1}]}", "3:23: segment 1: unknown key \"é\" (a segment has \"from\", \"to\", \"color\", \"emissive\", \"spectrum\", \"material\", \"roughness\", \"ior\", \"absorption\" and \"reflectance\")"},
};

// A row may break more than one rule, and its expected message then settles which comes first.
// from_number also lacks "to" and "color" but is refused for its bad value, and nul_after_an_error
// is unfinished JSON but is refused for its NUL byte.
class BadSceneText : public testing::TestWithParam<BadCase> {};

TEST_P(BadSceneText, IsRefusedWithFileLineColumnAndReason) {
    std::vector<Segment> segments(1);   // left over from an earlier use: must be emptied
    // Starts with one light for the same reason: a refused scene must not leave earlier lights
    // standing beside an emptied list of segments.
    std::vector<PointLight> lights(1);
    std::string error;
    // The lights vector is passed because without one the "lights" key itself is refused, and the
    // light rows would not reach their own errors. The nullptr stands for the optional
    // SceneFileInfo.
    EXPECT_FALSE(parseSceneText("scene.json", GetParam().text, segments, error, nullptr, &lights));
    // The whole message is compared, position included. A missing key has no place of its own, so
    // it is reported at the closing brace of the object that lacks it: column 48 in missing_from,
    // column 2 for the empty root "{}".
    EXPECT_EQ(error, "scene.json:" + GetParam().expected);
    // A message must stay on one line even when a key decodes to text with a newline, as in
    // key_with_newline_and_quote. Because the message already had to equal the expected text, this
    // also keeps a newline from slipping into a row of the table.
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_TRUE(segments.empty());
    EXPECT_TRUE(lights.empty());
}

// The last argument names each test after its row, so one row can be run alone with a filter that
// ends in, say, "/from_long".
INSTANTIATE_TEST_SUITE_P(Table, BadSceneText, testing::ValuesIn(BAD_CASES),
                         [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.what); });

// For texts that must load. It uses EXPECT and not ASSERT because a fatal assertion needs a
// function that returns nothing. After a refusal the caller still gets the vector back, so callers
// that index into it check its size first. No lights vector is passed, so the text must have no
// "lights" key.
std::vector<Segment> parsed(const std::string& text) {
    std::vector<Segment> segments;
    std::string error;
    EXPECT_TRUE(parseSceneText("scene.json", text, segments, error)) << error;
    return segments;
}

// The renderer reads scenes with subnormals flushed to zero (its fast float
// mode); reading must not depend on that.  On SSE arithmetic (64-bit builds,
// as in scripts/sanitize.sh's thread job) a flushed mode let -1e-45 through
// as a colour; on the x87 the mode has no effect and this checks the same.
TEST(SceneText, NeitherRefusalsNorValuesDependOnTheFloatMode) {
    // Flushing results to zero and treating inputs as zero are separate bits. Each is tried alone
    // and then both together, since a reader could pass under one and fail under the other.
    const uint32_t modes[] = {MXCSR_FTZ, MXCSR_DAZ, MXCSR_FTZ | MXCSR_DAZ};
    // 1e-45 rounds to 2^-149, the smallest subnormal. -1.1754942e-38 is just short of the smallest
    // normal magnitude, 2^-126 or about 1.17549435e-38. Both would turn into zeros if they went
    // through flushed arithmetic on their way into the segment.
    const std::string tiny = segmentText(R"({"from": [1e-45, -1.1754942e-38], "to": [1, 0], "color": [1e-45, 0, 1]})");
    for (const uint32_t mode : modes) {
        MxcsrGuard guard;
        // The mode bits are added to the saved word, so rounding and exception masks keep their
        // settings. The mode stays on while the checks below run, which is why those compare
        // integers and not floats.
        writeMxcsr(guard.saved | mode);
        // Every row runs again under each mode and must give the same message to the letter. These
        // are not separate tests here, so the row's name and the mode are put into the failure
        // output.
        for (const BadCase& bad : BAD_CASES) {
            std::vector<Segment> segments;
            std::vector<PointLight> lights;
            std::string error;
            EXPECT_FALSE(parseSceneText("scene.json", bad.text, segments, error, nullptr, &lights))
                << bad.what << ", MXCSR " << mode;
            EXPECT_EQ(error, "scene.json:" + bad.expected) << bad.what << ", MXCSR " << mode;
        }
        const auto segments = parsed(tiny);
        // The low six bits are sticky flags that ordinary arithmetic raises, for instance when a
        // result is rounded, so they may differ after a parse. DAZ is bit 6, just above the mask,
        // and is still compared.
        const uint32_t control = ~0x3fu;   // the mode bits, not the exception flags
        EXPECT_EQ(readMxcsr() & control, (guard.saved | mode) & control) << "the caller's mode is restored";
        // Stops here when the parse was refused and returned nothing, before segments[0] is read.
        ASSERT_EQ(segments.size(), 1u);
        EXPECT_EQ(bitsOf(segments[0].x0), 1u) << "the smallest subnormal, not zero";
        // The sign bit, an exponent of zero and all 23 fraction bits set.
        EXPECT_EQ(bitsOf(segments[0].y0), 0x807fffffu) << "the largest negative subnormal";
        EXPECT_EQ(bitsOf(segments[0].color.r), 1u);
    }
}

TEST(SceneText, SegmentsKeepFileOrderAndEmissiveDefaultsToFalse) {
    // The first object gives its keys in the reverse of the usual order and leaves out "emissive",
    // and the third writes false. Both must end as not emissive, with each coordinate in the field
    // its key names.
    const auto segments = parsed(segmentText(
        R"({"color": [0.5, 0, 2], "to": [0.1, 0.2], "from": [-0.3, 0.4]},
           {"from": [1, 2], "to": [3, 4], "color": [4, 4, 4], "emissive": true},
           {"from": [5, 6], "to": [7, 8], "color": [0, 0, 0], "emissive": false})"));
    ASSERT_EQ(segments.size(), 3u);
    // The literal and the text name the same decimal, and both become the float nearest to it, so
    // plain equality is right here and no tolerance is needed.
    EXPECT_EQ(segments[0].x0, -0.3f);
    EXPECT_EQ(segments[0].y0, 0.4f);
    EXPECT_EQ(segments[0].x1, 0.1f);
    EXPECT_EQ(segments[0].y1, 0.2f);
    EXPECT_EQ(segments[0].color.r, 0.5f);
    EXPECT_EQ(segments[0].color.b, 2.0f);
    EXPECT_FALSE(segments[0].emissive);
    EXPECT_EQ(segments[1].x0, 1.0f);
    EXPECT_TRUE(segments[1].emissive);
    EXPECT_EQ(segments[2].y1, 8.0f);
    EXPECT_FALSE(segments[2].emissive);
}

TEST(SceneText, MaterialsTakeTheirKeysAndDefaults) {
    // The glass segments stand in threes because a lone one is refused as an open end; each three
    // form a counter-clockwise triangle. The first of them gives "roughness" and "ior" before
    // "material", so whether a key suits the material can be settled only after the material is
    // known.
    const auto segments = parsed(segmentText(
        R"({"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "material": "diffuse"},
           {"from": [0, 0], "to": [1, 0], "color": [0.9, 0.9, 0.9], "material": "mirror"},
           {"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "material": "mirror", "roughness": 0.25, "emissive": false},
           {"roughness": 0.5, "ior": 1.33, "material": "glass", "from": [0, 0], "to": [1, 0], "color": [1, 1, 1]},
           {"from": [1, 0], "to": [0, 1], "color": [1, 1, 1], "material": "glass", "ior": 1.33, "roughness": 0.5},
           {"from": [0, 1], "to": [0, 0], "color": [1, 1, 1], "material": "glass", "roughness": 0.5, "ior": 1.33},
           {"from": [5, 0], "to": [6, 0], "color": [1, 1, 1], "material": "glass", "absorption": [0, 0.5, 2]},
           {"from": [6, 0], "to": [5, 1], "color": [1, 1, 1], "material": "glass", "absorption": [0, 0.5, 2]},
           {"from": [5, 1], "to": [5, 0], "color": [1, 1, 1], "material": "glass", "absorption": [0, 0.5, 2]},
           {"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "material": "splitter"},
           {"reflectance": 0.25, "from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "material": "splitter"})"));
    ASSERT_EQ(segments.size(), 11u);
    // The second triangle gives only "absorption", so the index 1.5 and the roughness 0 expected
    // for it are what a glass segment gets when the file leaves them out.
    const Material rough = glassMaterial(1.33f, 0.5f), absorbing = glassMaterial(1.5f, 0.0f, Color{0.0f, 0.5f, 2.0f});
    // In file order, one entry for each segment. The first splitter gives no "reflectance" and
    // must get 0.5, the second gives 0.25.
    const Material expected[] = {Material{},
                                 mirrorMaterial(),
                                 mirrorMaterial(0.25f),
                                 rough, rough, rough,
                                 absorbing, absorbing, absorbing,
                                 materialOf("splitter", {{"reflectance", 0.5f}}),
                                 materialOf("splitter", {{"reflectance", 0.25f}})};
    // The loop runs over the parsed segments, and the size check above keeps it inside the eleven
    // expected entries. A segment added to the text needs a new entry and a new count.
    for (size_t i = 0; i < segments.size(); ++i) EXPECT_TRUE(segments[i].material == expected[i]) << i;
    // A mirror keeps its "color" beside its material, and the comparison of materials above does
    // not look at it.
    EXPECT_EQ(segments[1].color.r, 0.9f);
    EXPECT_TRUE(Segment{}.material == Material{});   // a file without "material" is the window's kind
    EXPECT_STREQ(surfaceKindOf(Material{}).name, "diffuse");
}

// A loop closes where its first segment starts; loops may follow one another,
// and diffuse segments stand between them.
TEST(SceneText, GlassLoopsCloseCounterClockwise) {
    // The loops accepted in this test have a positive area by the shoelace sum: 0.5 for this
    // triangle, 1 for the square and 1 for the concave loop at the end. The row glass_clockwise
    // visits the same three corners the other way round, gets -0.5 and is refused.
    const std::string triangle =
        R"({"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "material": "glass"},
           {"from": [1, 0], "to": [0, 1], "color": [1, 1, 1], "material": "glass"},
           {"from": [0, 1], "to": [0, 0], "color": [1, 1, 1], "material": "glass"})";
    // Lies at x from 2 to 3, clear of the triangle, which ends at x = 1. The two share no corner,
    // so neither can be taken for a continuation of the other.
    const std::string square =
        R"({"from": [2, 0], "to": [3, 0], "color": [1, 1, 1], "material": "glass"},
           {"from": [3, 0], "to": [3, 1], "color": [1, 1, 1], "material": "glass"},
           {"from": [3, 1], "to": [2, 1], "color": [1, 1, 1], "material": "glass"},
           {"from": [2, 1], "to": [2, 0], "color": [1, 1, 1], "material": "glass"})";
    EXPECT_EQ(parsed(segmentText(triangle)).size(), 3u);
    EXPECT_EQ(parsed(segmentText(triangle + ", " + square)).size(), 7u);   // back to back: the square starts anew
    // One diffuse segment, four of the square, one diffuse and three of the triangle make nine. A
    // diffuse segment may follow a loop that has closed; inside an open loop it is an error, as in
    // glass_then_diffuse.
    EXPECT_EQ(parsed(segmentText(GOOD + ", " + square + ", " + GOOD + ", " + triangle)).size(), 9u);
    // A concave loop is counter-clockwise by its area, whatever one corner turns.
    EXPECT_EQ(parsed(segmentText(
                  R"({"from": [0, 0], "to": [2, 0], "color": [1, 1, 1], "material": "glass"},
                     {"from": [2, 0], "to": [1, 0.5], "color": [1, 1, 1], "material": "glass"},
                     {"from": [1, 0.5], "to": [2, 2], "color": [1, 1, 1], "material": "glass"},
                     {"from": [2, 2], "to": [0, 0], "color": [1, 1, 1], "material": "glass"})"))
                  .size(),
              4u);
}

TEST(SceneText, PointLightsKeepFileOrder) {
    std::vector<Segment> segments;
    std::vector<PointLight> lights(3);   // left over from an earlier use: replaced
    std::string error;
    // "lights" comes before "segments", and in the first light "power" comes before "at": neither
    // order may matter. The second light has a power of [0, 0, 0], which is allowed, since zero is
    // not negative.
    ASSERT_TRUE(parseSceneText("scene.json",
                               R"({"lights": [{"power": [2, 0.5, 0], "at": [0.25, -0.125]}, {"at": [1, 2], "power": [0, 0, 0]}],
                                   "segments": [)" + GOOD + "]}",
                               segments, error, nullptr, &lights))
        << error;
    EXPECT_EQ(segments.size(), 1u);
    // The vector came in with three lights. A count of two shows that they were replaced and not
    // added to, and makes the indexing below valid.
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_EQ(lights[0].x, 0.25f);
    EXPECT_EQ(lights[0].y, -0.125f);
    EXPECT_EQ(lights[0].power.r, 2.0f);
    EXPECT_EQ(lights[0].power.g, 0.5f);
    EXPECT_EQ(lights[0].power.b, 0.0f);
    EXPECT_EQ(lights[1].x, 1.0f);
    EXPECT_EQ(lights[1].y, 2.0f);
    // The same vector again, now holding two lights, with a text that has no "lights" key. It must
    // be emptied and not left alone, or the lights of one scene would carry over into the next.
    EXPECT_TRUE(parseSceneText("scene.json", segmentText(GOOD), segments, error, nullptr, &lights)) << error;
    EXPECT_TRUE(lights.empty());
}

// Each type's keys land in its own fields, "type" before or after them; a
// spread of exactly 360 is the whole circle; "type": "point" is the default.
TEST(SceneText, SpotLightsAndBeamsReadTheirKeys) {
    std::vector<Segment> segments;
    std::vector<PointLight> lights;
    std::string error;
    // The first light gives "type" last, so its other keys are read before it is known which of
    // them the light may have. Its angle of -90 shows that, unlike a spread, an angle may be
    // negative.
    ASSERT_TRUE(parseSceneText("scene.json", lightText(R"({"at": [0.5, -1], "angle": -90, "spread": 360, "power": [1, 2, 3], "type": "spot"},
        {"type": "beam", "from": [-0.25, 0.75], "to": [0.25, 0.5], "power": [4, 5, 6]},
        {"type": "spot", "at": [0, 0], "angle": 1e-3, "spread": 1e-3, "power": [1, 1, 1]},
        {"type": "point", "at": [3, 4], "power": [1, 1, 1]})"),
                               segments, error, nullptr, &lights))
        << error;
    ASSERT_EQ(lights.size(), 4u);
    EXPECT_EQ(lights[0].kind, LightKind::Spot);
    EXPECT_EQ(lights[0].x, 0.5f);
    EXPECT_EQ(lights[0].y, -1.0f);
    EXPECT_EQ(lights[0].angleDegrees, -90.0f);
    // The upper end of the range is included: 360 is accepted here, while the row spot_spread_over
    // refuses 360.0001.
    EXPECT_EQ(lights[0].spreadDegrees, 360.0f);
    EXPECT_EQ(lights[0].power.b, 3.0f);
    EXPECT_EQ(lights[1].kind, LightKind::Beam);
    // A beam's "from" goes into x and y, the fields that hold "at" for a point or a spot light,
    // and its "to" goes into toX and toY.
    EXPECT_EQ(lights[1].x, -0.25f);
    EXPECT_EQ(lights[1].y, 0.75f);
    EXPECT_EQ(lights[1].toX, 0.25f);
    EXPECT_EQ(lights[1].toY, 0.5f);
    EXPECT_EQ(lights[1].power.g, 5.0f);
    EXPECT_EQ(lights[2].angleDegrees, 1e-3f);
    // A thousandth of a degree is above 0 and so accepted; the lower end itself is refused in
    // spot_spread_zero.
    EXPECT_EQ(lights[2].spreadDegrees, 1e-3f);
    EXPECT_EQ(lights[3].kind, LightKind::Point);
    EXPECT_EQ(lights[3].x, 3.0f);
}

TEST(SceneText, ACallerThatTakesNoPointLightsHasThemRefused) {
    std::vector<Segment> segments;
    std::string error;
    // The list is empty and is still refused: the key counts, not what it holds. The error stands
    // at the key, which follows one space on the second line. A caller without a place for lights
    // therefore learns of them and does not lose them silently.
    EXPECT_FALSE(parseSceneText("scene.json", "{\"segments\": [],\n \"lights\": []}", segments, error));
    EXPECT_EQ(error, "scene.json:2:2: \"lights\": point lights are not read here");
}

TEST(SceneText, HoldsAtMost1024PointLights) {
    const std::string light = R"({"at": [0, 0], "power": [1, 1, 1]})";
    std::string body = light;
    // Starts at 1 because the body already holds one light, so exactly SCENE_FILE_MAX_LIGHTS come
    // out. No space follows the comma, so each light after the first starts light.size() + 1
    // characters after the one before.
    for (size_t i = 1; i < SCENE_FILE_MAX_LIGHTS; ++i) body += "," + light;
    std::vector<Segment> segments;
    std::vector<PointLight> lights;
    std::string error;
    EXPECT_TRUE(parseSceneText("scene.json", lightText(body), segments, error, nullptr, &lights)) << error;
    EXPECT_EQ(lights.size(), SCENE_FILE_MAX_LIGHTS);
    // One light more than the limit. The vector still holds the lights of the accepted parse, so
    // the last check of this test shows that a refusal clears them.
    EXPECT_FALSE(parseSceneText("scene.json", lightText(body + "," + light), segments, error, nullptr, &lights));
    // 29 is the first column of the body in lightText. A light has 34 characters and its comma one
    // more, so with 1024 lights before it the brace is at 29 + 1024 * 35 = 35869.
    const size_t column = 29 + SCENE_FILE_MAX_LIGHTS * (light.size() + 1);   // the 1025th light's brace
    // The limit is spelled out in this text, so it has to be kept in step with
    // SCENE_FILE_MAX_LIGHTS by hand.
    EXPECT_EQ(error, "scene.json:1:" + std::to_string(column) + ": more than 1024 lights");
    EXPECT_TRUE(lights.empty());
}

TEST(SceneText, TheRootsTextKeysAreReadInAnyOrderAndAreOptional) {
    std::vector<Segment> segments;
    std::string error;
    SceneFileInfo info;
    const std::string text = "{\"description\": \"A bar \\\"lit\\\" from \\u00e9\", \"segments\": [" + GOOD +
                             "], \"name\": \"\", \"$schema\": \"../scene.schema.json\"}";
    ASSERT_TRUE(parseSceneText("scene.json", text, segments, error, &info)) << error;
    EXPECT_EQ(segments.size(), 1u);
    EXPECT_EQ(info.description, "A bar \"lit\" from \xC3\xA9");
    EXPECT_EQ(info.name, "");
    EXPECT_EQ(info.schema, "../scene.schema.json");

    // Filled beforehand to show that keys a text leaves out clear their fields, so nothing of an
    // earlier scene's description is kept.
    SceneFileInfo untouched{"s", "n", "d"};
    ASSERT_TRUE(parseSceneText("scene.json", segmentText(GOOD), segments, error, &untouched)) << error;
    // The three joined together are empty only if each of them is.
    EXPECT_EQ(untouched.schema + untouched.name + untouched.description, "");
}

TEST(SceneText, AnEmptyListIsAnEmptySceneAndWhitespaceAndAByteOrderMarkAreAllowed) {
    // A byte-order mark, a space, a newline and a tab come before the brace, and CR LF follows the
    // end. parsed fails the test by itself on a refusal, so the empty vector here means an
    // accepted scene without segments and not an error gone unnoticed.
    EXPECT_TRUE(parsed("\xEF\xBB\xBF \n\t{ \"segments\" : [ ] }\r\n").empty());
}

// Each decimal, read straight to float, and the float it must become.  The
// double-rounding cases lie just past the midpoint between two floats, by
// less than half a double's step: going through the nearest double lands on
// the midpoint, which then rounds to the even float, the wrong one.
struct NumberCase {
    const char* text;
    // Bits and not a float, since -0 and 0 would compare equal, and a float literal would rest on
    // the compiler's own rounding of the decimal.
    uint32_t bits;
};

// The midpoint of 1 and 1 + 2^-23 is 1.000000059604644775390625. The third row exceeds it by
// 1e-25, while doubles just above 1 are about 2.2e-16 apart, so the nearest double is the midpoint
// itself. Rounding that to a float goes to the even neighbour, 1 with bits 3f800000, where
// 3f800001 is right.
const NumberCase NUMBER_CASES[] = {
    {"0.1", 0x3dcccccd},
    {"-0.124", 0xbdfdf3b6},   // the window's red bar
    {"1.0000000596046447753906251", 0x3f800001},   // above the midpoint of 1 and 1 + 2^-23
    {"1.0000000596046447753906249", 0x3f800000},   // below it
    {"1.00000017881393432617187499", 0x3f800001},  // below the midpoint of 1 + 2^-23 and 1 + 2^-22
    {"-0", 0x80000000},       // a negative zero stays negative
    {"0e0", 0x00000000},
    {"1E2", 0x42c80000},
    {"1000000", 0x49742400},
    {"-1000000.0", 0xc9742400},
    {"999999.99", 0x49742400},    // rounds up to 10^6, the limit itself
    {"0.5000000298023223876953125", 0x3f000000},   // exactly between two floats: to the even one
    {"1e-50", 0x00000000},        // below the smallest float: zero
};

TEST(SceneText, EveryNumberIsTheFloatNearestToTheDecimal) {
    // Just below 10^6 floats are 0.0625 apart, so 999999.99 becomes 1000000. The limit is held
    // against the decimal and not the rounded float: -1000000.01 would round to -1000000, yet
    // beyond_million_before_rounding refuses it.
    for (const NumberCase& c : NUMBER_CASES) {
        // The number under test is the x of "from". The two ends differ in y, 5 against 1, so the
        // segment does not have zero length even in the rows where x comes out as 1.
        const auto segments =
            parsed(segmentText("{\"from\": [" + std::string(c.text) + ", 5], \"to\": [1, 1], \"color\": [1, 1, 1]}"));
        ASSERT_EQ(segments.size(), 1u) << c.text;
        EXPECT_EQ(bitsOf(segments[0].x0), c.bits) << c.text;
    }
}

std::string manySegments(size_t count) {
    std::string body;
    // The comma goes before each segment but the first and has no space after it, so segments
    // start GOOD.size() + 1 characters apart. The column computed in the next test depends on
    // that. A count of 0 gives an empty list.
    for (size_t i = 0; i < count; ++i) body += (i ? "," : "") + GOOD;
    return segmentText(body);
}

TEST(SceneText, HoldsAtMostAMillionSegments) {
    // Exactly the limit is accepted. The text is about 51 million characters long, and a second
    // one of that size is built below, so this test is heavy on memory.
    EXPECT_EQ(parsed(manySegments(SCENE_FILE_MAX_SEGMENTS)).size(), SCENE_FILE_MAX_SEGMENTS);
    std::vector<Segment> segments;
    std::string error;
    EXPECT_FALSE(parseSceneText("scene.json", manySegments(SCENE_FILE_MAX_SEGMENTS + 1), segments, error));
    // 15 is the first column of the body in segmentText. GOOD has 50 characters and its comma one
    // more, so the brace is at 15 + 1000000 * 51 = 51000015.
    const size_t column = 15 + SCENE_FILE_MAX_SEGMENTS * (GOOD.size() + 1);   // the 1 000 001st segment's brace
    EXPECT_EQ(error, "scene.json:1:" + std::to_string(column) + ": more than 1000000 segments");
    // The refusal comes only after a million valid segments, and none of them may remain: a scene
    // is taken whole or not at all.
    EXPECT_TRUE(segments.empty());
}

TEST(SceneText, DeepNestingIsRefusedAtTheFirstWrongArray) {
    std::vector<Segment> segments;
    std::string error;
    // A reader that went one call deeper for each bracket could run out of stack here. The error
    // must be about the first bracket and not about the end of the text, which shows that the root
    // is judged before anything inside it.
    EXPECT_FALSE(parseSceneText("scene.json", std::string(100000, '['), segments, error));
    EXPECT_EQ(error, "scene.json:1:1: a scene must be an object {\"segments\": [...]}, not an array");
}

// ---- files ----

class SceneFileOnDisk : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X in place, so this must be a writable array and not a pointer
        // to a literal. Each test gets a folder of its own, so tests run side by side do not meet.
        char pattern[] = "/tmp/scene_file_test.XXXXXX";
        // If this fails, googletest skips the test body but still calls TearDown, which then finds
        // folder_ empty and nothing in created_.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        // The files go first, since rmdir removes only an empty folder. unlink takes away a link
        // and not its target. Its result is ignored because a name is listed before its file
        // exists.
        for (const std::string& name : created_) unlink(name.c_str());
        rmdir(folder_.c_str());
    }
    // Lists the name for TearDown before the caller creates anything there. A file made in the
    // folder without it would stay behind and keep the folder from being removed.
    std::string path(const std::string& name) {
        created_.push_back(folder_ + "/" + name);
        return created_.back();
    }
    std::string write(const std::string& name, const std::string& text) {
        const std::string file = path(name);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is returned and the file is read.
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    // For files that must be refused: it fails the test if the loader accepts one, and hands back
    // the message for the caller to compare. The vector is the caller's, so a test can also check
    // what became of it.
    std::string load(const std::string& file, std::vector<Segment>& segments) {
        std::string error;
        EXPECT_FALSE(loadSceneFile(file, segments, error));
        return error;
    }

    std::string folder_;
    std::vector<std::string> created_;
};

TEST_F(SceneFileOnDisk, MessagesNameThePath) {
    // On the second line two spaces come first, the key fills columns 3 to 12, and after the colon
    // and a space the 1 stands at column 15. The same position form follows the real path here as
    // follows "scene.json" in the table.
    const std::string file = write("bad.json", "{\n  \"segments\": 1}");
    std::vector<Segment> segments;
    EXPECT_EQ(load(file, segments), file + ":2:15: \"segments\" must be an array of segments, not a number");
}

TEST_F(SceneFileOnDisk, RefusesWhatIsNotARegularFile) {
    std::vector<Segment> segments;
    // The folder of the test serves as the path. It has a message of its own, apart from the one
    // for pipes and devices.
    EXPECT_EQ(load(folder_, segments), folder_ + ": is a folder, not a scene file");
    const std::string pipe = path("pipe.json");
    // Mode 0600 lets the owner read the pipe, so the refusal cannot come from a lack of
    // permission. An ordinary open of a pipe for reading already blocks until a writer comes, so
    // the loader has to learn what the path is without one.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // No writer ever opens the pipe: reading it would wait for ever.
    EXPECT_EQ(load(pipe, segments), pipe + ": is not a regular file (a pipe, a device or a socket), not a scene file");
    // This device has no end, so a loader that read up to the end of the file would not return.
    // The refusal has to rest on the kind of file.
    EXPECT_EQ(load("/dev/zero", segments),
              "/dev/zero: is not a regular file (a pipe, a device or a socket), not a scene file");
    // The path is put together by hand and not with path(), as nothing is created there to remove.
    // The reason given is the system's own text for a missing file.
    EXPECT_EQ(load(folder_ + "/missing.json", segments), folder_ + "/missing.json: No such file or directory");
}

TEST_F(SceneFileOnDisk, ReadsThroughALinkToAFile) {
    const std::string file = write("real.json", segmentText(GOOD));
    const std::string link = path("link.json");
    // The check for a regular file has to look at the link's target; looking at the link itself
    // would refuse it. Both names went through path(), so TearDown removes the link as well as the
    // file.
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    std::vector<Segment> segments;
    std::string error;
    EXPECT_TRUE(loadSceneFile(link, segments, error)) << error;
    EXPECT_EQ(segments.size(), 1u);
}

TEST_F(SceneFileOnDisk, Accepts256MebibytesAndNotOneByteMore) {
    std::string text = segmentText(GOOD);
    // Whitespace after the scene is allowed, so the padding brings the file to exactly the largest
    // size, 268435456 bytes, without changing what the scene holds.
    text.resize(SCENE_FILE_MAX_BYTES, ' ');
    const std::string largest = write("largest.json", text);
    std::vector<Segment> segments;
    std::string error;
    EXPECT_TRUE(loadSceneFile(largest, segments, error)) << error;
    EXPECT_EQ(segments.size(), 1u);

    text += ' ';
    // Written under a second name, so both large files stay on disk until TearDown and the test
    // needs a little over 512 MiB free under /tmp.
    const std::string tooLarge = write("too-large.json", text);
    // The vector still holds the segment of the accepted file, so the check after this one shows
    // that a refusal for size empties it too, though no text was parsed.
    EXPECT_EQ(load(tooLarge, segments), tooLarge + ": is larger than 256 MiB, the most a scene file may hold");
    EXPECT_TRUE(segments.empty());
}

// ---- scenes/demo.json ----

TEST(DemoSceneFile, PreparesToTheWindowsSceneBitForBit) {
    std::vector<Segment> segments;
    std::string error;
    // The folder macro is joined to the name as adjacent literals, so it must expand to a string
    // literal.
    ASSERT_TRUE(loadSceneFile(SEGTRACE_SCENES_DIR "/demo.json", segments, error)) << error;

    Scene fromFile;
    // Added in file order, since the prepared segments are compared index by index below, and
    // prepared only after the last one is in.
    for (const Segment& s : segments) fromFile.addSegment(s);
    fromFile.prepare();
    Scene window;
    // With the default light position, which demo.json has to match. Its preparedCount is read
    // below with no call of prepare() here, so buildDemoScene has to leave the scene prepared.
    buildDemoScene(window, LightPosition{});

    ASSERT_EQ(fromFile.preparedCount, window.preparedCount);
    // Two empty scenes would also have equal counts, and the loop below would then compare
    // nothing.
    ASSERT_EQ(window.preparedCount, 3u);
    for (uint32_t i = 0; i < window.preparedCount; ++i) {
        const PreparedSegment& a = fromFile.prepared[i];
        const PreparedSegment& b = window.prepared[i];
        // Listed one by one and not compared as raw memory, so padding cannot matter. The failure
        // message counts fields in this order: 0 is originX, 4 and 5 are the two values of
        // normalX, 8 to 10 the colour. A float added to PreparedSegment is compared only once it
        // stands in both lists.
        const float fieldsA[] = {a.originX, a.originY, a.edgeX, a.edgeY, a.normalX[0], a.normalX[1],
                                 a.normalY[0], a.normalY[1], a.color.r, a.color.g, a.color.b};
        const float fieldsB[] = {b.originX, b.originY, b.edgeX, b.edgeY, b.normalX[0], b.normalX[1],
                                 b.normalY[0], b.normalY[1], b.color.r, b.color.g, b.color.b};
        for (size_t f = 0; f < sizeof fieldsA / sizeof fieldsA[0]; ++f) {
            // A -0 on one side and a 0 on the other would pass as equal floats, yet they can lead
            // to different results later, such as infinities of opposite sign when divided by.
            EXPECT_EQ(bitsOf(fieldsA[f]), bitsOf(fieldsB[f])) << "segment " << i << " field " << f;
        }
        EXPECT_EQ(a.emissive, b.emissive) << "segment " << i;
    }
}

}  // namespace

// ---- The surface kinds' declarations against the files written by hand ----

std::string fileText(const std::string& path) {
    // A file that cannot be opened gives an empty string and no error. The schema test still
    // notices: parsing an empty text as JSON throws, and no word is found in an empty dictionary.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every kind and every key it declares is in the schema, with the same
// type, range and default, and in the fuzzer's dictionary: a kind or key
// added to the registry and forgotten in either fails here.
TEST(SurfaceKindDeclarations, AreInTheSchemaAndTheFuzzDictionary) {
    const nlohmann::json schema =
        nlohmann::json::parse(fileText(SEGTRACE_SOURCE_DIR "/io/scene_file/scene.schema.json"));
    // On a const object the json library's [] neither inserts a missing key nor reports it with an
    // exception, so the schema has to keep this path for the lookup to be valid.
    const nlohmann::json& properties = schema["$defs"]["segment"]["properties"];
    const std::string dictionary = fileText(SEGTRACE_SOURCE_DIR "/fuzz/scene_file.dict");
    // A dictionary entry is a JSON string with its quotes escaped, so the kind glass is looked for
    // as "\"glass\"". The quotes on both sides make it a match of the whole word: "ior" is not
    // found inside a longer key.
    const auto inDictionary = [&](const std::string& word) {
        return dictionary.find("\"\\\"" + word + "\\\"\"") != std::string::npos;
    };
    const nlohmann::json& kinds = properties["material"]["enum"];
    // The loop walks the registry, so by itself it would not notice a kind that only the schema
    // has; equal sizes rule that out. The names are compared by index, so the schema must also
    // list them in the registry's order.
    ASSERT_EQ(kinds.size(), static_cast<size_t>(SurfaceKinds::count));
    for (int k = 0; k < SurfaceKinds::count; ++k) {
        const SurfaceKindInfo kind = surfaceKind(k);
        EXPECT_EQ(kinds[k], kind.name);
        EXPECT_TRUE(inDictionary(kind.name)) << kind.name;
        for (int i = 0; i < kind.keyCount; ++i) {
            const MaterialKey& key = kind.keys[i];
            // Fatal, because the next lookup is made on a const object, where a missing key must
            // not be asked for.
            ASSERT_TRUE(properties.contains(key.name)) << kind.name << ": " << key.name;
            EXPECT_TRUE(inDictionary(key.name)) << key.name;
            const nlohmann::json& p = properties[key.name];
            // A number has its limits on the property itself. A triple is an array, and its limits
            // stand under "items", once for all three numbers.
            const nlohmann::json& range = key.type == MaterialKey::Number ? p : p["items"];
            EXPECT_EQ(range["minimum"].get<double>(), key.least) << key.name;
            EXPECT_EQ(range["maximum"].get<double>(), key.most) << key.name;
            if (key.type == MaterialKey::Number) {
                // A number key is a number; "ior" may also name or give a law of dispersion.
                EXPECT_TRUE(p["type"] == "number" || (p["type"].is_array() && p["type"][0] == "number")) << key.name;
                // Read as a float because the declared default is one. A default of 0.1 in the
                // schema would equal 0.1f as a float, but the double 0.1 does not.
                EXPECT_EQ(p["default"].get<float>(), key.fallback) << key.name;
            } else {   // the schema's defaults are single values; a triple's is in its description
                EXPECT_EQ(p["type"], "array") << key.name;
                EXPECT_EQ(p["minItems"], 3) << key.name;
                EXPECT_EQ(p["maxItems"], 3) << key.name;
            }
        }
    }
}

// A light of every kind reads each key its kind declares, at values of its
// own, into the fields the declaration names, and leaves every other field
// of the light at its default: a key read into the wrong field fails here.
TEST(LightKindDeclarations, TheLoaderReadsEveryKeyIntoItsFields) {
    for (int k = 0; k < LightKinds::count; ++k) {
        const LightKindInfo kind = LightKinds::info(k);
        // The object is left open. Each key below brings its own leading comma, and the closing
        // brace is added in the call that parses the text.
        std::string text = std::string("{\"type\": \"") + kind.words.name + "\"";
        PointLight expected;
        // The cast relies on a kind's index in the registry being the same as its LightKind value.
        expected.kind = static_cast<LightKind>(k);
        // Multiples of an eighth are exact in binary, and here also in the six decimals
        // std::to_string prints, so the text reads back as the same floats. A kind with a point
        // and then the power gets 0.125, 0.25, 0.375, 0.5 and 0.625; as no two are equal, swapped
        // fields show.
        float next = 0.125f;   // each number its own, inside every key's range
        for (int i = 0; i < kind.keyCount; ++i) {
            const LightKey& key = kind.keys[i];
            const int count = key.type == LightKey::Number ? 1 : key.type == LightKey::Point ? 2 : 3;
            // The places where the key's numbers must land. The power has three fixed ones, and
            // the other types name theirs by pointers to members. Places a type does not use are
            // null, and the loop below stops at count before it would reach them.
            float* fields[3] = {key.type == LightKey::Power ? &expected.power.r : &(expected.*key.first),
                                key.type == LightKey::Power ? &expected.power.g
                                : key.type == LightKey::Point ? &(expected.*key.second) : nullptr,
                                key.type == LightKey::Power ? &expected.power.b : nullptr};
            // A single number is written bare, and a point or the power in brackets; the loader
            // refuses the other way round, as in light_at_number and spot_spread_array.
            text += std::string(", \"") + key.name + "\": " + (count > 1 ? "[" : "");
            for (int n = 0; n < count; ++n) {
                text += (n ? ", " : "") + std::to_string(next);
                *fields[n] = next;
                next += 0.125f;
            }
            text += count > 1 ? "]" : "";
        }
        std::vector<Segment> segments;
        std::vector<PointLight> lights;
        std::string error;
        ASSERT_TRUE(parseSceneText("scene.json", lightText(text + "}"), segments, error, nullptr, &lights))
            << kind.words.name << ": " << error;
        ASSERT_EQ(lights.size(), 1u);
        // All bytes are compared, so a stray write to a field the kind does not declare shows as
        // well. This asks for a PointLight without padding, since padding bytes may differ between
        // objects with equal fields.
        EXPECT_EQ(std::memcmp(&lights[0], &expected, sizeof(PointLight)), 0) << kind.words.name;
    }
}

// The loader reads every key of every kind, at values other than its
// default, into the slot the kind declares.
TEST(SurfaceKindDeclarations, TheLoaderReadsEveryKeyIntoItsSlot) {
    for (int k = 0; k < SurfaceKinds::count; ++k) {
        const SurfaceKindInfo kind = surfaceKind(k);
        // A single segment of such a kind would be refused as an open end, as in glass_alone, and
        // this test writes only one segment for each kind.
        if (kind.closesLoops) continue;   // glass: in MaterialsTakeTheirKeysAndDefaults, as a loop
        std::string text = R"({"from": [0, 0], "to": [1, 0], "color": [1, 1, 1], "material": ")" + std::string(kind.name) + "\"";
        // Starts from the kind's defaults, and each declared key overwrites one slot, so a value
        // that lands anywhere else in the material makes the final comparison fail.
        Material expected = defaultMaterial(k);
        for (int i = 0; i < kind.keyCount; ++i) {
            const MaterialKey& key = kind.keys[i];
            // Three eighths of the way into the range, with the upper end capped at 4 so that a
            // limit of a million still gives a small number. For "reflectance", from 0 to 1, it is
            // 0.375, while the default is 0.5. A default equal to this value would hide a key that
            // is ignored.
            const float v = static_cast<float>(key.least + (std::min(key.most, 4.0) - key.least) * 0.375);
            const std::string number = std::to_string(v);
            // std::to_string rounds to six decimals, so the text need not name v exactly. The
            // expected value is therefore read back from that same text and not taken from v.
            const float read = std::strtof(number.c_str(), nullptr);
            if (key.type == MaterialKey::Number) {
                text += ", \"" + std::string(key.name) + "\": " + number;
                expected.numbers[key.slot] = read;
            } else {
                // The zero in the middle differs from its neighbours, so one value copied into all
                // three channels, or a shifted order, shows. It also means that a triple's range
                // has to include 0.
                text += ", \"" + std::string(key.name) + "\": [" + number + ", 0, " + number + "]";
                expected.colors[key.slot] = Color{read, 0.0f, read};
            }
        }
        const auto segments = parsed(segmentText(text + "}"));
        ASSERT_EQ(segments.size(), 1u) << kind.name;
        EXPECT_TRUE(segments[0].material == expected) << kind.name;
    }
}
