// The registry of the kinds of the scene's "lights": the one list the loader, the writer, the sampler and the capability rule go through.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "render/lights/beam_source.h"
#include "render/lights/light_samples.h"
#include "render/lights/point_source.h"
#include "render/lights/spot_source.h"
#include "scene/point_light.h"

template <class... Kinds>
struct LightKindList;

// A light's kind is its kind's place in this list; the first is the kind of
// a light whose file names no "type".  A new kind is a type like those (its
// header in render/lights/ says what it declares) and its place here.
using LightKinds = LightKindList<PointSource, SpotSource, BeamSource>;

// What every reader needs of a kind without knowing which it is.
struct LightKindInfo {
    LightKindWords words;
    LightFlags flags;
    const LightKey* keys;
    int keyCount;
    const char* (*problem)(const PointLight&);
};

template <class... Kinds>
struct LightKindList {
    static constexpr int count = static_cast<int>(sizeof...(Kinds));
    static constexpr int keyTotal = (0 + ... + Kinds::keyCount);   // every kind's keys, shared ones counted for each

    // The LightKind of `Kind`: its place in the list.
    template <class Kind>
    static constexpr LightKind kindOf() {
        int at = 0, found = -1;
        (void)((std::is_same_v<Kind, Kinds> ? (found = at, true) : (++at, false)) || ...);
        return static_cast<LightKind>(found);
    }

    static LightKindInfo info(int index) {
        static constexpr LightKindInfo table[] = {
            {Kinds::words, Kinds::flags, Kinds::keys, Kinds::keyCount, &Kinds::problem}...};
        return table[index];
    }

    // A variant of `Others` and every kind.
    template <class... Others>
    using Variant = std::variant<Others..., Kinds...>;

    // The light as its kind holds it (Kind::of), as an `Any`; nothing for a kind past the list.
    template <class Any>
    static std::optional<Any> of(const PointLight& light) {
        std::optional<Any> made;
        int at = 0;
        (void)((static_cast<int>(light.kind) == at++ ? (made.emplace(Kinds::of(light)), true) : false) || ...);
        return made;
    }
};

static_assert(LightKinds::kindOf<PointSource>() == LightKind::Point, "LightKind names the registry's places");
static_assert(LightKinds::kindOf<SpotSource>() == LightKind::Spot, "LightKind names the registry's places");
static_assert(LightKinds::kindOf<BeamSource>() == LightKind::Beam, "LightKind names the registry's places");

inline LightKindInfo lightKind(LightKind kind) { return LightKinds::info(static_cast<int>(kind)); }

// Whether `kind` is a place in the registry.
inline bool isLightKind(LightKind kind) { return static_cast<int>(kind) >= 0 && static_cast<int>(kind) < LightKinds::count; }

// The kind called `name`, if any.
inline std::optional<LightKind> lightKindNamed(const std::string& name) {
    for (int k = 0; k < LightKinds::count; ++k) {
        if (name == LightKinds::info(k).words.name) return static_cast<LightKind>(k);
    }
    return std::nullopt;
}

