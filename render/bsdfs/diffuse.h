// The diffuse surface: Lambert's law in the plane, the window's kind, and the only one that gives off light.
#pragma once

#include <cmath>

#include "render/bsdfs/bsdf_common.h"
#include "render/sampling.h"

// In the plane the Lambertian BRDF is f = albedo / 2, since ∫ cos θ dθ over
// the half circle is 2.  Drawing θ by the cosine (render/sampling.h) gives
// pdf = cos θ / 2, so f |cos θ| / pdf = albedo (the colour).  An emissive
// segment scatters with its colour too, as the window has it.  Light meeting
// either side scatters back to that side.
struct DiffuseSurface : SurfaceKindDefaults {
    static constexpr KindWords words{"diffuse", "diffuse", "diffuse segments",
                                     "scatters light into every direction of the side it came from (the window's kind)"};
    static constexpr bool emits = true;
    static constexpr const MaterialKey* keys = nullptr;   // no keys of its own
    static constexpr int keyCount = 0;

    static BsdfFlags flags(const Material&) { return BsdfFlags{true, false, false, true}; }
    static BsdfDraws draws(const Material&) { return {true, false}; }

    template <class Hit>
    static BsdfSample sample(const Hit& hit, float, float, float uDirection, float, Transport) {
        const sampling::CosineDirection d = sampling::cosineDirection(uDirection, hit.normalX, hit.normalY);
        return bsdf_detail::sampled(d.x, d.y, bsdf_detail::passedOn(hit.color), d.cos / 2.0f, false, false);
    }
    template <class Hit>
    static Color eval(const Hit& hit, float wox, float woy, float wix, float wiy, Transport) {
        const float cosO = bsdf_detail::cosOf(hit, wox, woy);
        const float cosI = bsdf_detail::cosOf(hit, wix, wiy);
        if (cosO > 0.0f && cosI > 0.0f) return bsdf_detail::passedOn(hit.color) * (cosI / 2.0f);
        return Color{};
    }
    template <class Hit>
    static float pdf(const Hit& hit, float wox, float woy, float wix, float wiy) {
        const float cosO = bsdf_detail::cosOf(hit, wox, woy);
        const float cosI = bsdf_detail::cosOf(hit, wix, wiy);
        if (cosO > 0.0f && cosI > 0.0f) return cosI / 2.0f;
        return 0.0f;
    }
};
