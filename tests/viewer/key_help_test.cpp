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

// The lines of a layout lie inside the box, the box inside the window, and no two lines overlap.
void expectInsideAndApart(const HelpOverlay& help, const std::vector<HelpLine>& lines, int width, int height) {
    const int right = HelpOverlay::MARGIN + help.boxWidth(), bottom = HelpOverlay::MARGIN + help.boxHeight();
    EXPECT_LE(right, std::max(width, HelpOverlay::MARGIN));
    EXPECT_LE(bottom, std::max(height, HelpOverlay::MARGIN));
    for (size_t i = 0; i < lines.size(); ++i) {
        const HelpLine& a = lines[i];
        if (a.length == 0) continue;   // nothing drawn
        EXPECT_GE(a.x, HelpOverlay::MARGIN);
        EXPECT_LE(a.x + static_cast<int>(a.length) * CELL_WIDTH, std::min(right, width)) << std::string(a.text, a.length);
        EXPECT_LE(a.y + CELL_HEIGHT, std::min(bottom, height)) << std::string(a.text, a.length);
        for (size_t j = 0; j < i; ++j) {
            const HelpLine& b = lines[j];
            if (b.length == 0) continue;
            const bool apart = a.x + static_cast<int>(a.length) * CELL_WIDTH <= b.x ||
                               b.x + static_cast<int>(b.length) * CELL_WIDTH <= a.x || a.y + CELL_HEIGHT <= b.y ||
                               b.y + CELL_HEIGHT <= a.y;
            EXPECT_TRUE(apart) << std::string(a.text, a.length) << " / " << std::string(b.text, b.length);
        }
    }
}

// Every key of the viewer over the pages of small windows: each page inside the window with its lines apart,
// the pages together showing each key once, in order; where a line of the window holds the longest input, each
// input whole and every word of what it does.  Down to the smallest window the viewer opens (1 × 1), where
// nothing can be read but nothing is drawn outside it either.  The pages turn round.
TEST(KeyHelp, SmallWindowsPageTheKeysAndNothingIsDrawnOutside) {
    const std::vector<KeyHelp>& keys = viewerKeys();
    size_t longest = 0;
    for (const KeyHelp& key : keys) longest = std::max(longest, std::strlen(key.input));
    const struct {
        int width, height;
        bool legible;   // room across for the longest input and beside it, and for its words below
    } sizes[] = {{256, 256, true}, {200, 160, true}, {256, 96, true}, {160, 120, false},
                 {96, 80, false},  {64, 64, false},  {1, 1, false},   {1, 4096, false}, {4096, 1, false}};
    for (const auto& w : sizes) {
        SCOPED_TRACE(std::to_string(w.width) + "x" + std::to_string(w.height));
        HelpOverlay help;
        help.layout(w.width, w.height, CELL_WIDTH, CELL_HEIGHT, keys);
        const size_t pages = help.pages();
        if (w.width >= 256 && w.height >= 256) EXPECT_GT(pages, 1u);
        size_t next = 0;   // the first key the next page must start at
        for (size_t page = 0; page < pages; ++page) {
            ASSERT_EQ(help.page(), page);
            const std::vector<HelpLine>& lines = help.layout(w.width, w.height, CELL_WIDTH, CELL_HEIGHT, keys);
            EXPECT_EQ(help.firstKey(), next);
            ASSERT_GE(help.keysShown(), 1u);
            next += help.keysShown();
            expectInsideAndApart(help, lines, w.width, w.height);
            if (pages > 1 && w.legible) {
                const std::string title = std::string(lines[0].text, lines[0].length);
                EXPECT_EQ(title.find("Keys and mouse " + std::to_string(page + 1) + "/" + std::to_string(pages)), 0u)
                    << title;
            }
            if (!w.legible) {
                help.turn(+1);
                continue;
            }
            for (size_t k = help.firstKey(); k < help.firstKey() + help.keysShown(); ++k) {
                const KeyHelp& key = keys[k];
                int x = -1, y = -1;
                for (const HelpLine& line : lines) {
                    if (line.text == key.input) {
                        EXPECT_EQ(line.length, std::strlen(key.input));
                        x = line.x, y = line.y;
                    }
                }
                ASSERT_GE(x, 0) << key.input;
                std::string shown;
                for (const HelpLine& line : lines) {
                    if (line.text >= key.does && line.text < key.does + std::strlen(key.does) && line.x > x &&
                        line.y >= y && line.y < y + CELL_HEIGHT * 8 &&
                        line.x <= x + static_cast<int>(longest + 2) * CELL_WIDTH) {
                        shown += std::string(line.text, line.length) + " ";
                    }
                }
                EXPECT_NE(words(shown).find(words(key.does)), std::string::npos) << key.input << ": " << shown;
            }
            help.turn(+1);
        }
        EXPECT_EQ(next, keys.size());
        EXPECT_EQ(help.page(), 0u) << "past the last page comes the first";
        help.turn(-1);
        EXPECT_EQ(help.page(), pages - 1);
    }
}

}  // namespace

