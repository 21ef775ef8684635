// Glass: the boundary of a closed loop that reflects and refracts by Fresnel's and Snell's laws, smooth or rough, its inside clear or absorbing.
#pragma once

#include <iterator>

#include "render/bsdfs/bsdf_common.h"

// Smooth: Fresnel's F chooses between reflection (probability F) and
// refraction by Snell's law (1 − F); both lobes are deltas whose f |cos| is
// F and (1 − F) times the delta, so the weights are 1 and, refracted, the
// tint times n1 / n2 for Radiance (see Transport).  Total internal
// reflection is F = 1.  Rough (roughness > 0, index not 1): a visible facet
// normal, then reflection or refraction at it (bsdf_common.h, Facets).
//
// A glass loop's inside is to the left of its segments, so a path meeting
// side 1 (see Scene::intersect) comes from outside and enters: n1 = 1 on
// wo's side, n2 = the index.  The inside may absorb ("absorption", per scene
// unit): render/medium.h attenuates every path piece that runs inside.
struct GlassSurface : SurfaceKindDefaults, bsdf_detail::SmoothOrFacets<GlassSurface> {
    static constexpr KindWords words{"glass", "glass", "glass",
                                     "reflects and refracts it as the boundary of a glass loop listed counter-clockwise"};
    static constexpr bool closesLoops = true;
    static constexpr MaterialKey keys[] = {
        {"ior", MaterialKey::Number, 0, 1.0, 1000000.0, 1.5f, true, "the index of refraction inside the loop"},
        {"roughness", MaterialKey::Number, 1, 0.0, 1.0, 0.0f, false, "0 is smooth"},
        {"absorption", MaterialKey::Triple, 0, 0.0, 1000000.0, 0.0f, false,
         "[r, g, b] per scene unit: the loop's inside passes exp(-absorption * length)"},
    };
    static constexpr int keyCount = static_cast<int>(std::size(keys));

    static float ior(const Material& m) { return m.numbers[0]; }
    static float roughness(const Material& m) { return m.numbers[1]; }
    static Color absorption(const Material& m) { return m.colors[0]; }
    static bool rough(const Material& m) { return roughness(m) > 0.0f && ior(m) != 1.0f; }
    static Medium inside(const Material& m) { return Medium{absorption(m)}; }

    static BsdfFlags flags(const Material& m) { return BsdfFlags{true, true, !rough(m), false}; }
    static BsdfDraws draws(const Material& m) { return {rough(m), true}; }

    // The indices on wo's side (n1) and beyond the surface (n2).
    template <class Hit>
    static void indices(const Hit& hit, float& n1, float& n2) {
        const bool entering = hit.side == 1;
        n1 = entering ? 1.0f : ior(*hit.material);
        n2 = entering ? ior(*hit.material) : 1.0f;
    }

    template <class Hit>
    static BsdfSample sample(const Hit& hit, float wox, float woy, float uDirection, float uLobe, Transport mode) {
        using namespace bsdf_detail;
        if (rough(*hit.material)) return sampleRough(hit, wox, woy, uDirection, uLobe, mode);
        const float nx = hit.normalX;
        const float ny = hit.normalY;
        const float cosO = wox * nx + woy * ny;
        float n1, n2;
        indices(hit, n1, n2);
        float cosT = 0.0f;
        const float F = fresnel(n1, n2, cosO, cosT);
        if (uLobe < F) return mirrored(hit, wox, woy, Color{1.0f, 1.0f, 1.0f}, F);
        // Snell: with d = −wo the ray's direction and n facing it back,
        // wi = (n1/n2) d + ((n1/n2) cos θo − cos θt) n.
        const float eta = n1 / n2;
        const Color tint = passedOn(hit.color);
        const Color weight = mode == Transport::Radiance ? tint * eta : tint;
        return sampled(-eta * wox + (eta * cosO - cosT) * nx, -eta * woy + (eta * cosO - cosT) * ny, weight,
                       1.0f - F, true, true);
    }

    template <class Hit>
    static bsdf_detail::FacetInterface interface(const Hit& hit) {
        float n1, n2;
        indices(hit, n1, n2);
        return {true, n1, n2, Color{1.0f, 1.0f, 1.0f}, bsdf_detail::passedOn(hit.color)};
    }
};
