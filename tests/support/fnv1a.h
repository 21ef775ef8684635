/* FNV-1a checksums of byte ranges, 32- and 64-bit; a range may continue an earlier one's value. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#define FNV1A32_START 2166136261u
#define FNV1A64_START 0xcbf29ce484222325ull

static inline uint32_t fnv1a32(uint32_t hash, const void* data, size_t size) {
    const unsigned char* p = (const unsigned char*)data;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 16777619u;
    return hash;
}

static inline uint64_t fnv1a64(uint64_t hash, const void* data, size_t size) {
    const unsigned char* p = (const unsigned char*)data;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 0x100000001b3ull;
    return hash;
}
