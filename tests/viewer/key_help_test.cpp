// The help overlay's layout: every key shown whole, inside the window and clear of the others, at any usual size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "viewer/key_help.h"

namespace {

constexpr int CELL_WIDTH = 7, CELL_HEIGHT = 13;   // DejaVu Sans Mono at the viewer's size

// Sixteen of the viewer's keys, and those twice over: the layout's cases need a fixed count, whatever keys come.
std::vector<KeyHelp> sixteenKeys() {
    return std::vector<KeyHelp>(viewerKeys().begin(), viewerKeys().begin() + std::min<size_t>(16, viewerKeys().size()));
}
std::vector<KeyHelp> doubledKeys() {
    std::vector<KeyHelp> keys = sixteenKeys();
    const std::vector<KeyHelp> again = sixteenKeys();
    keys.insert(keys.end(), again.begin(), again.end());
    return keys;
}

// The words of a text, in order, as one string with single spaces.
std::string words(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

TEST(KeyHelp, EveryKeyIsShownWholeInsideTheBoxAndNoLinesOverlap) {
    const std::vector<KeyHelp> sixteen = sixteenKeys(), doubled = doubledKeys();
    // Sixteen keys down to 300 px at the default width (one column closed up, then two); twice as many in the
    // default window and in wide, short ones.
    const struct {
        const std::vector<KeyHelp>* keys;
        int width, height;
    } cases[] = {{&sixteen, 512, 512}, {&sixteen, 512, 450}, {&sixteen, 512, 300},
                 {&sixteen, 640, 300}, {&sixteen, 300, 900}, {&sixteen, 1920, 1080},
                 {&doubled, 512, 512},  {&doubled, 800, 450},  {&doubled, 1024, 300},
                 {&viewerKeys(), 512, 512}, {&viewerKeys(), 512, 450}};
    for (const auto& c : cases) {
        const std::vector<KeyHelp>* keys = c.keys;
        const auto& w = c;
        {
            SCOPED_TRACE(std::to_string(keys->size()) + " keys in " + std::to_string(w.width) + "x" +
                         std::to_string(w.height));
            HelpOverlay help;
            const std::vector<HelpLine>& lines = help.layout(w.width, w.height, CELL_WIDTH, CELL_HEIGHT, *keys);
            ASSERT_EQ(help.keysShown(), keys->size());
            const int right = HelpOverlay::MARGIN + help.boxWidth(), bottom = HelpOverlay::MARGIN + help.boxHeight();
            EXPECT_LE(right, w.width);
            EXPECT_LE(bottom, w.height);
            for (size_t i = 0; i < lines.size(); ++i) {
                const HelpLine& a = lines[i];
                EXPECT_GE(a.x, HelpOverlay::MARGIN);
                EXPECT_GE(a.y, HelpOverlay::MARGIN);
                EXPECT_LE(a.x + static_cast<int>(a.length) * CELL_WIDTH, right) << std::string(a.text, a.length);
                EXPECT_LE(a.y + CELL_HEIGHT, bottom) << std::string(a.text, a.length);
                for (size_t j = 0; j < i; ++j) {
                    const HelpLine& b = lines[j];
                    const bool apart = a.x + static_cast<int>(a.length) * CELL_WIDTH <= b.x ||
                                       b.x + static_cast<int>(b.length) * CELL_WIDTH <= a.x ||
                                       a.y + CELL_HEIGHT <= b.y || b.y + CELL_HEIGHT <= a.y;
                    EXPECT_TRUE(apart) << std::string(a.text, a.length) << " / " << std::string(b.text, b.length);
                }
            }
            // Each input appears whole once per key, and the lines to its right, top to bottom, give back
            // every word of what it does.
            size_t longest = 0;   // the words start two cells after the longest input
            for (const KeyHelp& key : *keys) longest = std::max(longest, std::strlen(key.input));
            for (const KeyHelp& key : *keys) {
                std::string shown;
                int x = -1, y = -1;
                for (const HelpLine& line : lines) {
                    if (line.text == key.input) {
                        EXPECT_EQ(line.length, std::strlen(key.input));
                        x = line.x, y = line.y;
                    }
                }
                ASSERT_GE(x, 0) << key.input;
                for (const HelpLine& line : lines) {
                    if (line.text >= key.does && line.text < key.does + std::strlen(key.does) && line.x > x &&
                        line.y >= y && std::string(line.text, line.length) != "" &&
                        line.y < y + CELL_HEIGHT * 8 &&
                        line.x <= x + static_cast<int>(longest + 2) * CELL_WIDTH) {
                        shown += std::string(line.text, line.length) + " ";
                    }
                }
                EXPECT_NE(words(shown).find(words(key.does)), std::string::npos) << key.input << ": " << shown;
            }
        }
    }
}

TEST(KeyHelp, RoomyWindowShowsOneSpacedColumn) {
    HelpOverlay help;
    help.layout(512, 512, CELL_WIDTH, CELL_HEIGHT, sixteenKeys());
    EXPECT_EQ(help.columns(), 1);
    EXPECT_EQ(help.lineStep(), CELL_HEIGHT + 2);
}

TEST(KeyHelp, ShortWindowClosesUpLinesThenAddsColumns) {
    const std::vector<KeyHelp> keys = doubledKeys();
    HelpOverlay closed;
    closed.layout(1024, 480, CELL_WIDTH, CELL_HEIGHT, keys);
    EXPECT_EQ(closed.columns(), 1);
    EXPECT_EQ(closed.lineStep(), CELL_HEIGHT);
    HelpOverlay twoColumns;
    twoColumns.layout(1024, 300, CELL_WIDTH, CELL_HEIGHT, keys);
    EXPECT_EQ(twoColumns.columns(), 2);
}

}  // namespace
