// The values the two programs' options take, each read in full, and the one line that refuses a bad one.
#pragma once

#include <cstdint>
#include <string>

#include "image/display_bytes.h"   // Transfer, MIN_EXPOSURE, MAX_EXPOSURE
#include "render/engine.h"          // Estimator, PixelFilter
#include "image/view.h"

constexpr uint32_t MAX_IMAGE_SIDE = 4096;
constexpr uint32_t MAX_THREADS = 1024;

// Each reader takes the whole text or refuses it: on refusal it returns
// false and sets `error` to one line "--OPTION: what is wrong", quoting the
// text; the value is then left as it was.

// A whole decimal integer: an optional '-' then digits, nothing else (no
// blanks, no '+', no trailing text), from `low` to `high`.
enum class NumberStatus { Ok, NotANumber, OutOfRange };
NumberStatus readInteger(const char* text, long long low, long long high, long long& value);

// A count from 1 to `high`, for the option `name` ("--threads").
bool readCount(const char* name, const char* text, uint32_t high, uint32_t& count, std::string& error);

// --bounces: 1 to MAX_BOUNCES.
bool readBounces(const char* text, uint32_t& bounces, std::string& error);

// --size WxH: two whole numbers from 1 to MAX_IMAGE_SIDE joined by 'x'.
bool readSize(const char* text, uint32_t& width, uint32_t& height, std::string& error);

// --seed: digits only, 0 to 2^64 - 1.
bool readSeed(const char* text, uint64_t& seed, std::string& error);

// --view X0,Y0,X1,Y1: four finite numbers, each read straight to the nearest
// float, neither span empty or inverted, and a view the renderer can use.
bool readView(const char* text, View& view, std::string& error);

// --exposure EV: a finite decimal number (strtod's forms, no blanks) from MIN_EXPOSURE to MAX_EXPOSURE.
bool readExposure(const char* text, double& exposure, std::string& error);

// --transfer: "linear" or "srgb", exactly.
bool readTransfer(const char* text, Transfer& transfer, std::string& error);

// --pixel-filter: "point" or "box".
bool readPixelFilter(const char* text, PixelFilter& filter, std::string& error);

// A file name for `name` ("--out", "SCENE"): anything but the empty text.
bool readFileName(const char* name, const char* text, std::string& path, std::string& error);

// When --bounces was given: whether `estimator` takes it, with `error` the
// line refusing it where it does not.
bool bouncesFit(Estimator estimator, std::string& error);
