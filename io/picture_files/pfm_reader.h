// readPfm: a colour PFM file of a given size, as written by --float, for comparing a render against it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads `path` into `rgb`: width × height pixels of float R, G, B, rows top
// first (the file holds them bottom row first).  Refuses, with `error` naming
// the path and the problem: anything but a regular file, another size, a
// grey-scale or big-endian file, a short or over-long file, values that are
// not finite.
bool readPfm(const std::string& path, uint32_t width, uint32_t height, std::vector<float>& rgb, std::string& error);
