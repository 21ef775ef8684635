// writeExr: the unclamped linear image as an OpenEXR file of 32-bit float channels.
#pragma once

#include <cstdio>
#include <string>

#include "render/image.h"
#include "tools/segtrace_render/picture_record.h"

// One part, scan lines, channels R, G and B of 32-bit floats holding the
// image's values bit for bit (the PFM's bits), ZIP-compressed (lossless), the
// data window the picture's size; each entry of `text` becomes a string
// attribute of the header.  Returns false with `error` set when OpenEXR or
// the stream fails.
bool writeExr(FILE* file, const Image& image, const TextEntries& text, std::string& error);
