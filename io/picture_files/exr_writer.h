// writeExr: the unclamped linear image as an OpenEXR file of 32-bit float channels.
#pragma once

#include <cstdio>
#include <string>

#include "image/image.h"
#include "io/picture_files/picture_record.h"

// One part, scan lines, channels R, G and B of 32-bit floats holding the
// image's values bit for bit (the PFM's bits), ZIP-compressed (lossless), the
// data window the picture's size; each entry of `text` becomes a string
// attribute of the header.  Returns false with `error` set to the reason:
// strerror of a failed write, or OpenEXR's message.
bool writeExr(FILE* file, const Image& image, const TextEntries& text, std::string& error);
