// The mirror: a smooth reflector, or a rough one by the microfacet model, tinted by the segment's colour.
#pragma once

#include <iterator>

#include "render/bsdfs/bsdf_common.h"

// Smooth (roughness 0): wi = −wo + 2 (wo · n) n, a delta lobe whose weight
// is the reflectance, the colour.  Rough: a visible facet normal, then a
// mirror reflection at it (bsdf_common.h, Facets).  Both sides reflect.
struct MirrorSurface : SurfaceKindDefaults, bsdf_detail::SmoothOrFacets<MirrorSurface> {
    static constexpr KindWords words{"mirror", "a mirror", "mirrors", "reflects it"};
    static constexpr MaterialKey keys[] = {
        {"roughness", MaterialKey::Number, 0, 0.0, 1.0, 0.0f, false, "0 is smooth"},
    };
    static constexpr int keyCount = static_cast<int>(std::size(keys));

    static float roughness(const Material& m) { return m.numbers[0]; }
    static bool rough(const Material& m) { return roughness(m) > 0.0f; }

    static BsdfFlags flags(const Material& m) { return BsdfFlags{true, false, !rough(m), false}; }
    static BsdfDraws draws(const Material& m) { return {rough(m), false}; }

    template <class Hit>
    static BsdfSample sample(const Hit& hit, float wox, float woy, float uDirection, float uLobe, Transport mode) {
        if (rough(*hit.material)) return sampleRough(hit, wox, woy, uDirection, uLobe, mode);
        return bsdf_detail::mirrored(hit, wox, woy, bsdf_detail::passedOn(hit.color), 1.0f);
    }

    template <class Hit>
    static bsdf_detail::FacetInterface interface(const Hit& hit) {
        const Color tint = bsdf_detail::passedOn(hit.color);
        return {false, 1.0f, 1.0f, tint, tint};
    }
};
