// writeStandardOutput: text on standard output, flushed, and whether all of it got there.
#pragma once

#include <cstdio>
#include <string>

// False, with errno saying why, when standard output is closed, full, or a
// pipe nobody reads, so that the caller can fail instead of exiting 0.
inline bool writeStandardOutput(const std::string& text) {
    return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
}
