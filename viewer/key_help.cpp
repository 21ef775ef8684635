// The viewer's keys and mouse, one table for the help overlay and --help.
#include "viewer/key_help.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Keeps the table of inputs and turns it into text: one block for --help, or positioned lines for
// the overlay. layout() is the way into the overlay: it stores the sizes, tries arrangements
// through place() and keeps the last one, returned as it stands while nothing changes. place()
// reads those stored sizes and pageStarts_, so they must be set first, and each call overwrites
// the lines and box of the one before. turn() only moves the page number, which the next layout()
// acts on.
const std::vector<KeyHelp>& viewerKeys() {
    // Built on the first call and kept, so its address stays the same: layout() recognises an
    // unchanged table by it, and the laid-out lines point into its strings.
    static const std::vector<KeyHelp> keys = {
        {"click", "selects what is under the pointer (outlined)"},
        {"left-drag", "moves it (a glass loop whole; lights too)"},
        {"drag near an end", "moves that end of a segment alone"},
        {"drag a handle", "resizes the selected circle, arc or lens"},
        {"Ctrl + left-drag", "turns it about its centre"},
        {"Shift + drag", "snaps to the 0.05 grid and to 15 degree turns"},
        {"N", "add palette: the next kind; a click places it"},
        {"Delete", "deletes the selection"},
        {"Ctrl-D", "duplicates the selection"},
        {"Ctrl-Z", "undoes the last edit"},
        {"Ctrl-Y / Ctrl-Shift-Z", "redoes it"},
        {"Up / Down", "the panel's key to change"},
        {"[ / ]", "that key down / up"},
        {"right-drag", "pans the view"},
        {"wheel", "zooms about the pointer"},
        {"Tab", "the next estimator that renders the scene"},
        {"E / D", "exposure up / down one stop"},
        {"A", "exposure from the picture (99th percentile to white)"},
        {"G", "linear or sRGB bytes"},
        {"O", "outlines over the picture"},
        {"I", "the status line on or off"},
        {"F1 / H", "this help on or off"},
        {"PageDown / PageUp", "the help's next / previous page, when it has pages"},
        {"Space", "pauses and resumes adding passes"},
        {"R", "restarts the mean"},
        {"S", "saves PNG, EXR and scene as the next segtrace-view-NNNN"},
        {"Ctrl-S", "saves again over the last save's files"},
        {"Escape", "quits"},
    };
    return keys;
}

std::string keysHelpText() {
    size_t column = 0;
    for (const KeyHelp& key : viewerKeys()) column = std::max(column, std::strlen(key.input));
    std::string text = "Keys and mouse:\n";
    for (const KeyHelp& key : viewerKeys()) {
        text += "  ";
        text += key.input;
        // The longest input, "Ctrl-Y / Ctrl-Shift-Z", has 21 characters, so "N" is followed by 22
        // spaces.
        text.append(column + 2 - std::strlen(key.input), ' ');
        text += key.does;
        text += '\n';
    }
    return text;
}

// Fills each column from the top before the next. From key 0 without `cut`, a result below
// keys.size() tells layout() to try a tighter arrangement.
size_t HelpOverlay::place(int columns, int step, const std::vector<KeyHelp>& keys, size_t from, bool cut) {
    lines_.clear();
    boxWidth_ = std::max(0, width_ - 2 * MARGIN);
    const int right = MARGIN + boxWidth_, bottom = height_ - MARGIN;
    const int across = std::max(0, (right - PADDING - (MARGIN + PADDING)) / cellWidth_);   // cells of a line
    const char* title = pageStarts_.size() > 1 ? pagedTitle_ : TITLE;
    lines_.push_back(HelpLine{MARGIN + PADDING, MARGIN + PADDING, title, std::min(std::strlen(title), static_cast<size_t>(across))});
    size_t input = 0;
    for (const KeyHelp& key : keys) input = std::max(input, std::strlen(key.input));
    const int columnWidth = across * cellWidth_ / columns;
    // Cells of a column: one of them apart from the next column.  The words start after the longest input and
    // two, leaving a dozen for them; a column narrower than that has them below the input, two cells in.
    const int cells = columnWidth / cellWidth_ - (columns > 1 ? 1 : 0);
    // With viewerKeys() the longest input takes 21 cells, so columns under 35 cells are stacked. A
    // window 640 pixels wide with 8-pixel cells has 77 cells a line; two columns get 308 pixels
    // each, 38 cells less the gap, so 37: side by side, with 14 cells for the words.
    const bool stacked = cells < static_cast<int>(input) + 2 + 12;
    const int inputCells = stacked ? 2 : static_cast<int>(input) + 2;
    const size_t wordCells = static_cast<size_t>(std::max(1, cells - inputCells));
    const int rows = std::max(0, (height_ - 2 * (MARGIN + PADDING)) / step - 1);   // below the title
    int column = 0, row = 0;
    size_t shown = 0;
    for (size_t k = from; k < keys.size(); ++k) {
        const KeyHelp& key = keys[k];
        // What the key does, broken at spaces into lines of at most wordCells (a longer word is cut).
        const size_t first = lines_.size();
        for (const char* rest = key.does; *rest;) {
            size_t take = std::strlen(rest);
            if (take > wordCells) {
                // Looks back from the character just past the limit, so a word ending exactly
                // there stays whole. At 14 cells, "restarts the mean" becomes "restarts the" and
                // "mean".
                take = wordCells;
                while (take > 0 && rest[take] != ' ') --take;
                if (take == 0) take = wordCells;
            }
            lines_.push_back(HelpLine{0, 0, rest, take});
            rest += take;
            while (*rest == ' ') ++rest;
        }
        const int below = stacked ? 1 : 0;   // the words' first line under the input's
        int lineCount = std::max(1, static_cast<int>(lines_.size() - first) + below);
        // A key is not split between columns: one that does not fit under those above starts the
        // next column.
        if (row > 0 && row + lineCount > rows) {
            ++column;
            row = 0;
        }
        if (column >= columns || lineCount > rows) {
            if (!(cut && shown == 0 && column < columns)) {
                // The key's words were added in order to count them, so they are taken out again
                // before stopping.
                lines_.resize(first);
                break;
            }
            // Alone on its page and still too tall: as much of it as fits.
            lines_.resize(first + static_cast<size_t>(std::max(0, rows - below)));
            lineCount = rows;
        }
        const int x = MARGIN + PADDING + column * columnWidth;
        const int y = MARGIN + PADDING + step * (row + 1);
        for (size_t i = first; i < lines_.size(); ++i) {
            lines_[i].x = x + inputCells * cellWidth_;
            lines_[i].y = y + step * (static_cast<int>(i - first) + below);
        }
        if (rows > 0) {
            const size_t inputRoom = stacked ? static_cast<size_t>(std::max(0, cells)) : static_cast<size_t>(inputCells - 1);
            lines_.push_back(HelpLine{x, y, key.input, std::min(std::strlen(key.input), inputRoom)});
        }
        row += lineCount;
        ++shown;
    }
    // Every line within the box: cut at its right edge, none below its foot.
    for (HelpLine& line : lines_) {
        const int room = (right - PADDING - line.x) / cellWidth_;
        line.length = std::min(line.length, static_cast<size_t>(std::max(0, room)));
        if (line.y + cellHeight_ > bottom - PADDING) line.length = 0;
    }
    // With several columns or pages the box takes the full height, so it keeps its size as pages
    // turn; a single column is boxed only as far as its keys reach.
    boxHeight_ = std::min(step * ((columns > 1 || pageStarts_.size() > 1 ? rows : row) + 1) + 2 * PADDING,
                          std::max(0, height_ - 2 * MARGIN));
    columns_ = columns;
    lineStep_ = step;
    return shown;
}

void HelpOverlay::turn(int by) {
    const long n = static_cast<long>(pages());
    // The remainder keeps the sign of its left side, hence the second one: from page 0 of 3, a
    // step of -1 gives -1, then 2.
    page_ = static_cast<size_t>(((static_cast<long>(page_) + by) % n + n) % n);
}

const std::vector<HelpLine>& HelpOverlay::layout(int width, int height, int cellWidth, int cellHeight,
                                                  const std::vector<KeyHelp>& keys) {
    // The table is compared by address and size only, so strings changed in place would go
    // unnoticed.
    if (width == width_ && height == height_ && cellWidth == cellWidth_ && cellHeight == cellHeight_ && &keys == keys_ &&
        keys.size() == keysSize_ && page_ == laidPage_) {
        return lines_;
    }
    // Worked out before the members below are overwritten. When true, only the page changed, and
    // the page starts and columns_ still hold.
    const bool sized = width == width_ && height == height_ && cellWidth == cellWidth_ && cellHeight == cellHeight_ &&
                       &keys == keys_ && keys.size() == keysSize_;
    width_ = width;
    height_ = height;
    cellWidth_ = std::max(1, cellWidth);
    cellHeight_ = std::max(1, cellHeight);
    keys_ = &keys;
    keysSize_ = keys.size();
    if (!sized) {
        // One column with a gap of two pixels between lines, then touching lines, then more columns while each
        // keeps room for its inputs and a dozen cells of words; then pages of the last of those.
        pageStarts_.clear();
        const int textCells = (width - 2 * (MARGIN + PADDING)) / cellWidth_;
        int columns = 1;
        for (;; ++columns) {
            for (int step : {cellHeight_ + 2, cellHeight_}) {
                if (place(columns, step, keys, 0, false) == keys.size()) {
                    // pageStarts_ is still empty here, which pages() counts as one page.
                    page_ = laidPage_ = 0;
                    firstKey_ = 0;
                    keysShown_ = keys.size();
                    return lines_;
                }
            }
            // 77 cells allow two columns (38 each) but not three (25), so `columns` stays at 2 for
            // the pages.
            if (textCells / (columns + 1) < 30) break;
        }
        for (size_t from = 0; from < keys.size();) {
            pageStarts_.push_back(from);
            // Advances by at least one key so that the loop ends. These calls only find the page
            // starts; the last place() below replaces their lines.
            from += std::max<size_t>(1, place(columns, cellHeight_, keys, from, true));
        }
        page_ = std::min(page_, pageStarts_.size() - 1);
    }
    laidPage_ = page_;
    const size_t count = pages();
    // Must come before place(), which measures this title and points a line at the buffer.
    std::snprintf(pagedTitle_, sizeof pagedTitle_, "Keys and mouse %zu/%zu (PageDown, PageUp; F1 or H closes)",
                  page_ + 1, count);
    firstKey_ = pageStarts_.empty() ? 0 : pageStarts_[page_];
    keysShown_ = place(columns_, cellHeight_, keys, firstKey_, true);
    return lines_;
}
