// displayBytes: an image's linear, unclamped values as the bytes of a picture: an exposure, a transfer curve, 8 bits.
//
// Each channel v becomes e = fl(v × s), the product in single precision with
// s = 2^EV rounded to the nearest float and v below the smallest normal float
// taken as 0 (as the fast float mode does, so that either mode gives the same
// bytes), and then a byte:
//   Transfer::Linear  pixelBytes(e): clamped to [0, 1] (NaN to 0), the integer part of e × 255, the window's bytes;
//   Transfer::Srgb    round(255 × encode(e)) of the clamped e, halves upwards, with the sRGB curve
//                     encode(x) = 12.92 x for x ≤ 0.0031308, 1.055 x^(1/2.4) − 0.055 above.
// At exposure 0 the factor is 1, every product is exact, and the linear bytes
// are the window's, bit for bit.
#pragma once

#include <cstdint>
#include <vector>

#include "common/color.h"
#include "image/image.h"
#include "image/pixel_bytes.h"

enum class Transfer { Linear, Srgb };

// The exposures whose factor 2^EV is a normal float, neither zero nor infinite.
constexpr double MIN_EXPOSURE = -126.0;
constexpr double MAX_EXPOSURE = 127.0;

struct DisplaySettings {
    double exposure = 0.0;                 // EV, from MIN_EXPOSURE to MAX_EXPOSURE
    Transfer transfer = Transfer::Linear;
};

// 2^EV rounded to the nearest float.
float exposureFactor(double exposure);

// round(255 × encode(x)) for x clamped to [0, 1], NaN to 0.
uint32_t srgbByte(float linear);

// One pixel: each channel times `factor` (see exposureFactor), then the transfer's bytes.
PixelBytes displayPixel(const Color& linear, float factor, Transfer transfer);

// The whole image as packed R, G, B bytes, rows top first: width × height × 3 bytes into `rgb`.
void displayBytes(const Image& image, const DisplaySettings& settings, uint8_t* rgb);

// The exposure that takes the picture's 99th percentile of luminance to white:
// EV = −log2(L) for L the value at rank ⌊0.99 (n − 1)⌋ of the n pixels'
// luminances 0.2126 r + 0.7152 g + 0.0722 b (computed in double; NaN taken
// as 0), clamped to MIN_EXPOSURE..MAX_EXPOSURE.  0 when L is not above 0 (a
// black picture stays as it is).  `scratch` holds the luminances; it keeps
// its storage from one call to the next.
double autoExposure(const Image& image, std::vector<double>& scratch);
constexpr double AUTO_EXPOSURE_QUANTILE = 0.99;
