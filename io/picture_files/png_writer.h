// writePng: an 8-bit RGB picture as a PNG file with its colour and text chunks, through libpng.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "image/display_bytes.h"
#include "io/picture_files/picture_record.h"

// `rgb` holds height rows of width × 3 bytes, top row first, made with
// `transfer`: Srgb writes an sRGB chunk (perceptual intent, with the gAMA and
// cHRM chunks that stand for it), Linear a gAMA chunk of 1.0.  Each entry of
// `text` becomes a tEXt chunk before the pixels.  Returns false with `error`
// set to the reason: strerror of a failed write, or libpng's message.
bool writePng(FILE* file, const uint8_t* rgb, uint32_t width, uint32_t height, Transfer transfer,
              const TextEntries& text, std::string& error);
