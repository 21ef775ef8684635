// The registry of surface kinds: the one list every reader of a material's kind goes through.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "render/bsdfs/diffuse.h"
#include "render/bsdfs/glass.h"
#include "render/bsdfs/mirror.h"
#include "render/bsdfs/splitter.h"
#include "scene/material.h"

template <class... Kinds>
struct SurfaceKindList;

// A material's kind is its kind's place in this list; the first is every
// segment's default.  A new kind is a type like those (bsdf_common.h says
// what it has) and its place here.
using SurfaceKinds = SurfaceKindList<DiffuseSurface, MirrorSurface, GlassSurface, SplitterSurface>;

// What every reader needs of a kind without knowing which it is.
struct SurfaceKindInfo {
    const char* name;
    const char* described;
    const char* plural;
    const char* meaning;
    bool closesLoops;
    bool emits;
    const MaterialKey* keys;
    int keyCount;
};

template <class... Kinds>
struct SurfaceKindList {
    static constexpr int count = static_cast<int>(sizeof...(Kinds));

    // f(Kind{}) for the kind at `index`, as an R (R{} for an index past the list).
    template <class R, class F>
    static R dispatch(uint8_t index, F&& f) {
        R result{};
        uint8_t at = 0;
        (void)((index == at++ ? (result = f(Kinds{}), true) : false) || ...);
        return result;
    }

    static SurfaceKindInfo info(int index) {
        static constexpr SurfaceKindInfo table[] = {
            {Kinds::words.name, Kinds::words.described, Kinds::words.plural, Kinds::words.meaning,
             Kinds::closesLoops, Kinds::emits, Kinds::keys, Kinds::keyCount}...};
        return table[index];
    }
};

inline SurfaceKindInfo surfaceKind(int index) { return SurfaceKinds::info(index); }
inline SurfaceKindInfo surfaceKindOf(const Material& m) { return SurfaceKinds::info(m.kind); }

// The kind called `name`, or −1.
inline int surfaceKindNamed(const std::string& name) {
    for (int k = 0; k < SurfaceKinds::count; ++k) {
        if (name == surfaceKind(k).name) return k;
    }
    return -1;
}

// A material of kind `kind` with every key at its default.
inline Material defaultMaterial(int kind) {
    Material m;
    m.kind = static_cast<uint8_t>(kind);
    const SurfaceKindInfo info = surfaceKind(kind);
    for (int i = 0; i < info.keyCount; ++i) {
        const MaterialKey& key = info.keys[i];
        if (key.type == MaterialKey::Number) {
            m.numbers[key.slot] = key.fallback;
        } else {
            m.colors[key.slot] = Color{key.fallback, key.fallback, key.fallback};
        }
    }
    return m;
}

// The key `name` as `kind` declares it, or null.
inline const MaterialKey* keyOfKind(int kind, const char* name) {
    const SurfaceKindInfo info = surfaceKind(kind);
    for (int i = 0; i < info.keyCount; ++i) {
        if (std::strcmp(info.keys[i].name, name) == 0) return &info.keys[i];
    }
    return nullptr;
}

// A material of the kind called `kind` with the number keys `numbers` set
// (each one the kind declares), the others at their defaults: for callers
// that build scenes in code.
struct KeyValue {
    const char* key;
    float value;
};
inline Material materialOf(const char* kind, std::initializer_list<KeyValue> numbers = {}, const char* colorKey = nullptr,
                           Color color = Color{}) {
    const int k = surfaceKindNamed(kind);
    Material m = defaultMaterial(k);
    for (const KeyValue& v : numbers) m.numbers[keyOfKind(k, v.key)->slot] = v.value;
    if (colorKey) m.colors[keyOfKind(k, colorKey)->slot] = color;
    return m;
}
inline Material mirrorMaterial(float roughness = 0.0f) { return materialOf("mirror", {{"roughness", roughness}}); }
inline Material glassMaterial(float ior = 1.5f, float roughness = 0.0f, Color absorption = Color{}) {
    return materialOf("glass", {{"ior", ior}, {"roughness", roughness}}, "absorption", absorption);
}
