// escapedText: text with the bytes a line of output or a picture's text must not hold written as escapes.
#pragma once

#include <cstdio>
#include <string>

// Which bytes are escaped: the control characters (below 0x20, and 0x7f),
// which would break a message's one line; or with them every byte outside
// printable ASCII (0x20 to 0x7e), for text that must be plain ASCII.
enum class Escape { Controls, NonAscii };

// A newline becomes \n, every other escaped byte \xNN (two lower-case hex digits).
inline std::string escapedText(const std::string& text, Escape which) {
    std::string out;
    for (const unsigned char c : text) {
        const bool escaped = c < 0x20 || c == 0x7f || (which == Escape::NonAscii && c > 0x7e);
        if (!escaped) {
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}
