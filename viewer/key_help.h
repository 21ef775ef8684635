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
