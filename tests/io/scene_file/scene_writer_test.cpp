// The scene writer against the loader: every float written reads back to the same bits, and written scenes, shapes and all, reload.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "common/float_bits.h"
#include "common/shortest_decimal.h"
#include "render/bsdfs/surface_kinds.h"
#include "render/lights/light_kinds.h"
#include "render/engine.h"
#include "io/scene_file/scene_file.h"
#include "io/scene_file/scene_writer.h"

namespace {

// Callers compare the bits of what this returns, so a failed load shows up twice: once as the
// parse error with its text, once as a bit mismatch. The parse check is an EXPECT because the
// fatal ASSERT macros only work in functions that return void.
float parsedBack(float value) {
    // Through the loader itself: a one-segment scene whose first coordinate is `value`.
    const std::string text = "{\"segments\": [{\"from\": [" + shortestDecimal(value) + ", 0], \"to\": [1, 1], \"color\": [1, 1, 1]}]}";
    std::vector<Segment> segments;
    std::string error;
    EXPECT_TRUE(parseSceneText("t.json", text, segments, error)) << error << " for " << text;
    // With no segment loaded there is no coordinate to read. NAN shares its bits with no finite
    // input, so the caller's comparison fails instead of indexing an empty vector.
    return segments.empty() ? NAN : segments[0].x0;
}

TEST(SceneWriter, FloatTextIsShortAndExact) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.5f, "0.5"},     {0.1f, "0.1"},          {-0.124f, "-0.124"}, {4.0f, "4"},  {0.0f, "0"},
        {-0.0f, "-0"},     {1.0e6f, "1e+06"},      {-1.0e6f, "-1e+06"}, {0.25f, "0.25"},
        {0.1f + 0.2f, "0.3"},   // the float sum rounds to the float nearest 0.3
        {0.4f - 0.2f, "0.2"},
        {nextafterf(0.2f, 1.0f), "0.20000002"},   // the float after 0.2f needs eight digits
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shortestDecimal(c.value), c.text);
        // Compared as bits because float equality takes -0.0f and 0.0f as equal, so a lost sign on
        // "-0" would go unnoticed.
        EXPECT_EQ(bitsOf(parsedBack(c.value)), bitsOf(c.value)) << c.text;
    }
}

// Random normal floats over the loader's whole range, and the extremes, each read back by the loader to the
// same bits.  (Denormals are left out: the tests run in the programs' flush-to-zero float mode.)
TEST(SceneWriter, EveryFloatReadsBackThroughTheLoader) {
    // The seed is fixed, so a failing value turns up again on the next run with the same standard
    // library.
    std::mt19937 random(17);
    // Without arguments the distribution covers the whole range of uint32_t. Drawing bit patterns
    // rather than values spreads the samples evenly over the exponents, so tiny numbers come up as
    // often as large ones.
    std::uniform_int_distribution<uint32_t> anyBits;
    int checked = 0;
    while (checked < 3000) {
        const uint32_t bits = anyBits(random);
        const float value = floatFromBits(bits);
        // isnormal turns away zeros, denormals, infinities and NaNs, and the second test keeps to
        // magnitudes of at most 1e6. A little over half of all bit patterns pass. Rejected draws
        // are not counted, so the loop ends only after 3000 values have really been checked.
        if (!std::isnormal(value) || std::fabs(value) > 1.0e6f) continue;
        // Fatal, so a broken writer or loader stops at the first bad value instead of reporting
        // thousands.
        ASSERT_EQ(bitsOf(parsedBack(value)), bits) << shortestDecimal(value);
        ++checked;
    }
    // Edges that random draws would hardly ever hit: the smallest normal float with either sign,
    // its upper neighbour, the float just after 1, and both ends of the accepted range, which are
    // themselves included.
    for (const float tiny : {FLT_MIN, -FLT_MIN, nextafterf(FLT_MIN, 1.0f), nextafterf(1.0f, 2.0f), 1.0e6f, -1.0e6f}) {
        EXPECT_EQ(bitsOf(parsedBack(tiny)), bitsOf(tiny)) << shortestDecimal(tiny);
    }
}

// Each scene goes through sceneJson and parseSceneText and is compared field by field, by bits.
// The last scene mixes magnitudes from 1e-7 to 1e6 in one segment, so that numbers in exponent
// form are read back as coordinates too.
TEST(SceneWriter, WrittenScenesReloadSegmentForSegment) {
    const std::vector<Segment> scenes[] = {
        {},   // no segments at all
        {Segment{0.4f, 0.5f, 0.6f, 0.5f, {4.0f, 4.0f, 4.0f}, true}},
        {Segment{0.4f, 0.5f, 0.6f, 0.5f, {4.0f, 4.0f, 4.0f}, true},
         Segment{-0.124f, -0.2f, 0.124f, -0.2f, {1.0f, 0.25f, 0.25f}, false},
         Segment{static_cast<float>(0.4f - 0.2), 1e-7f, -3.5f, 1e6f, {0.0f, 0.5f, 123.456f}, true}},
    };
    for (const std::vector<Segment>& scene : scenes) {
        // Declared inside the loop so that each scene starts with an empty vector and an empty
        // error text.
        std::vector<Segment> loaded;
        std::string error;
        const std::string text = sceneJson(scene);
        ASSERT_TRUE(parseSceneText("saved.json", text, loaded, error)) << error << "\n" << text;
        // Has to be fatal: the loop below indexes loaded by the positions of scene. For the empty
        // scene this is the whole check, since the loop then does not run.
        ASSERT_EQ(loaded.size(), scene.size());
        for (size_t i = 0; i < scene.size(); ++i) {
            const Segment& s = scene[i];
            const Segment& l = loaded[i];
            EXPECT_EQ(bitsOf(l.x0), bitsOf(s.x0));
            EXPECT_EQ(bitsOf(l.y0), bitsOf(s.y0));
            EXPECT_EQ(bitsOf(l.x1), bitsOf(s.x1));
            EXPECT_EQ(bitsOf(l.y1), bitsOf(s.y1));
            EXPECT_EQ(bitsOf(l.color.r), bitsOf(s.color.r));
            EXPECT_EQ(bitsOf(l.color.g), bitsOf(s.color.g));
            EXPECT_EQ(bitsOf(l.color.b), bitsOf(s.color.b));
            EXPECT_EQ(l.emissive, s.emissive);
        }
    }
}

// Mirrors, glass (a closed counter-clockwise loop of one rough medium of index 2.4) and point lights: written,
// loaded again to the same bits, and rendered by the physically based estimators to the same bytes.
TEST(SceneWriter, MaterialsAndPointLightsRoundTripToTheSamePicture) {
    const Color white{1.0f, 1.0f, 1.0f};
    Segment mirror{-0.4f, -0.3f, 0.4f, -0.3f, {0.9f, 0.8f, 0.7f}, false, mirrorMaterial()};
    Segment roughMirror{0.45f, -0.4f, 0.45f, 0.4f, white, false, mirrorMaterial(0.25f)};
    // The material is built from a kind's name and a list of key and value pairs, here with a
    // reflectance of 0.3 set explicitly.
    Segment splitter{-0.45f, -0.2f, -0.3f, 0.3f, {0.8f, 0.9f, 1.0f}, false, materialOf("splitter", {{"reflectance", 0.3f}})};
    const float glassCorners[3][2] = {{-0.1f, 0.0f}, {0.1f, 0.0f}, {0.0f, 0.2f}};   // counter-clockwise
    std::vector<Segment> segments = {Segment{-0.2f, 0.4f, 0.2f, 0.4f, {3.0f, 2.0f, 1.0f}, true}, mirror, roughMirror,
                                     splitter};
    // The modulo joins the last corner to the first: the edges run 0 to 1, 1 to 2 and 2 to 0. Each
    // edge starts with exactly the floats the one before it ended on, so the loop is closed
    // without any tolerance.
    for (int i = 0; i < 3; ++i) {
        const float* a = glassCorners[i];
        const float* b = glassCorners[(i + 1) % 3];
        segments.push_back(Segment{a[0], a[1], b[0], b[1], {0.95f, 1.0f, 0.9f}, false,
                                   glassMaterial(2.4f, 0.1f, Color{0.5f, 2.0f, 0.0f})});
    }
    // Two lights leave kind and everything after it at their defaults; the spot and the beam set
    // the later fields. The values differ between lights, so lights that came back in another
    // order would fail.
    const std::vector<PointLight> lights = {
        {0.3f, 0.1f, {2.0f, 2.0f, 2.0f}},
        {-0.3f, 0.2f, {0.1f, 0.5f, 1e-3f}},
        {0.1f, -0.1f, {1.0f, 0.5f, 0.25f}, LightKind::Spot, 33.3f, 47.1f},
        {-0.35f, -0.1f, {0.5f, 1.0f, 1.0f}, LightKind::Beam, 0.0f, 360.0f, -0.15f, -0.12f}};

    std::vector<Segment> loaded;
    std::vector<PointLight> loadedLights;
    std::string error;
    const std::string text = sceneJson(segments, lights);
    // The nullptr skips the scene's name and description, which this test does not use. The lights
    // come back through the last argument.
    ASSERT_TRUE(parseSceneText("saved.json", text, loaded, error, nullptr, &loadedLights)) << error << "\n" << text;
    ASSERT_EQ(loaded.size(), segments.size());
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        const Segment& l = loaded[i];
        // Compares x0, y0, x1 and y1 in one go, which relies on the four floats lying next to each
        // other in Segment. A member put between them would break this check.
        EXPECT_EQ(std::memcmp(&l.x0, &s.x0, 4 * sizeof(float)), 0) << "segment " << i;
        EXPECT_EQ(std::memcmp(&l.color, &s.color, sizeof(Color)), 0) << "segment " << i;
        EXPECT_EQ(l.emissive, s.emissive) << "segment " << i;
        EXPECT_TRUE(l.material == s.material) << "segment " << i;   // every value bit for bit
    }
    ASSERT_EQ(loadedLights.size(), lights.size());
    for (size_t i = 0; i < lights.size(); ++i) {
        // Compares the whole struct, so a field the file does not carry must hold in the original
        // what the loader leaves there. When adding a light to the list, set only fields that its
        // kind writes.
        EXPECT_EQ(std::memcmp(&loadedLights[i], &lights[i], sizeof(PointLight)), 0) << "light " << i;
    }

    for (const Estimator estimator : {Estimator::Path, Estimator::Nee, Estimator::Light}) {
        EngineSettings settings;
        settings.width = settings.height = 24;
        // A single thread leaves no scheduling that could change the order of work between two
        // renders that must match byte for byte.
        settings.threads = 1;
        settings.estimator = estimator;
        Image pictures[2] = {Image(24, 24), Image(24, 24)};
        const std::vector<Segment>* sources[2] = {&segments, &loaded};
        const std::vector<PointLight>* lightSources[2] = {&lights, &loadedLights};
        // Index 0 renders the scene built in memory, index 1 the reloaded one. Each gets its own
        // Scene and Engine, so nothing accumulated in the first render reaches the second.
        // Segments and lights are both in place before prepare, and prepare runs before any pass.
        for (int k = 0; k < 2; ++k) {
            Scene scene;
            for (const Segment& s : *sources[k]) scene.addSegment(s);
            scene.pointLights = *lightSources[k];
            scene.prepare();
            Engine engine(settings);
            ASSERT_TRUE(engine.addPasses(scene, 4));
            engine.mean(pictures[k]);
        }
        const size_t pixels = 24 * 24;
        bool lit = false;
        // Guards the comparison below, which two black pictures would pass. Looking at red alone
        // is enough, as the emissive segment and all four lights have a positive red value.
        for (size_t i = 0; i < pixels; ++i) lit |= pictures[0].pixels[i].r > 0.0f;
        EXPECT_TRUE(lit) << "the picture compared is black";
        EXPECT_EQ(std::memcmp(pictures[0].pixels.get(), pictures[1].pixels.get(), pixels * sizeof(Color)), 0);
    }
}

// A light of every kind, each key its kind declares away from the default
// light's, is written and read back to the same bits: a kind's key the
// writer leaves out, or writes from the wrong field, fails here.
TEST(SceneWriter, WritesEveryKeyOfEveryLightKind) {
    std::vector<PointLight> lights;
    // Walks the table of kinds instead of naming them, so a kind added to LightKinds is tested
    // without a change here.
    for (int k = 0; k < LightKinds::count; ++k) {
        const LightKindInfo kind = LightKinds::info(k);
        PointLight light;
        light.kind = static_cast<LightKind>(k);
        // The step of 0.3 leaves room for the values one key uses. The first key may take 0.1, 0.2
        // and 0.3 as a power, the next starts at 0.4, and a point takes 0.4 and 0.45. No two
        // fields of a light share a number, which is what exposes a key written from the wrong
        // field.
        float next = 0.1f;   // each number its own, inside every key's range
        for (int i = 0; i < kind.keyCount; ++i) {
            const LightKey& key = kind.keys[i];
            if (key.type == LightKey::Power) {
                light.power = Color{next, next + 0.1f, next + 0.2f};
            } else {
                // first and second are pointers to members of PointLight, so the table itself says
                // which field a key fills. Only a Point key has a second field to set.
                light.*key.first = next;
                if (key.type == LightKey::Point) light.*key.second = next + 0.05f;
            }
            next += 0.3f;
        }
        lights.push_back(light);
    }
    const std::string text = sceneJson({}, lights);
    std::vector<Segment> loaded;
    std::vector<PointLight> loadedLights;
    std::string error;
    ASSERT_TRUE(parseSceneText("saved.json", text, loaded, error, nullptr, &loadedLights)) << error << "\n" << text;
    ASSERT_EQ(loadedLights.size(), lights.size());
    for (size_t i = 0; i < lights.size(); ++i) {
        // A key missing from the text comes back as the loader's default and so differs from the
        // value set above. The text is printed with the failure to show which key it was.
        EXPECT_EQ(std::memcmp(&loadedLights[i], &lights[i], sizeof(PointLight)), 0) << "light " << i << "\n" << text;
    }
}

// Every key of every surface kind, away from its default, is written and
// read back to the same bits: a kind's key the writer leaves out fails here.
TEST(SceneWriter, WritesEveryKeyOfEverySurfaceKind) {
    std::vector<Segment> segments;
    for (int k = 0; k < SurfaceKinds::count; ++k) {
        const SurfaceKindInfo kind = surfaceKind(k);
        Material m = defaultMaterial(k);
        for (int i = 0; i < kind.keyCount; ++i) {
            const MaterialKey& key = kind.keys[i];
            // Takes a value 30 percent of the way from the key's least to its most, with the upper
            // end capped at 4 so that a very large limit does not give an extreme value. A range
            // of 0 to 1 gives 0.3; a range of 0 to 100 gives 1.2.
            const float v = static_cast<float>(key.least + (std::min(key.most, 4.0) - key.least) * 0.3);
            if (key.type == MaterialKey::Number) {
                // The slot counts within numbers or within colors depending on the key's type, so
                // the type must be tested before the slot is used.
                m.numbers[key.slot] = v;
            } else {
                // Three different channels, so swapped or repeated channels are noticed. For a key
                // whose least is 0, the largest channel, 2v, is 60 percent of the capped range and
                // still within limits.
                m.colors[key.slot] = Color{v, 0.0f, 2.0f * v};
            }
        }
        // A kind that closes loops as a triangle, counter-clockwise; the others as one segment.
        const float y = 0.1f * static_cast<float>(k);
        // Each kind gets its own height, 0.1 apart, while a triangle is only 0.05 tall. Kind 1
        // spans 0.1 to 0.15 and kind 2 starts at 0.2, so loops of different kinds never share a
        // corner.
        const float corners[3][2] = {{0.0f, y}, {0.05f, y}, {0.0f, y + 0.05f}};
        // A kind that closes no loops gets only the first edge, the flat one from (0, y) to (0.05,
        // y).
        for (int i = 0; i < (kind.closesLoops ? 3 : 1); ++i) {
            const float* a = corners[i];
            const float* b = corners[(i + 1) % 3];
            segments.push_back(Segment{a[0], a[1], b[0], b[1], {0.5f, 0.5f, 0.5f}, false, m});
        }
    }
    std::vector<Segment> loaded;
    std::string error;
    const std::string text = sceneJson(segments, {});
    ASSERT_TRUE(parseSceneText("saved.json", text, loaded, error, nullptr, nullptr)) << error << "\n" << text;
    ASSERT_EQ(loaded.size(), segments.size());
    for (size_t i = 0; i < segments.size(); ++i) {
        // Only materials are compared; coordinates and colors are covered by the tests above.
        EXPECT_TRUE(loaded[i].material == segments[i].material) << "segment " << i << "\n" << text;
    }
}

}  // namespace

namespace {

// What a scene says about itself reads back through the loader character for character: quotes, backslashes,
// control characters and text beyond ASCII; an empty text is left out, as the loader's default.
TEST(SceneWriter, NameAndDescriptionReadBackThroughTheLoader) {
    // The second case holds the characters that need care in JSON, along with UTF-8 sequences of
    // two, three and four bytes. The last three leave out the name, the description and both.
    const SceneAbout cases[] = {
        {"Demo", "The window's scene"},
        {"quote \" and back\\slash", "tab\t, newline\n, bell\x07, escape\x1b[2J, and \xc3\xa9\xe2\x80\x94\xf0\x9f\x92\xa1"},
        {"", "a description alone"},
        {"a name alone", ""},
        {"", ""},
    };
    const std::vector<Segment> segments = {Segment{0.4f, 0.5f, 0.6f, 0.5f, {4.0f, 4.0f, 4.0f}, true}};
    for (const SceneAbout& about : cases) {
        const std::string text = sceneJson(segments, {}, about);
        std::vector<Segment> loaded;
        std::string error;
        // Fresh for every case, so a name left over from the case before cannot stand in for one
        // the loader failed to set.
        SceneFileInfo info;
        ASSERT_TRUE(parseSceneText("saved.json", text, loaded, error, &info)) << error << "\n" << text;
        EXPECT_EQ(info.name, about.name);
        EXPECT_EQ(info.description, about.description);
        EXPECT_EQ(loaded.size(), 1u);
        // Both sides are booleans: the key must be present exactly when the name is not empty.
        // Reading back alone would not tell an omitted name from one written as an empty string,
        // since both could load as empty.
        EXPECT_EQ(text.find("\"name\"") != std::string::npos, !about.name.empty()) << text;
    }
}

}  // namespace

namespace {

// A glass triangle, counter-clockwise about (x, 0), its "ior" as written.
std::string glassTriangle(float x, const std::string& ior) {
    // The result is three segment objects joined by commas, without the enclosing brackets, so
    // callers can string several triangles together. ior goes in as raw JSON: a catalogue name
    // must bring its own quotes, and a law is passed as an object.
    const float c[3][2] = {{x - 0.1f, 0.0f}, {x + 0.1f, 0.0f}, {x, 0.15f}};
    std::string out;
    for (int i = 0; i < 3; ++i) {
        const float* a = c[i];
        const float* b = c[(i + 1) % 3];
        // The separator comes before every edge but the first. Shared corners are printed from the
        // same floats, so neighbouring edges carry identical text and the loop closes when loaded.
        out += std::string(out.empty() ? "" : ", ") + "{\"from\": [" + shortestDecimal(a[0]) + ", " + shortestDecimal(a[1]) +
               "], \"to\": [" + shortestDecimal(b[0]) + ", " + shortestDecimal(b[1]) +
               "], \"color\": [1, 1, 1], \"material\": \"glass\", \"ior\": " + ior + "}";
    }
    return out;
}

// Starts from file text rather than structs, so the first load shows that the loader understands
// each form of spectrum, and the second that the writer gives it back.
TEST(SceneWriter, EmitterSpectraRoundTrip) {
    const std::string text =
        R"({"segments": [{"from": [0, 0], "to": [0.1, 0], "color": [2, 2, 2], "emissive": true, "spectrum": {"blackbody": 2700}},
                        {"from": [0, 0.1], "to": [0.1, 0.1], "color": [1, 1, 1], "emissive": true, "spectrum": {"line": 589.3}}],
            "lights": [{"at": [0.2, 0.1], "power": [3, 3, 3], "spectrum": {"lines": [[589, 2], [589.6, 1]]}}]})";
    std::vector<Segment> first, again;
    std::vector<PointLight> lights, lightsAgain;
    std::string error;
    ASSERT_TRUE(parseSceneText("lamps.json", text, first, error, nullptr, &lights)) << error;
    // These three checks pin down what the first load produced. Without them, a loader that
    // ignored spectra would pass the round trip, with defaults equal to defaults. A single "line"
    // counts as one line, the pair under "lines" as two.
    EXPECT_EQ(first[0].material.emission.kind, 1.0f);
    EXPECT_EQ(first[1].material.emission.count, 1.0f);
    EXPECT_EQ(lights[0].spectrum.count, 2.0f);
    const std::string written = sceneJson(first, lights);
    ASSERT_TRUE(parseSceneText("saved.json", written, again, error, nullptr, &lightsAgain)) << error << "\n" << written;
    ASSERT_EQ(again.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) EXPECT_TRUE(again[i].material == first[i].material) << "segment " << i;
    ASSERT_EQ(lightsAgain.size(), 1u);
    // The spectrum is stored inside PointLight, so this byte comparison covers it along with
    // position and power.
    EXPECT_EQ(std::memcmp(&lightsAgain[0], &lights[0], sizeof(PointLight)), 0);
}

// Each triangle makes three segments: 0 to 2 are SF11, 3 to 5 use the Cauchy law, 6 to 8 the
// Sellmeier law. The checks on segments 0 and 6 therefore look at the first and third glass.
TEST(SceneWriter, DispersiveGlassesRoundTripAsTheirCatalogueNameOrLaw) {
    const std::string text = "{\"segments\": [" + glassTriangle(-0.3f, "\"SF11\"") + ", " +
                             glassTriangle(0.0f, "{\"cauchy\": [1.458, 0.00354]}") + ", " +
                             glassTriangle(0.3f, "{\"sellmeier\": {\"b\": [1.03961212, 0.231792344, 1.01046945], "
                                                 "\"c\": [0.00600069867, 0.0200179144, 103.560653]}}") + "]}";
    std::vector<Segment> first, again;
    std::string error;
    ASSERT_TRUE(parseSceneText("prisms.json", text, first, error)) << error;
    // SF11's "ior" as a number is its n_d; BK7's law (the third) gives BK7's.
    EXPECT_NEAR(first[0].material.numbers[0], 1.78472f, 1e-4f);
    EXPECT_NEAR(first[6].material.numbers[0], 1.5168f, 1e-4f);
    const std::string written = sceneJson(first, {});
    // Equal materials after reloading would not show in which form the glass was saved, so the
    // text itself is searched for the catalogue name and the law.
    EXPECT_NE(written.find("\"ior\": \"SF11\""), std::string::npos) << written;
    EXPECT_NE(written.find("\"cauchy\""), std::string::npos) << written;
    ASSERT_TRUE(parseSceneText("saved.json", written, again, error)) << error << "\n" << written;
    ASSERT_EQ(again.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_TRUE(again[i].material == first[i].material) << "segment " << i;   // law and n_d bit for bit
        // Equality alone would hold if both loads had dropped the dispersion; a nonzero first
        // entry rules that out.
        EXPECT_NE(again[i].material.dispersion[0], 0.0f) << "segment " << i;
    }
}

// Shapes are written as shapes: load, write and load again gives the same segments, arcs and shapes, bit for bit,
// and the written "segments" holds the file's own segments only.
TEST(SceneWriter, ShapesRoundTripAsShapesToTheSamePrimitives) {
    // The shapes cover awkward input on purpose: an arc whose end angle lies below its start, a
    // lens with an r1 of 0, another with a negative r2, and a glass polygon whose points run
    // clockwise. Adding a shape or a segment here means changing the counts of 12 and 2 below.
    const std::string text = R"({"segments": [
  {"from": [-0.5, -0.5], "to": [0.5, -0.5], "color": [0.8, 0.8, 0.8]},
  {"from": [-0.5, 0.45], "to": [0.5, 0.45], "color": [4, 4, 4], "emissive": true}],
"shapes": [
  {"type": "circle", "center": [0.1, 0.2], "radius": 0.0625, "color": [1, 0.9, 0.8], "material": "glass", "ior": 1.7, "absorption": [0.5, 0, 0]},
  {"type": "arc", "center": [0, 0.3], "radius": 0.4, "start": 200.5, "end": -20, "color": [0.9, 0.9, 0.9], "material": "mirror", "roughness": 0.1},
  {"type": "arc", "center": [0.3, 0.3], "radius": 0.01, "start": 0, "end": 45, "color": [2, 2, 2], "emissive": true},
  {"type": "polygon", "points": [[0.3, 0.4], [0.2, 0.4], [0.25, 0.3]], "color": [3, 2, 1], "emissive": true},
  {"type": "polygon", "points": [[-0.3, 0], [-0.3, 0.1], [-0.2, 0.1], [-0.2, 0]], "color": [1, 1, 1], "material": "glass"},
  {"type": "polygon", "points": [[0.3, -0.3], [0.4, -0.3], [0.35, -0.2]], "color": [0.2, 0.5, 0.7], "material": "splitter", "reflectance": 0.25},
  {"type": "lens", "center": [0, -0.2], "angle": 15, "diameter": 0.2, "thickness": 0.05, "r1": 0.3, "r2": -0.5, "color": [1, 1, 1], "material": "glass", "ior": 1.5},
  {"type": "lens", "center": [-0.3, -0.3], "angle": -90, "diameter": 0.1, "thickness": 0.05, "r1": 0, "r2": 0.1, "color": [1, 1, 1], "material": "glass"},
  {"type": "lens", "center": [0.35, 0.1], "angle": 0, "diameter": 0.1, "thickness": 0.03, "r1": 0.2, "r2": 0.2, "color": [1, 1, 1], "material": "glass", "ior": "SF11"},
  {"type": "circle", "center": [-0.35, 0.3], "radius": 0.05, "color": [1, 1, 1], "material": "glass", "ior": {"cauchy": [1.5, 0.01]}},
  {"type": "arc", "center": [-0.1, 0.3], "radius": 0.02, "start": 0, "end": 180, "color": [2, 2, 2], "emissive": true, "spectrum": {"blackbody": 2700}},
  {"type": "circle", "center": [0, 0.1], "radius": 0.01, "color": [1, 1, 1], "emissive": true, "spectrum": {"lines": [[589, 2], [589.6, 1]]}}]})";
    std::vector<Segment> segments, reloaded;
    SceneShapes shapes, reshapes;
    std::string error;
    ASSERT_TRUE(parseSceneText("scene.json", text, segments, error, nullptr, nullptr, &shapes)) << error;
    // The whole segment list is passed along with the shapes, not just the file's own segments, so
    // it is up to the writer to leave out those that belong to a shape.
    const std::string written = sceneJson(segments, {}, {}, shapes.shapes);
    ASSERT_TRUE(parseSceneText("saved.json", written, reloaded, error, nullptr, nullptr, &reshapes)) << error << "\n"
                                                                                                     << written;
    size_t fileSegments = 0;
    // Only segments have a "from" key in this format, so counting it counts the segments written.
    // Searching on from at + 1 steps past the hit just found. Polygon edges written out as
    // segments would push the count above 2.
    for (size_t at = written.find("\"from\""); at != std::string::npos; at = written.find("\"from\"", at + 1)) ++fileSegments;
    EXPECT_EQ(fileSegments, 2u) << written;

    ASSERT_EQ(reloaded.size(), segments.size());
    for (size_t i = 0; i < segments.size(); ++i) {
        EXPECT_EQ(std::memcmp(&reloaded[i].x0, &segments[i].x0, 4 * sizeof(float)), 0) << "segment " << i;
        EXPECT_EQ(std::memcmp(&reloaded[i].color, &segments[i].color, sizeof(Color)), 0) << "segment " << i;
        EXPECT_EQ(reloaded[i].emissive, segments[i].emissive) << "segment " << i;
        EXPECT_TRUE(reloaded[i].material == segments[i].material) << "segment " << i;
    }
    ASSERT_EQ(reshapes.arcs.size(), shapes.arcs.size());
    for (size_t i = 0; i < shapes.arcs.size(); ++i) {
        const Arc& a = shapes.arcs[i];
        const Arc& b = reshapes.arcs[i];
        // Covers the five floats that start at centerX, and so depends on their being adjacent in
        // Arc.
        EXPECT_EQ(std::memcmp(&a.centerX, &b.centerX, 5 * sizeof(float)), 0) << "arc " << i;
        EXPECT_EQ(std::memcmp(&a.color, &b.color, sizeof(Color)), 0) << "arc " << i;
        EXPECT_EQ(a.emissive, b.emissive) << "arc " << i;
        EXPECT_TRUE(a.material == b.material) << "arc " << i;
    }
    // Checked against the literal number as well as against the first load, because a shape
    // dropped by both loads would leave the two lists equal.
    ASSERT_EQ(reshapes.shapes.size(), 12u);
    // The dispersive glasses and the spectra as the file gave them.
    for (const char* key : {"\"ior\": \"SF11\"", "\"ior\": {\"cauchy\": [1.5, 0.01]}", "\"spectrum\": {\"blackbody\": 2700}",
                            "\"spectrum\": {\"lines\": [[589, 2], [589.6, 1]]}"}) {
        // These are exact text matches, spaces after colons and commas included, so a change to
        // the writer's layout has to be made in the keys above too.
        EXPECT_NE(written.find(key), std::string::npos) << key << " in\n" << written;
    }
    ASSERT_EQ(reshapes.shapes.size(), shapes.shapes.size());
    for (size_t i = 0; i < shapes.shapes.size(); ++i) {
        const SceneShape& a = shapes.shapes[i];
        const SceneShape& b = reshapes.shapes[i];
        EXPECT_EQ(a.type, b.type) << "shape " << i;
        EXPECT_EQ(a.points, b.points) << "shape " << i;
        // Gathered into arrays so that one memcmp compares all ten by bits. Fields a shape's type
        // does not use are compared as well, so both loads must leave the same values in them.
        const float av[] = {a.centerX, a.centerY, a.radius, a.start, a.end, a.angle, a.diameter, a.thickness, a.r1, a.r2};
        const float bv[] = {b.centerX, b.centerY, b.radius, b.start, b.end, b.angle, b.diameter, b.thickness, b.r1, b.r2};
        EXPECT_EQ(std::memcmp(av, bv, sizeof av), 0) << "shape " << i;
        // These index ranges tie a shape to the segments and arcs made from it. If they match, the
        // reloaded shapes own the same stretches of the lists compared above.
        EXPECT_EQ(a.firstSegment, b.firstSegment) << "shape " << i;
        EXPECT_EQ(a.segmentCount, b.segmentCount) << "shape " << i;
        EXPECT_EQ(a.firstArc, b.firstArc) << "shape " << i;
        EXPECT_EQ(a.arcCount, b.arcCount) << "shape " << i;
    }
    // Written again, the same text.
    EXPECT_EQ(sceneJson(reloaded, {}, {}, reshapes.shapes), written);
}

}  // namespace
