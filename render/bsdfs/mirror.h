// The mirror: a smooth reflector, or a rough one by the microfacet model, tinted by the segment's colour.
#pragma once

#include "render/bsdfs/bsdf_common.h"

// Smooth (roughness 0): wi = −wo + 2 (wo · n) n, a delta lobe whose weight
// is the reflectance, the colour.  Rough: a visible facet normal, then a
// mirror reflection at it (bsdf_common.h, Facets).  Both sides reflect.
struct MirrorSurface : SurfaceKindDefaults {
    static constexpr const char* name = "mirror";
    static constexpr const char* described = "a mirror";
    static constexpr const char* plural = "mirrors";
    static constexpr const char* meaning = "reflects it";
    static constexpr MaterialKey keys[] = {
        {"roughness", MaterialKey::Number, 0, 0.0, 1.0, 0.0f, false, "0 is smooth"},
    };
    static constexpr int keyCount = 1;

    static float roughness(const Material& m) { return m.numbers[0]; }
    static bool rough(const Material& m) { return roughness(m) > 0.0f; }

    static BsdfFlags flags(const Material& m) { return BsdfFlags{true, false, !rough(m), false}; }
    static BsdfDraws draws(const Material& m) { return {rough(m), false}; }

    template <class Hit>
    static BsdfSample sample(const Hit& hit, float wox, float woy, float uDirection, float uLobe, Transport mode) {
        const Material& m = *hit.material;
        if (rough(m)) {
            return bsdf_detail::sampleFacets(hit, facets(m), interface(hit), wox, woy, uDirection, uLobe, mode);
        }
        return bsdf_detail::mirrored(hit, wox, woy, bsdf_detail::passedOn(hit.color), 1.0f);
    }
    template <class Hit>
    static Color eval(const Hit& hit, float wox, float woy, float wix, float wiy, Transport mode) {
        const Material& m = *hit.material;
        if (!rough(m)) return Color{};
        return bsdf_detail::facetValue(hit, facets(m), interface(hit), wox, woy, wix, wiy, mode).f;
    }
    template <class Hit>
    static float pdf(const Hit& hit, float wox, float woy, float wix, float wiy) {
        const Material& m = *hit.material;
        if (!rough(m)) return 0.0f;
        return bsdf_detail::facetValue(hit, facets(m), interface(hit), wox, woy, wix, wiy, Transport::Radiance).pdf;
    }

    static bsdf_detail::Facets facets(const Material& m) { return {roughness(m) * roughness(m)}; }
    template <class Hit>
    static bsdf_detail::FacetInterface interface(const Hit& hit) {
        const Color tint = bsdf_detail::passedOn(hit.color);
        return {false, 1.0f, 1.0f, tint, tint};
    }
};
