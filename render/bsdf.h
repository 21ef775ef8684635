// The BSDF of a hit: sample, evaluate and pdf of its material's kind, the one entry every estimator uses.
#pragma once

#include "render/bsdfs/surface_kinds.h"
#include "scene/hit_record.h"

// Each kind's scattering is its own type in render/bsdfs/ (the maths is
// there, the conventions in bsdf_common.h); these ask the registry for the
// hit's kind and call it.

inline BsdfFlags bsdfFlags(const Material& m) {
    return SurfaceKinds::dispatch<BsdfFlags>(m.kind, [&](auto kind) { return decltype(kind)::flags(m); });
}
inline BsdfFlags bsdfFlags(const HitRecord& hit) { return bsdfFlags(*hit.material); }

// How many uniform numbers sampleBsdf uses at this hit, in the order the
// drawing overload below takes them: the direction's, then the lobe's.
inline BsdfDraws bsdfDraws(const HitRecord& hit) {
    const Material& m = *hit.material;
    return SurfaceKinds::dispatch<BsdfDraws>(m.kind, [&](auto kind) { return decltype(kind)::draws(m); });
}

// A continuation of the path arriving from wo, from uniform numbers in
// [0, 1): uDirection chooses the direction within a lobe, uLobe the lobe.
inline BsdfSample sampleBsdf(const HitRecord& hit, float wox, float woy, float uDirection, float uLobe,
                             Transport mode) {
    return SurfaceKinds::dispatch<BsdfSample>(hit.material->kind, [&](auto kind) {
        return decltype(kind)::sample(hit, wox, woy, uDirection, uLobe, mode);
    });
}

// The same, drawing from `random` (random.uniform() in [0, 1)) only the
// numbers this hit's material uses, direction's first: a path's draws are
// then as many as its scattering needs.
template <class Random>
BsdfSample sampleBsdf(const HitRecord& hit, float wox, float woy, Random& random, Transport mode) {
    const BsdfDraws draws = bsdfDraws(hit);
    const float uDirection = draws.direction ? random.uniform() : 0.0f;
    const float uLobe = draws.lobe ? random.uniform() : 0.0f;
    return sampleBsdf(hit, wox, woy, uDirection, uLobe, mode);
}

// f(wo, wi) |cos θi|: zero for delta lobes (which no other direction than
// the sampled one reaches), and for a diffuse surface seen from behind.
inline Color evalBsdf(const HitRecord& hit, float wox, float woy, float wix, float wiy, Transport mode) {
    return SurfaceKinds::dispatch<Color>(hit.material->kind, [&](auto kind) {
        return decltype(kind)::eval(hit, wox, woy, wix, wiy, mode);
    });
}

// The density per radian with which sampleBsdf draws wi from wo: zero for
// delta lobes.
inline float pdfBsdf(const HitRecord& hit, float wox, float woy, float wix, float wiy) {
    return SurfaceKinds::dispatch<float>(hit.material->kind, [&](auto kind) {
        return decltype(kind)::pdf(hit, wox, woy, wix, wiy);
    });
}

// Whether every lobe of the hit's material is a delta (a shadow ray towards
// a light can add nothing there): smooth mirrors, glass and splitters.
inline bool isDeltaBsdf(const HitRecord& hit) { return bsdfFlags(hit).delta; }

// What fills a loop whose boundary has material m (clear for every kind that closes none).
inline Medium mediumInside(const Material& m) {
    return SurfaceKinds::dispatch<Medium>(m.kind, [&](auto kind) { return decltype(kind)::inside(m); });
}

// The medium a ray ran through to reach `hit`, the one place every
// estimator asks.  A loop's inside lies to the left of its segments, so a
// ray that meets a loop's boundary from side 0 arrives from inside it and
// has run through what fills it all the way from its origin; any other
// ray has run through clear space.  (What lies inside a loop, the loop's
// boundary apart, is taken to be met through clear space.)
inline Medium mediumBefore(const HitRecord& hit) {
    const Material& m = *hit.material;
    const bool loop = SurfaceKinds::dispatch<bool>(m.kind, [](auto kind) { return decltype(kind)::closesLoops; });
    return hit.side == 0 && loop ? mediumInside(m) : Medium{};
}

// Whether any material of `materials` holds a medium.
template <class Materials>
bool holdsMedia(const Materials& materials) {
    for (const Material& m : materials) {
        if (!mediumInside(m).clear()) return true;
    }
    return false;
}

// beta times the medium's transmittance over `length`; beta as it is when the medium is clear.
inline void attenuate(Color& beta, const Medium& medium, float length) {
    if (!medium.clear()) beta = beta * medium.transmittance(length);
}
