// The viewer's keys and mouse, one table for the help overlay and --help.
#include "viewer/key_help.h"

#include <algorithm>
#include <cstring>

const std::vector<KeyHelp>& viewerKeys() {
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
        text.append(column + 2 - std::strlen(key.input), ' ');
        text += key.does;
        text += '\n';
    }
    return text;
}

size_t HelpOverlay::place(int columns, int step, const std::vector<KeyHelp>& keys) {
    lines_.clear();
    lines_.push_back(HelpLine{MARGIN + PADDING, MARGIN + PADDING, TITLE, std::strlen(TITLE)});
    size_t input = 0;
    for (const KeyHelp& key : keys) input = std::max(input, std::strlen(key.input));
    const int textWidth = width_ - 2 * (MARGIN + PADDING);
    const int columnWidth = textWidth / columns;
    // Cells of a column: one of them apart from the next column; the words start after the longest input and two, leaving a dozen for them.
    const int cells = columnWidth / cellWidth_ - (columns > 1 ? 1 : 0);
    const int inputCells = std::max(1, std::min(static_cast<int>(input) + 2, cells - 12));
    const size_t wordCells = static_cast<size_t>(std::max(1, cells - inputCells));
    const int rows = (height_ - 2 * (MARGIN + PADDING)) / step - 1;   // below the title
    int column = 0, row = 0;
    size_t shown = 0;
    for (const KeyHelp& key : keys) {
        // What the key does, broken at spaces into lines of at most wordCells (a longer word is cut).
        size_t lineCount = 0;
        const size_t first = lines_.size();
        for (const char* rest = key.does; *rest;) {
            size_t take = std::strlen(rest);
            if (take > wordCells) {
                take = wordCells;
                while (take > 0 && rest[take] != ' ') --take;
                if (take == 0) take = wordCells;
            }
            lines_.push_back(HelpLine{0, 0, rest, take});
            ++lineCount;
            rest += take;
            while (*rest == ' ') ++rest;
        }
        lineCount = std::max<size_t>(lineCount, 1);
        if (row > 0 && row + static_cast<int>(lineCount) > rows) {
            ++column;
            row = 0;
        }
        if (column >= columns || static_cast<int>(lineCount) > rows) {
            lines_.resize(first);
            break;
        }
        const int x = MARGIN + PADDING + column * columnWidth;
        const int y = MARGIN + PADDING + step * (row + 1);
        for (size_t i = first; i < lines_.size(); ++i) {
            lines_[i].x = x + inputCells * cellWidth_;
            lines_[i].y = y + step * static_cast<int>(i - first);
        }
        lines_.push_back(HelpLine{x, y, key.input, std::min(std::strlen(key.input), static_cast<size_t>(inputCells - 1))});
        row += static_cast<int>(lineCount);
        ++shown;
    }
    boxWidth_ = width_ - 2 * MARGIN;
    boxHeight_ = step * ((columns > 1 ? rows : row) + 1) + 2 * PADDING;
    columns_ = columns;
    lineStep_ = step;
    return shown;
}

const std::vector<HelpLine>& HelpOverlay::layout(int width, int height, int cellWidth, int cellHeight,
                                                  const std::vector<KeyHelp>& keys) {
    if (width == width_ && height == height_ && cellWidth == cellWidth_ && cellHeight == cellHeight_ && &keys == keys_ &&
        keys.size() == keysSize_) {
        return lines_;
    }
    width_ = width;
    height_ = height;
    cellWidth_ = std::max(1, cellWidth);
    cellHeight_ = std::max(1, cellHeight);
    keys_ = &keys;
    keysSize_ = keys.size();
    // One column with a gap of two pixels between lines, then touching lines, then more columns while each
    // keeps room for its inputs and a dozen cells of words.
    const int textCells = (width - 2 * (MARGIN + PADDING)) / cellWidth_;
    for (int columns = 1;; ++columns) {
        for (int step : {cellHeight_ + 2, cellHeight_}) {
            if (place(columns, step, keys) == keys.size()) {
                keysShown_ = keys.size();
                return lines_;
            }
        }
        if (textCells / (columns + 1) < 30) break;
    }
    keysShown_ = place(columns_, cellHeight_, keys);
    return lines_;
}
