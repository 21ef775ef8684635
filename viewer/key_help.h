// The viewer's keys and mouse, one table for the help overlay and --help.
#pragma once

#include <string>
#include <vector>

struct KeyHelp {
    const char* input;   // "left-drag", "E / D", ...
    const char* does;    // what it does, one short line
};

// Every key and mouse input the window takes, in the order the help shows them.
const std::vector<KeyHelp>& viewerKeys();

// The table as --help ends with it: "Keys and mouse:" then one input a line, its words in a column.
std::string keysHelpText();

// One line of the help overlay: `length` characters of `text` with their top-left corner at (x, y).
struct HelpLine {
    int x = 0, y = 0;
    const char* text = nullptr;
    size_t length = 0;
};

// The help overlay laid out for a window of width × height pixels and text cells of cellWidth × cellHeight: a
// shaded box inset by MARGIN, the title, then each key's input with what it does beside it, the words wrapped
// within the column (below the input, indented, when the column is too narrow for both side by side).  When the
// keys do not fit, the lines close up to the cell height, then the keys run on in further columns side by side;
// when they still do not fit they run on over pages, the title saying which (PageDown and PageUp turn them).  A
// key too tall for a page alone is shown as far as it fits, and every line is cut to the box, itself within the
// window: at any size the viewer allows, nothing is drawn outside either.  The lines are kept from one call to
// the next and laid out again only when the sizes or the page change.
class HelpOverlay {
public:
    static constexpr int MARGIN = 8;    // from the window's edge to the shaded box
    static constexpr int PADDING = 4;   // from the box's edge to the text
    static constexpr const char* TITLE = "Keys and mouse (F1 or H closes)";

    const std::vector<HelpLine>& layout(int width, int height, int cellWidth, int cellHeight,
                                        const std::vector<KeyHelp>& keys);
    int boxWidth() const { return boxWidth_; }
    int boxHeight() const { return boxHeight_; }
    int columns() const { return columns_; }
    int lineStep() const { return lineStep_; }
    size_t keysShown() const { return keysShown_; }   // on the page shown
    size_t firstKey() const { return firstKey_; }     // the page's first key

    // The pages of the last layout (1 when every key fits), the one shown (from 0), and turning them: the next
    // after the last is the first again, and the page is kept within the pages a new layout makes.
    size_t pages() const { return pageStarts_.empty() ? 1 : pageStarts_.size(); }
    size_t page() const { return page_; }
    void turn(int by);

private:
    // Lays out keys [from, ...) with `columns` columns and lines `step` apart; the number of keys that fit.  With
    // `cut`, a first key too tall for the page is shown as far as it fits, and counted.
    size_t place(int columns, int step, const std::vector<KeyHelp>& keys, size_t from, bool cut);

    int width_ = -1, height_ = -1, cellWidth_ = 0, cellHeight_ = 0;
    const std::vector<KeyHelp>* keys_ = nullptr;
    size_t keysSize_ = 0;
    std::vector<HelpLine> lines_;   // the title first
    std::vector<size_t> pageStarts_;   // each page's first key, when there are pages
    size_t page_ = 0, laidPage_ = 0;
    char pagedTitle_[80] = {};
    int boxWidth_ = 0, boxHeight_ = 0, columns_ = 0, lineStep_ = 0;
    size_t keysShown_ = 0, firstKey_ = 0;
};
