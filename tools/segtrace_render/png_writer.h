// writePng: an 8-bit RGB picture as a PNG file, through libpng.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// `rgb` holds height rows of width × 3 bytes, top row first.  Returns false
// with `error` set to the reason: strerror of a failed write, or libpng's
// message.
bool writePng(FILE* file, const uint8_t* rgb, uint32_t width, uint32_t height, std::string& error);
