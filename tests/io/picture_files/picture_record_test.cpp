// pictureText and displayText: the record of what a picture is, as the text entries its files carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/version.h"
#include "io/picture_files/picture_record.h"

namespace {

// The base of every record here: the scene, the drags and the passes stay at their defaults, and
// each case changes only what it is about. A scene that was never set must come out as "the
// window's scene".
PictureRecord windowFrame() {
    PictureRecord record;
    record.program = "segtrace-render";
    record.width = 256;
    record.height = 256;
    const float view[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
    std::copy(view, view + 4, record.view);
    record.frames = 1;
    return record;
}

struct RecordCase {
    const char* what;
    PictureRecord record;
    TextEntries expected;
};

// Built from the version macro, so a new version needs no change to the expected entries.
const std::string SOFTWARE = std::string("segtrace-render ") + SEGTRACE_VERSION;

TEST(PictureText, EntriesInTheirOrderWithOptionalOnesOnlyWhenThere) {
    PictureRecord accumulated = windowFrame();
    accumulated.scene = "scenes/comb.json";
    accumulated.width = 640;
    accumulated.height = 360;
    const float wide[4] = {-0.8888889f, -0.5f, 0.8888889f, 0.5f};
    std::copy(wide, wide + 4, accumulated.view);
    // No frames but 4096 passes: the expected entries then hold "Passes" and no "Frames", the
    // reverse of the window's records.
    accumulated.frames = 0;
    accumulated.passes = 4096;
    // The largest 64-bit unsigned value, 2^64 - 1. A seed printed by way of a double would end in
    // 616 instead of 615.
    accumulated.seed = 18446744073709551615ull;
    accumulated.estimator = "nee";
    accumulated.bounces = 7;
    accumulated.pixelFilter = "box";

    PictureRecord dragged = windowFrame();
    dragged.drags = "2:5:-4 3:1:1";
    dragged.frames = 3;

    PictureRecord oddName = windowFrame();
    // Two bytes of UTF-8, a tab, a DEL and a newline. Each must come out as visible text: the
    // newline as \n, the other four bytes as \x and two hex digits.
    oddName.scene = "sc\xc3\xa8ne\tdemo\x7f\n.json";
    // These call for an exponent, all eight digits of the largest magnitude, the short form of
    // 0.1, and 2^24 as a whole number.
    const float tiny[4] = {1e-30f, -3.4028235e38f, 0.1f, 16777216.0f};
    std::copy(tiny, tiny + 4, oddName.view);

    const RecordCase cases[] = {
        {"the window's first frame", windowFrame(),
         {{"Software", SOFTWARE}, {"Scene", "the window's scene"}, {"Size", "256x256"},
          {"View", "-0.5,-0.5,0.5,0.5"}, {"Frames", "1"}}},
        {"drags", dragged,
         {{"Software", SOFTWARE}, {"Scene", "the window's scene"}, {"Drags", "2:5:-4 3:1:1"}, {"Size", "256x256"},
          {"View", "-0.5,-0.5,0.5,0.5"}, {"Frames", "3"}}},
        {"passes and a seed", accumulated,
         {{"Software", SOFTWARE}, {"Scene", "scenes/comb.json"}, {"Size", "640x360"},
          {"View", "-0.8888889,-0.5,0.8888889,0.5"}, {"Passes", "4096"}, {"Seed", "18446744073709551615"},
          {"Estimator", "nee"}, {"Bounces", "7"}, {"Pixel filter", "box"}}},
        {"bytes outside printable ASCII, and views that need every digit", oddName,
         {{"Software", SOFTWARE}, {"Scene", "sc\\xc3\\xa8ne\\x09demo\\x7f\\n.json"}, {"Size", "256x256"},
          {"View", "1e-30,-3.4028235e+38,0.1,16777216"}, {"Frames", "1"}}},
    };
    for (const RecordCase& c : cases) EXPECT_EQ(pictureText(c.record), c.expected) << c.what;
}

TEST(DisplayText, ExposureAsTheShortestDecimalAndTheCurvesName) {
    EXPECT_EQ(displayText(DisplaySettings{0.0, Transfer::Linear}),
              (TextEntries{{"Exposure", "0"}, {"Transfer", "linear"}}));
    EXPECT_EQ(displayText(DisplaySettings{-1.5, Transfer::Srgb}),
              (TextEntries{{"Exposure", "-1.5"}, {"Transfer", "srgb"}}));
    EXPECT_EQ(displayText(DisplaySettings{0.1, Transfer::Srgb}).front().second, "0.1");
    // One third takes sixteen digits to read back as the same double. front() works because
    // "Exposure" is the first entry.
    EXPECT_EQ(displayText(DisplaySettings{1.0 / 3.0, Transfer::Linear}).front().second, "0.3333333333333333");
}

}  // namespace
