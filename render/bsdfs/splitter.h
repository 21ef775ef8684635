// The beam splitter: a thin sheet that reflects a fraction of the light as a smooth mirror and passes the rest straight on.
#pragma once

#include <iterator>

#include "render/bsdfs/bsdf_common.h"

// A splitter of reflectance R reflects R of the light meeting it, from
// either side, along wi = −wo + 2 (wo · n) n, and passes 1 − R straight
// through, wi = −wo, unrefracted (a sheet too thin to displace the ray).
// Both lobes are deltas tinted by the colour c:
//   f |cos θi| = c R δ(wi − mirror(wo)) + c (1 − R) δ(wi + wo).
// The lobe is chosen with uLobe: reflection with probability R, so each
// lobe's weight f |cos| / pdf is c, whatever is carried (no index changes).
// With c = 1 nothing is lost: the sheet only redirects light.
struct SplitterSurface : SurfaceKindDefaults {
    static constexpr KindWords words{"splitter", "a splitter", "splitters",
                                     "reflects a share of it as a mirror and passes the rest straight through"};
    static constexpr MaterialKey keys[] = {
        {"reflectance", MaterialKey::Number, 0, 0.0, 1.0, 0.5f, true, "the share reflected; the rest passes straight through"},
    };
    static constexpr int keyCount = static_cast<int>(std::size(keys));

    static float reflectance(const Material& m) { return m.numbers[0]; }

    static BsdfFlags flags(const Material&) { return BsdfFlags{true, true, true, false}; }
    static BsdfDraws draws(const Material&) { return {false, true}; }

    template <class Hit>
    static BsdfSample sample(const Hit& hit, float wox, float woy, float, float uLobe, Transport) {
        const float R = reflectance(*hit.material);
        const Color tint = bsdf_detail::passedOn(hit.color);
        if (uLobe < R) return bsdf_detail::mirrored(hit, wox, woy, tint, R);
        BsdfSample s;
        s.wix = -wox;
        s.wiy = -woy;
        s.weight = tint;
        s.pdf = 1.0f - R;
        s.delta = true;
        s.transmitted = true;
        s.found = true;
        return s;
    }
    template <class Hit>
    static Color eval(const Hit&, float, float, float, float, Transport) {
        return Color{};
    }
    template <class Hit>
    static float pdf(const Hit&, float, float, float, float) {
        return 0.0f;
    }
};
