// Float4 and Mask4: four float lanes and four lane masks, the one home of the core's SSE instructions.
//
// Every operation works lane by lane, and each lane is rounded exactly as the
// scalar operation on that lane's values would be: a kernel written on these
// types gives every lane the bits of the scalar code.
// Comparisons follow IEEE: a comparison with a NaN is false, except `!=` and
// `notLess`, which are true.
#pragma once

#include <xmmintrin.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstdint>

// Four lane masks, each all ones (true) or all zeros (false).
struct Mask4 {
    __m128 m;

    Mask4() : m(_mm_setzero_ps()) {}
    explicit Mask4(__m128 bits) : m(bits) {}
    // Every lane `value`.
    explicit Mask4(bool value) : m(_mm_cmpneq_ps(_mm_set1_ps(value ? 1.0f : 0.0f), _mm_setzero_ps())) {}
};

inline Mask4 operator&(Mask4 a, Mask4 b) { return Mask4(_mm_and_ps(a.m, b.m)); }
inline Mask4 operator|(Mask4 a, Mask4 b) { return Mask4(_mm_or_ps(a.m, b.m)); }
inline Mask4& operator|=(Mask4& a, Mask4 b) { return a = a | b; }
// a and not b.
inline Mask4 andNot(Mask4 a, Mask4 b) { return Mask4(_mm_andnot_ps(b.m, a.m)); }

// Bit i is lane i.
inline unsigned bits(Mask4 a) { return static_cast<unsigned>(_mm_movemask_ps(a.m)); }
inline bool any(Mask4 a) { return bits(a) != 0; }
inline bool none(Mask4 a) { return bits(a) == 0; }

// Four float lanes.
struct Float4 {
    __m128 v;

    Float4() : v(_mm_setzero_ps()) {}
    explicit Float4(__m128 lanes) : v(lanes) {}
    // Every lane `value`.
    explicit Float4(float value) : v(_mm_set1_ps(value)) {}
    Float4(float lane0, float lane1, float lane2, float lane3) : v(_mm_setr_ps(lane0, lane1, lane2, lane3)) {}

    // From four floats at a 16-byte aligned address, and from any address.
    static Float4 load(const float* aligned) { return Float4(_mm_load_ps(aligned)); }
    static Float4 loadUnaligned(const float* p) { return Float4(_mm_loadu_ps(p)); }
    // To four floats at a 16-byte aligned address.
    void store(float* aligned) const { _mm_store_ps(aligned, v); }

    // Lane i, for i in 0..3.
    float operator[](unsigned i) const {
        alignas(16) float lanes[4];
        store(lanes);
        return lanes[i];
    }
};

inline Float4 operator+(Float4 a, Float4 b) { return Float4(_mm_add_ps(a.v, b.v)); }
inline Float4 operator-(Float4 a, Float4 b) { return Float4(_mm_sub_ps(a.v, b.v)); }
inline Float4 operator*(Float4 a, Float4 b) { return Float4(_mm_mul_ps(a.v, b.v)); }
inline Float4 operator/(Float4 a, Float4 b) { return Float4(_mm_div_ps(a.v, b.v)); }
inline Float4& operator+=(Float4& a, Float4 b) { return a = a + b; }
inline Float4& operator*=(Float4& a, Float4 b) { return a = a * b; }

inline Mask4 operator<(Float4 a, Float4 b) { return Mask4(_mm_cmplt_ps(a.v, b.v)); }
inline Mask4 operator<=(Float4 a, Float4 b) { return Mask4(_mm_cmple_ps(a.v, b.v)); }
inline Mask4 operator>(Float4 a, Float4 b) { return Mask4(_mm_cmpgt_ps(a.v, b.v)); }
inline Mask4 operator>=(Float4 a, Float4 b) { return Mask4(_mm_cmpge_ps(a.v, b.v)); }
inline Mask4 operator==(Float4 a, Float4 b) { return Mask4(_mm_cmpeq_ps(a.v, b.v)); }
inline Mask4 operator!=(Float4 a, Float4 b) { return Mask4(_mm_cmpneq_ps(a.v, b.v)); }
// !(a < b): unlike a >= b, true where either lane is a NaN.
inline Mask4 notLess(Float4 a, Float4 b) { return Mask4(_mm_cmpnlt_ps(a.v, b.v)); }

// b < a ? b : a, and b > a ? b : a, lane by lane, as std::min and std::max:
// with a NaN in either, a.  So min(v, 1) is 1 only where 1 < v, and max(0, v)
// is v only where v > 0 (0 for a NaN v).
inline Float4 min(Float4 a, Float4 b) { return Float4(_mm_min_ps(b.v, a.v)); }
inline Float4 max(Float4 a, Float4 b) { return Float4(_mm_max_ps(b.v, a.v)); }

// mask ? a : b, lane by lane.
inline Float4 select(Mask4 mask, Float4 a, Float4 b) {
    return Float4(_mm_or_ps(_mm_and_ps(mask.m, a.v), _mm_andnot_ps(mask.m, b.v)));
}
// mask ? a : +0, lane by lane.
inline Float4 select(Mask4 mask, Float4 a) { return Float4(_mm_and_ps(mask.m, a.v)); }

// The sign bit of each lane, as a mask bit (bit i is lane i): set for -0 and every negative number.
inline unsigned signBits(Float4 a) { return static_cast<unsigned>(_mm_movemask_ps(a.v)); }

namespace float4_detail {

// The lanes of v reordered (ORDER as for _MM_SHUFFLE).
template <int ORDER>
inline Float4 permute(Float4 a) {
#ifdef __SSE2__
    return Float4(_mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(a.v), ORDER)));
#else
    return Float4(_mm_shuffle_ps(a.v, a.v, ORDER));
#endif
}

}  // namespace float4_detail

// The least of the four lanes, in every lane.  Never given a NaN.
inline Float4 minOfLanes(Float4 a) {
    a = min(float4_detail::permute<_MM_SHUFFLE(2, 3, 0, 1)>(a), a);
    return min(float4_detail::permute<_MM_SHUFFLE(1, 0, 3, 2)>(a), a);
}

// Lane I rounded toward zero to an integer, as the scalar conversion (int32_t) a[I] does.
template <int I>
inline int32_t truncatedLane(Float4 a) {
    static_assert(I >= 0 && I < 4, "a Float4 has lanes 0 to 3");
#ifdef __SSE2__
    const __m128i k = _mm_cvttps_epi32(a.v);
    if constexpr (I == 0) return _mm_cvtsi128_si32(k);
    else return _mm_cvtsi128_si32(_mm_shuffle_epi32(k, I));
#else
    return static_cast<int32_t>(a[I]);
#endif
}
