// PictureRecord: what a written picture is (program, scene, size, view, frames or passes, seed), as text entries.
#include "tools/segtrace_render/picture_record.h"

#include <charconv>
#include <cstdio>

#include "common/version.h"

namespace {

// Describes a picture as an ordered list of name and value texts, with a second list for how its
// bytes were made. Scene names pass through ascii, which leaves only printable ASCII, and the view
// and exposure through shortest, so reading them back gives the same numbers.
std::string ascii(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
        if (c < 0x20 || c > 0x7e) {
            // Holds a backslash, an x, two digits and the terminator; `c` is unsigned, so byte
            // 0xc3 gives \xc3 and never more digits.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The shortest decimal that reads back as the same value.
template <typename Number>
std::string shortest(Number value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    // to_chars writes no terminator, so the end comes from `written.ptr`.
    return std::string(text, written.ptr);
}

}  // namespace

TextEntries pictureText(const PictureRecord& record) {
    TextEntries entries;
    entries.emplace_back("Software", record.program + " " + SEGTRACE_VERSION);
    entries.emplace_back("Scene", record.scene.empty() ? "the window's scene" : ascii(record.scene));
    if (!record.drags.empty()) entries.emplace_back("Drags", record.drags);
    entries.emplace_back("Size", std::to_string(record.width) + "x" + std::to_string(record.height));
    entries.emplace_back("View", shortest(record.view[0]) + "," + shortest(record.view[1]) + "," +
                                     shortest(record.view[2]) + "," + shortest(record.view[3]));
    // Zero passes means a frame replay, so exactly one of the two entries appears.
    if (record.passes) {
        entries.emplace_back("Passes", std::to_string(record.passes));
    } else {
        entries.emplace_back("Frames", std::to_string(record.frames));
    }
    // Tests whether a seed is present, so seed 0 is still recorded.
    if (record.seed) entries.emplace_back("Seed", std::to_string(*record.seed));
    return entries;
}

TextEntries displayText(const DisplaySettings& settings) {
    return {{"Exposure", shortest(settings.exposure)},
            {"Transfer", settings.transfer == Transfer::Srgb ? "srgb" : "linear"}};
}
