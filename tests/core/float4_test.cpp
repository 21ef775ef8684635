// Unit tests of Float4 and Mask4: every lane as the scalar operation gives it, NaN and signed zeros included.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/float4.h"
#include "common/ieee_float_mode.h"
#include "float_bits.h"

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// Pairs whose order, sign of zero or NaN each operation must treat as the scalar code does.
const std::array<std::array<float, 2>, 16> PAIRS = {{
    {1.0f, 2.0f}, {2.0f, 1.0f}, {3.0f, 3.0f}, {-0.0f, 0.0f}, {0.0f, -0.0f}, {NaN, 1.0f}, {1.0f, NaN}, {NaN, NaN},
    {-INF, INF}, {INF, -1.0f}, {0x1p-149f, -0x1p-149f}, {3.4028235e38f, INF}, {-2.5f, -2.5f}, {0.1f, 0.3f},
    {-1e-30f, 1e30f}, {NaN, -0.0f},
}};

// The lane-by-lane promise is that of IEEE arithmetic.  The test entry point
// turns on flush-to-zero and denormals-are-zero, under which a denormal's
// fate depends on the instruction the scalar code is compiled to (a branch
// keeps its bits, minss reads it as zero): the checks against scalar code
// run with both off.
using IeeeMode = IeeeFloatMode;

// The pairs four at a time: lanes (a[0..3]) and (b[0..3]).
struct Quad {
    Float4 a, b;
    float scalarA[4], scalarB[4];
};

std::array<Quad, PAIRS.size() / 4> quads() {
    std::array<Quad, PAIRS.size() / 4> out{};
    for (size_t q = 0; q < out.size(); ++q) {
        for (int i = 0; i < 4; ++i) {
            out[q].scalarA[i] = PAIRS[4 * q + i][0];
            out[q].scalarB[i] = PAIRS[4 * q + i][1];
        }
        out[q].a = Float4(out[q].scalarA[0], out[q].scalarA[1], out[q].scalarA[2], out[q].scalarA[3]);
        out[q].b = Float4(out[q].scalarB[0], out[q].scalarB[1], out[q].scalarB[2], out[q].scalarB[3]);
    }
    return out;
}

TEST(Float4, ArithmeticAndMinMaxGiveEachLaneTheScalarBits) {
    const IeeeMode ieee;
    struct Operation {
        const char* name;
        Float4 (*packed)(Float4, Float4);
        float (*scalar)(float, float);
    };
    const Operation operations[] = {
        {"+", [](Float4 a, Float4 b) { return a + b; }, [](float a, float b) { return a + b; }},
        {"-", [](Float4 a, Float4 b) { return a - b; }, [](float a, float b) { return a - b; }},
        {"*", [](Float4 a, Float4 b) { return a * b; }, [](float a, float b) { return a * b; }},
        {"/", [](Float4 a, Float4 b) { return a / b; }, [](float a, float b) { return a / b; }},
        {"+=", [](Float4 a, Float4 b) { return a += b; }, [](float a, float b) { return a + b; }},
        {"*=", [](Float4 a, Float4 b) { return a *= b; }, [](float a, float b) { return a * b; }},
        // std::min and std::max: the first argument unless the second is strictly less (greater).
        {"min", [](Float4 a, Float4 b) { return min(a, b); }, [](float a, float b) { return std::min(a, b); }},
        {"max", [](Float4 a, Float4 b) { return max(a, b); }, [](float a, float b) { return std::max(a, b); }},
    };
    for (const Quad& q : quads()) {
        for (const Operation& op : operations) {
            const Float4 result = op.packed(q.a, q.b);
            for (unsigned i = 0; i < 4; ++i) {
                const float expected = op.scalar(q.scalarA[i], q.scalarB[i]);
                // Any NaN will do where the scalar result is one; its payload is not part of any output.
                if (std::isnan(expected)) {
                    EXPECT_TRUE(std::isnan(result[i])) << q.scalarA[i] << " " << op.name << " " << q.scalarB[i];
                } else {
                    EXPECT_TRUE(sameBits(result[i], expected)) << q.scalarA[i] << " " << op.name << " " << q.scalarB[i];
                }
            }
        }
    }
}

TEST(Float4, ComparisonsGiveTheScalarTruthInEveryLane) {
    const IeeeMode ieee;
    struct Comparison {
        const char* name;
        Mask4 (*packed)(Float4, Float4);
        bool (*scalar)(float, float);
    };
    const Comparison comparisons[] = {
        {"<", [](Float4 a, Float4 b) { return a < b; }, [](float a, float b) { return a < b; }},
        {"<=", [](Float4 a, Float4 b) { return a <= b; }, [](float a, float b) { return a <= b; }},
        {">", [](Float4 a, Float4 b) { return a > b; }, [](float a, float b) { return a > b; }},
        {">=", [](Float4 a, Float4 b) { return a >= b; }, [](float a, float b) { return a >= b; }},
        {"==", [](Float4 a, Float4 b) { return a == b; }, [](float a, float b) { return a == b; }},
        {"!=", [](Float4 a, Float4 b) { return a != b; }, [](float a, float b) { return a != b; }},
        {"notLess", [](Float4 a, Float4 b) { return notLess(a, b); }, [](float a, float b) { return !(a < b); }},
    };
    const Float4 probe(1.0f, -2.0f, 0x1p-149f, -0.0f);
    for (const Quad& q : quads()) {
        for (const Comparison& c : comparisons) {
            const Mask4 m = c.packed(q.a, q.b);
            const Float4 passed = select(m, probe);
            unsigned expectedBits = 0;
            for (unsigned i = 0; i < 4; ++i) {
                const bool truth = c.scalar(q.scalarA[i], q.scalarB[i]);
                expectedBits |= (truth ? 1u : 0u) << i;
                // A lane is all ones or all zeros: select passes the probe's bits whole, or +0.
                EXPECT_TRUE(sameBits(passed[i], truth ? probe[i] : 0.0f))
                    << q.scalarA[i] << " " << c.name << " " << q.scalarB[i];
            }
            EXPECT_EQ(bits(m), expectedBits) << c.name;
            EXPECT_EQ(any(m), expectedBits != 0) << c.name;
            EXPECT_EQ(none(m), expectedBits == 0) << c.name;
        }
    }
}

TEST(Mask4, LogicSelectAndLaneOrder) {
    const Float4 a(1.0f, 2.0f, 3.0f, 4.0f);
    const Float4 b(-1.0f, -2.0f, -3.0f, -4.0f);
    const Mask4 low = a < Float4(2.5f);      // lanes 0 and 1
    const Mask4 odd = Float4(0.0f, 1.0f, 0.0f, 1.0f) != Float4(0.0f);   // lanes 1 and 3
    struct Case {
        const char* name;
        Mask4 mask;
        unsigned bits;
    };
    const Case cases[] = {
        {"low", low, 0b0011u},         {"odd", odd, 0b1010u},
        {"low & odd", low & odd, 0b0010u}, {"low | odd", low | odd, 0b1011u},
        {"andNot(low, odd)", andNot(low, odd), 0b0001u}, {"andNot(odd, low)", andNot(odd, low), 0b1000u},
        {"Mask4(true)", Mask4(true), 0b1111u}, {"Mask4(false)", Mask4(false), 0u}, {"Mask4()", Mask4(), 0u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bits(c.mask), c.bits) << c.name;
        const Float4 chosen = select(c.mask, a, b);
        const Float4 passed = select(c.mask, a);
        for (unsigned i = 0; i < 4; ++i) {
            const bool set = (c.bits >> i) & 1u;
            EXPECT_TRUE(sameBits(chosen[i], set ? a[i] : b[i])) << c.name << " lane " << i;
            EXPECT_TRUE(sameBits(passed[i], set ? a[i] : 0.0f)) << c.name << " lane " << i;
        }
    }
    Mask4 accumulated;
    accumulated |= low;
    accumulated |= odd;
    EXPECT_EQ(bits(accumulated), 0b1011u);
}

TEST(Float4, LanesLoadsAndStores) {
    alignas(16) float values[8] = {1.5f, -0.0f, NaN, INF, 7.0f, 8.0f, 9.0f, 10.0f};
    const Float4 set(1.5f, -0.0f, NaN, INF);
    const Float4 loaded = Float4::load(values);
    const Float4 shifted = Float4::loadUnaligned(values + 1);
    alignas(16) float stored[4];
    loaded.store(stored);
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(bitsOf(set[i]), bitsOf(values[i])) << i;
        EXPECT_EQ(bitsOf(loaded[i]), bitsOf(values[i])) << i;
        EXPECT_EQ(bitsOf(stored[i]), bitsOf(values[i])) << i;
        EXPECT_EQ(bitsOf(shifted[i]), bitsOf(values[i + 1])) << i;
        EXPECT_TRUE(sameBits(Float4(values[4])[i], 7.0f)) << i;
        EXPECT_TRUE(sameBits(Float4()[i], 0.0f)) << i;
    }
}

TEST(Float4, MinOfLanesFindsTheLeastWhereverItIs) {
    // Every placement of four distinct values, negative ones and infinities among them.
    std::array<float, 4> values = {-INF, -3.0f, 0x1p-149f, 3.4028235e38f};
    do {
        const Float4 least = minOfLanes(Float4(values[0], values[1], values[2], values[3]));
        for (unsigned i = 0; i < 4; ++i) EXPECT_TRUE(sameBits(least[i], -INF)) << values[0] << " " << values[1];
    } while (std::next_permutation(values.begin(), values.end()));
    const Float4 equal = minOfLanes(Float4(2.0f, 2.0f, 2.0f, 2.0f));
    for (unsigned i = 0; i < 4; ++i) EXPECT_TRUE(sameBits(equal[i], 2.0f));
}

TEST(Float4, SignBitsAndTruncatedLanes) {
    EXPECT_EQ(signBits(Float4(-0.0f, 0.0f, -1e-30f, INF)), 0b0101u);
    EXPECT_EQ(signBits(Float4(1.0f, -INF, 2.0f, -3.0f)), 0b1010u);
    // Toward zero, as the scalar conversion: the presenter's bytes.
    const float cases[][4] = {
        {0.0f, 254.99998f, 255.0f, 1.0f},
        {-0.0f, -0.99999994f, 0.99999994f, 127.5f},
        {0.999f * 255.0f, 2.5f * 255.0f, 0x1p-149f, 16777215.0f},
    };
    for (const auto& c : cases) {
        const Float4 v(c[0], c[1], c[2], c[3]);
        EXPECT_EQ(truncatedLane<0>(v), static_cast<int32_t>(c[0])) << c[0];
        EXPECT_EQ(truncatedLane<1>(v), static_cast<int32_t>(c[1])) << c[1];
        EXPECT_EQ(truncatedLane<2>(v), static_cast<int32_t>(c[2])) << c[2];
        EXPECT_EQ(truncatedLane<3>(v), static_cast<int32_t>(c[3])) << c[3];
    }
}

}  // namespace
