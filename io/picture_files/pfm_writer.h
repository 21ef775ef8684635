// writePfm: the unclamped linear image as a colour PFM file.
#pragma once

#include <cstdio>
#include <string>

#include "image/image.h"

// Header "PF\n<width> <height>\n-1.0\n" (the negative scale means little
// endian), then rows of float R, G, B from the bottom row up.  Returns whether
// every byte was handed to the stream; if not, `error` says why (strerror).
bool writePfm(FILE* file, const Image& image, std::string& error);
