// EmitterSpectrum: the spectrum a light gives off when its scene names one, a blackbody or lines, its brightness its grey colour's.
#pragma once

// kind 0: none (the light's RGB colour, as a smooth spectrum); 1: a
// blackbody at `kelvin`; 2: `count` lines, lines[i] = {nm, weight}.  The
// light's colour or power is then grey [k, k, k], and the spectrum is scaled
// so that its luminance Y is k (render/spectral/emission_spectrum.h).
constexpr int EMITTER_LINES = 4;

// Plain data (a material holds it beside a glass's law, the two sharing
// their storage): value-initialise it, EmitterSpectrum{}, for none.
struct EmitterSpectrum {
    float kind;
    float kelvin;
    float count;
    float lines[EMITTER_LINES][2];

    bool given() const { return kind != 0.0f; }
};
