// The viewer's keys and mouse, one table for the help overlay and --help.
#include "viewer/key_help.h"

#include <algorithm>
#include <cstring>

const std::vector<KeyHelp>& viewerKeys() {
    static const std::vector<KeyHelp> keys = {
        {"click", "selects what is under the pointer (outlined)"},
        {"left-drag", "moves it (a glass loop whole; lights too)"},
        {"drag near an end", "moves that end of a segment alone"},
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
