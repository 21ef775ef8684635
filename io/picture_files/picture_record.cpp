// PictureRecord: what a written picture is (program, scene, size, view, frames or passes, seed, estimator), as text entries.
#include "io/picture_files/picture_record.h"

#include "common/escaped_text.h"
#include "common/shortest_decimal.h"
#include "common/version.h"

// Turns a picture's record and its display settings into the keyword and text pairs that writePng
// takes as its text. pictureText appends its entries in order, leaving out those the record has no
// value for; displayText returns its two in one go.
TextEntries pictureText(const PictureRecord& record) {
    TextEntries entries;
    entries.emplace_back("Software", record.program + " " + SEGTRACE_VERSION);
    // Only the scene is escaped here; the other strings go in as they stand, so they must already
    // be plain ASCII.
    entries.emplace_back("Scene",
                         record.scene.empty() ? "the window's scene" : escapedText(record.scene, Escape::NonAscii));
    if (!record.drags.empty()) entries.emplace_back("Drags", record.drags);
    entries.emplace_back("Size", std::to_string(record.width) + "x" + std::to_string(record.height));
    entries.emplace_back("View", shortestDecimal(record.view[0]) + "," + shortestDecimal(record.view[1]) + "," +
                                     shortestDecimal(record.view[2]) + "," + shortestDecimal(record.view[3]));
    // Passes decide: 64 gives "Passes" "64" whatever frames holds, and 0 gives "Frames", even for
    // frame 0.
    if (record.passes) {
        entries.emplace_back("Passes", std::to_string(record.passes));
    } else {
        entries.emplace_back("Frames", std::to_string(record.frames));
    }
    // Tests for presence, not value, so a seed of 0 is still written; bounces likewise.
    if (record.seed) entries.emplace_back("Seed", std::to_string(*record.seed));
    if (!record.estimator.empty()) entries.emplace_back("Estimator", record.estimator);
    if (record.bounces) entries.emplace_back("Bounces", std::to_string(*record.bounces));
    if (!record.pixelFilter.empty()) entries.emplace_back("Pixel filter", record.pixelFilter);
    if (record.spectral) entries.emplace_back("Spectral", "yes");
    return entries;
}

TextEntries displayText(const DisplaySettings& settings) {
    return {{"Exposure", shortestDecimal(settings.exposure)},
            {"Transfer", settings.transfer == Transfer::Srgb ? "srgb" : "linear"}};
}
