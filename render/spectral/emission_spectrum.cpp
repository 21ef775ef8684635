// Emitter spectra scaled to their luminance, and their values at a path's wavelengths.
#include "render/spectral/emission_spectrum.h"

#include "render/spectral/blackbody.h"
#include "render/spectral/colour_matching.h"

// Turns an emitter's colour and optional spectrum into a form that at() can evaluate lane by lane.
// Without a given spectrum the RGB fit carries the brightness and scale is left unused. Otherwise
// the green channel alone is taken as brightness, and scale divides out the spectrum's own
// luminance once, ahead of any lookup.
EmissionSpectrum emissionSpectrum(Color colour, const EmitterSpectrum& spectrum) {
    EmissionSpectrum e;
    if (!spectrum.given()) {
        e.rgb = illuminantSpectrum(colour);
        return e;
    }
    const double k = colour.g;   // grey: every channel the same
    const double yIntegral = colourSystem().yIntegral;
    if (spectrum.kind == 1.0f) {
        e.kind = EmissionSpectrum::Blackbody;
        e.kelvin = spectrum.kelvin;
        double y = 0.0;
        for (int l = 360; l <= 830; ++l) y += ((l == 360 || l == 830) ? 0.5 : 1.0) * planck(l, e.kelvin) * colourMatching(l).y;
        e.scale = y > 0.0 ? k * yIntegral / y : 0.0;
        return e;
    }
    e.kind = EmissionSpectrum::Lines;
    e.count = static_cast<int>(spectrum.count);
    double y = 0.0;
    for (int j = 0; j < e.count; ++j) {
        e.nm[j] = spectrum.lines[j][0];
        e.weight[j] = spectrum.lines[j][1];
        y += e.weight[j] * colourMatching(e.nm[j]).y;
    }
    // Lines with no luminance, such as zero weights, get scale 0 and emit nothing, where the
    // division would give infinity or NaN.
    e.scale = y > 0.0 ? k * yIntegral / y : 0.0;
    return e;
}

SampledSpectrum EmissionSpectrum::at(const SampledWavelengths& w) const {
    SampledSpectrum s;
    for (int i = 0; i < SPECTRUM_LANES; ++i) {
        if (kind == Lines) {
            if (!w.atom[i]) continue;
            double sum = 0.0;
            for (int j = 0; j < count; ++j) {
                // The match is exact, so a lane must carry the very value stored in nm; entries
                // repeating a wavelength add up.
                if (nm[j] == w.lambda[i]) sum += weight[j];
            }
            s[i] = static_cast<float>(scale * sum);
        } else if (!w.atom[i]) {
            s[i] = static_cast<float>(kind == Blackbody ? scale * planck(w.lambda[i], kelvin) : rgb.at(w.lambda[i]));
        }
    }
    return s;
}
