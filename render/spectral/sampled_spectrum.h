// SampledSpectrum: a spectral quantity at the four wavelengths a path carries, one lane each.
#pragma once

#include <algorithm>
#include <cmath>

// The lanes are independent: every operation is per lane, as Color's are
// per channel, so an estimator written for either type reads the same.
constexpr int SPECTRUM_LANES = 4;

struct SampledSpectrum {
    float v[SPECTRUM_LANES] = {};

    SampledSpectrum() = default;
    explicit SampledSpectrum(float all) {
        for (float& x : v) x = all;
    }
    SampledSpectrum(float a, float b, float c, float d) : v{a, b, c, d} {}

    float operator[](int i) const { return v[i]; }
    float& operator[](int i) { return v[i]; }
};

inline SampledSpectrum operator*(const SampledSpectrum& a, const SampledSpectrum& b) {
    SampledSpectrum r;
    for (int i = 0; i < SPECTRUM_LANES; ++i) r.v[i] = a.v[i] * b.v[i];
    return r;
}
inline SampledSpectrum operator*(const SampledSpectrum& a, float s) {
    SampledSpectrum r;
    for (int i = 0; i < SPECTRUM_LANES; ++i) r.v[i] = a.v[i] * s;
    return r;
}
inline SampledSpectrum& operator+=(SampledSpectrum& a, const SampledSpectrum& b) {
    for (int i = 0; i < SPECTRUM_LANES; ++i) a.v[i] += b.v[i];
    return a;
}
inline float maxChannel(const SampledSpectrum& s) {
    return std::max(std::max(s.v[0], s.v[1]), std::max(s.v[2], s.v[3]));
}
