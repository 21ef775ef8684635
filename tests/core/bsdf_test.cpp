// Tests of the BSDF (render/bsdf.h): each material's sampled directions, weights and densities against the laws they follow.
//
// The statistical checks (means of samples within BUDGET.z standard errors,
// histograms below BUDGET.chiSquareBound) number 26 and 12, sharing the
// file's failure budget (tests/support/statistics.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "float_bits.h"
#include "render/bsdf.h"
#include "render/pixel_sampler.h"
#include "statistics.h"

namespace {

const stats::Budget BUDGET(26 + 12);
const double PI = 3.141592653589793;

// A hit on a surface whose normal, facing wo, makes angle `normalAngle` with
// the x axis; side 1 is the outside of a glass loop.
// The surface kinds these tests build hits on.
enum class Surface { Diffuse, Mirror, Glass, Splitter };

// A material of `surface` with the values given (those its kind has), kept
// for the whole run: a hit refers to its material.
const Material* materialFor(Surface surface, float ior, float roughness) {
    static std::deque<Material> kept;
    switch (surface) {
    case Surface::Diffuse: kept.push_back(Material{}); break;
    case Surface::Mirror: kept.push_back(mirrorMaterial(roughness)); break;
    case Surface::Glass: kept.push_back(glassMaterial(ior, roughness)); break;
    case Surface::Splitter: kept.push_back(materialOf("splitter", {{"reflectance", ior}})); break;
    }
    return &kept.back();
}

// (For a splitter, `ior` is its reflectance.)
HitRecord hitOn(Surface material, float normalAngle, Color color, float ior = 1.5f, uint32_t side = 1,
                float roughness = 0.0f) {
    HitRecord hit;
    hit.material = materialFor(material, ior, roughness);
    hit.color = color;
    hit.side = side;
    hit.normalX = std::cos(normalAngle);
    hit.normalY = std::sin(normalAngle);
    hit.t = 1.0f;
    hit.segment = 0;
    return hit;
}

// wo at angle θo from the normal (counter-clockwise).
void directionFrom(const HitRecord& hit, double theta, float& x, float& y) {
    const double a = std::atan2(hit.normalY, hit.normalX) + theta;
    x = static_cast<float>(std::cos(a));
    y = static_cast<float>(std::sin(a));
}

// cos θ of (x, y).
float cosOfNormal(const HitRecord& hit, float x, float y) { return x * hit.normalX + y * hit.normalY; }

// The signed angle of (x, y) from the normal.
double angleFromNormal(const HitRecord& hit, float x, float y) {
    return std::atan2(hit.normalX * y - hit.normalY * x, hit.normalX * x + hit.normalY * y);
}

// A random source that counts its draws.
struct CountingRandom {
    int draws = 0;
    float uniform() {
        ++draws;
        return 0.25f;
    }
};

// The diffuse lobe: every sampled direction's weight is eval / pdf, its pdf
// is what pdfBsdf gives, and both integrate as they must: pdf to 1 and
// f |cos| to the albedo over the half circle.
TEST(Bsdf, DiffuseSamplesAgreeWithEvalAndPdf) {
    const Color albedo{0.8f, 0.5f, 0.2f};
    const HitRecord hit = hitOn(Surface::Diffuse, 0.7f, albedo);
    float wox, woy;
    directionFrom(hit, 0.4, wox, woy);
    double pdfIntegral = 0.0, evalIntegral = 0.0;
    const int steps = 100000;
    for (int i = 0; i < steps; ++i) {
        const float u = (i + 0.5f) / steps;
        const BsdfSample s = sampleBsdf(hit, wox, woy, u, 0.0f, Transport::Radiance);
        ASSERT_TRUE(s.found);
        EXPECT_FALSE(s.delta);
        EXPECT_FALSE(s.transmitted);
        EXPECT_NEAR(std::hypot(s.wix, s.wiy), 1.0, 1e-6);
        const float pdf = pdfBsdf(hit, wox, woy, s.wix, s.wiy);
        const Color f = evalBsdf(hit, wox, woy, s.wix, s.wiy, Transport::Radiance);
        if (i % 997 == 0 && pdf > 1e-3f) {
            EXPECT_NEAR(s.pdf, pdf, 1e-5);
            EXPECT_NEAR(s.weight.r, f.r / pdf, 1e-4);
            EXPECT_NEAR(s.weight.b, f.b / pdf, 1e-4);
        }
    }
    // The integrals over the angle from the normal, by the midpoint rule.
    for (int i = 0; i < steps; ++i) {
        float wix, wiy;
        directionFrom(hit, -PI + 2.0 * PI * (i + 0.5) / steps, wix, wiy);
        pdfIntegral += pdfBsdf(hit, wox, woy, wix, wiy) * 2.0 * PI / steps;
        evalIntegral += evalBsdf(hit, wox, woy, wix, wiy, Transport::Radiance).r * 2.0 * PI / steps;
    }
    EXPECT_NEAR(pdfIntegral, 1.0, 1e-4);
    EXPECT_NEAR(evalIntegral, albedo.r, 1e-4);
}

// The smooth lobes: the mirror's angle of reflection, Snell's law for the
// refracted direction, and the weights by transport mode.  Cases: incidence
// angle, index, and which side (entering or leaving the glass).
TEST(Bsdf, SmoothMirrorAndGlassFollowReflectionSnellAndTheTransportFactor) {
    struct Case {
        double theta;
        float ior;
        uint32_t side;
    };
    const Case cases[] = {{0.0, 1.5f, 1}, {0.6, 1.5f, 1}, {-1.2, 2.4f, 1}, {0.3, 1.5f, 0}, {-0.5, 1.33f, 0}};
    const Color tint{0.9f, 0.8f, 0.7f};
    for (const Case& c : cases) {
        const std::string what = "theta " + std::to_string(c.theta) + " ior " + std::to_string(c.ior) + " side " +
                                 std::to_string(c.side);
        const HitRecord mirror = hitOn(Surface::Mirror, 2.0f, tint);
        float wox, woy;
        directionFrom(mirror, c.theta, wox, woy);
        const BsdfSample m = sampleBsdf(mirror, wox, woy, 0.5f, 0.5f, Transport::Radiance);
        ASSERT_TRUE(m.found) << what;
        EXPECT_TRUE(m.delta && !m.transmitted) << what;
        EXPECT_NEAR(angleFromNormal(mirror, m.wix, m.wiy), -c.theta, 1e-5) << what;
        EXPECT_EQ(m.weight.g, tint.g) << what;
        EXPECT_EQ(evalBsdf(mirror, wox, woy, m.wix, m.wiy, Transport::Radiance).g, 0.0f) << what;
        EXPECT_EQ(pdfBsdf(mirror, wox, woy, m.wix, m.wiy), 0.0f) << what;

        const HitRecord glass = hitOn(Surface::Glass, 2.0f, tint, c.ior, c.side);
        const float n1 = c.side == 1 ? 1.0f : c.ior;
        const float n2 = c.side == 1 ? c.ior : 1.0f;
        // uLobe just below 1 refracts unless the reflection is total; just
        // above 0 reflects unless F is 0.
        const BsdfSample r = sampleBsdf(glass, wox, woy, 0.0f, 0.0f, Transport::Radiance);
        EXPECT_TRUE(r.found && r.delta && !r.transmitted) << what;
        EXPECT_NEAR(angleFromNormal(glass, r.wix, r.wiy), -c.theta, 1e-5) << what;
        const bool total = n1 / n2 * std::sin(std::fabs(c.theta)) >= 1.0;
        for (const Transport mode : {Transport::Radiance, Transport::Importance}) {
            const BsdfSample t = sampleBsdf(glass, wox, woy, 0.0f, 0.999999f, mode);
            ASSERT_TRUE(t.found) << what;
            if (total) {
                EXPECT_FALSE(t.transmitted) << what;
                continue;
            }
            EXPECT_TRUE(t.transmitted && t.delta) << what;
            // The refracted direction is on the far side, at the angle Snell gives.
            const double thetaT = angleFromNormal(glass, -t.wix, -t.wiy);
            EXPECT_NEAR(n2 * std::sin(thetaT), n1 * std::sin(c.theta), 1e-5) << what;
            const float factor = mode == Transport::Radiance ? n1 / n2 : 1.0f;
            EXPECT_NEAR(t.weight.r, tint.r * factor, 1e-6) << what;
            EXPECT_NEAR(r.pdf + t.pdf, 1.0, 1e-6) << what;   // the lobes' probabilities F and 1 − F
        }
    }
}

// A path's stream is shared by its scatterings and its roulette, so a
// scattering must be a function of the numbers it uses and leave the rest
// to what follows: none at a smooth mirror, one at a diffuse surface, smooth
// glass or a rough mirror, two at rough glass, one at a splitter.  Two streams that agree on
// those numbers and differ after them give the same sample, and the next
// number each yields is its own (the first one the sample left); streams that
// differ in the first number give another sample, but at the mirror.
struct ScriptedRandom {
    std::vector<float> numbers;
    size_t next = 0;
    float uniform() { return numbers.at(next++); }
};

TEST(Bsdf, ASampleIsAFunctionOfTheNumbersItUsesAndLeavesTheRestToWhatFollows) {
    const struct {
        Surface material;
        int uses;
        float roughness;
    } cases[] = {{Surface::Diffuse, 1, 0.0f}, {Surface::Mirror, 0, 0.0f}, {Surface::Glass, 1, 0.0f},
                 {Surface::Mirror, 1, 0.5f}, {Surface::Glass, 2, 0.5f}, {Surface::Splitter, 1, 0.0f}};
    for (const auto& c : cases) {
        const std::string what = std::to_string(static_cast<int>(c.material)) + " at roughness " +
                                 std::to_string(c.roughness);
        // A splitter of reflectance 0.2 passes 0.37 and reflects 0.01.
        const float iorOrReflectance = c.material == Surface::Splitter ? 0.2f : 1.5f;
        const HitRecord hit = hitOn(c.material, 0.3f, Color{1.0f, 1.0f, 1.0f}, iorOrReflectance, 1, c.roughness);
        const std::vector<float> used = {0.37f, 0.81f};
        auto sampleAfter = [&](std::vector<float> numbers, float& following) {
            ScriptedRandom random{numbers};
            const BsdfSample s = sampleBsdf(hit, 1.0f, 0.0f, random, Transport::Radiance);
            following = random.uniform();
            return s;
        };
        std::vector<float> a(used.begin(), used.begin() + c.uses), b = a;
        a.insert(a.end(), {0.11f, 0.12f, 0.13f});
        b.insert(b.end(), {0.91f, 0.92f, 0.93f});
        float afterA = 0.0f, afterB = 0.0f;
        const BsdfSample sa = sampleAfter(a, afterA), sb = sampleAfter(b, afterB);
        EXPECT_TRUE(sameBits(sa.wix, sb.wix) && sameBits(sa.wiy, sb.wiy) && sameBits(sa.pdf, sb.pdf)) << what;
        EXPECT_EQ(afterA, 0.11f) << what;
        EXPECT_EQ(afterB, 0.91f) << what;
        if (c.uses > 0) {
            std::vector<float> other = {0.01f, 0.29f, 0.5f, 0.5f};   // at glass, reflected where 0.37 passes
            float ignored = 0.0f;
            const BsdfSample so = sampleAfter(other, ignored);
            EXPECT_FALSE(sameBits(so.wix, sa.wix) && sameBits(so.wiy, sa.wiy)) << what << " ignores its numbers";
        }
    }
}

// A splitter of reflectance R: uLobe below R reflects as a smooth mirror,
// from R on passes straight through (wi = −wo), each with the colour as its
// weight and its lobe's probability as its pdf, from either side; it is a
// delta surface that transmits, and no other direction is reached (eval and
// pdf 0).  The lobe boundary is exactly R: uLobe = R passes.
TEST(Bsdf, ASplitterReflectsItsReflectanceAndPassesTheRestStraightThrough) {
    const Color tint{0.9f, 0.6f, 0.3f};
    const struct {
        float reflectance;
        float uLobe;
        bool reflects;
    } cases[] = {{0.3f, 0.0f, true}, {0.3f, 0.2999f, true}, {0.3f, 0.3f, false}, {0.3f, 0.99f, false},
                 {0.0f, 0.0f, false}, {1.0f, 0.9999f, true}};
    for (const uint32_t side : {0u, 1u}) {
        for (const auto& c : cases) {
            const std::string what = "reflectance " + std::to_string(c.reflectance) + " uLobe " +
                                     std::to_string(c.uLobe) + " side " + std::to_string(side);
            const HitRecord hit = hitOn(Surface::Splitter, 2.0f, tint, c.reflectance, side);
            const BsdfFlags flags = bsdfFlags(hit);
            EXPECT_TRUE(flags.delta && flags.transmits && flags.reflects && !flags.lambertian) << what;
            float wox, woy;
            directionFrom(hit, 0.6, wox, woy);
            const BsdfSample s = sampleBsdf(hit, wox, woy, 0.5f, c.uLobe, Transport::Radiance);
            ASSERT_TRUE(s.found) << what;
            EXPECT_TRUE(s.delta) << what;
            EXPECT_EQ(s.transmitted, !c.reflects) << what;
            const double expectedAngle = c.reflects ? -0.6 : 0.6 + PI;   // from the normal, counter-clockwise
            const double angle = std::remainder(angleFromNormal(hit, s.wix, s.wiy) - expectedAngle, 2 * PI);
            EXPECT_NEAR(angle, 0.0, 1e-5) << what;
            EXPECT_FLOAT_EQ(s.pdf, c.reflects ? c.reflectance : 1.0f - c.reflectance) << what;
            EXPECT_EQ(s.weight.r, tint.r) << what;
            EXPECT_EQ(s.weight.g, tint.g) << what;
            EXPECT_EQ(s.weight.b, tint.b) << what;
            const BsdfSample carried = sampleBsdf(hit, wox, woy, 0.5f, c.uLobe, Transport::Importance);
            EXPECT_EQ(carried.weight.r, tint.r) << what << ": no index change for power either";
            EXPECT_EQ(maxChannel(evalBsdf(hit, wox, woy, s.wix, s.wiy, Transport::Radiance)), 0.0f) << what;
            EXPECT_EQ(pdfBsdf(hit, wox, woy, s.wix, s.wiy), 0.0f) << what;
        }
    }
}

// ---- Rough mirrors and glass ----

// The facets' distribution is normalised in the plane and the visible
// facets' projection is the segment's, at every width and angle:
//   ∫ D(θm) cos θm dθm = 1,   ∫ G1(θo) ⟨wo·m⟩ D(θm) dθm = cos θo,
// by the midpoint rule on 200 000 steps (error below 10⁻⁶ at α = 0.01).
TEST(Bsdf, TheFacetDistributionIsNormalisedAndSmithsMaskingKeepsTheProjectedLength) {
    const int steps = 200000;
    for (const float alpha : {0.01f, 0.09f, 0.36f, 1.0f}) {
        const bsdf_detail::Facets facets{alpha};
        for (const double thetaO : {0.0, 0.4, 1.1, 1.45}) {
            double projected = 0.0, visible = 0.0;
            for (int i = 0; i < steps; ++i) {
                const double m = -PI / 2 + PI * (i + 0.5) / steps;
                const float cosM = static_cast<float>(std::cos(m)), sinM = static_cast<float>(std::sin(m));
                projected += facets.density(cosM, sinM) * cosM * PI / steps;
                const double woDotM = std::max(0.0, std::cos(thetaO - m));
                visible += facets.g1(static_cast<float>(std::cos(thetaO)), static_cast<float>(std::sin(thetaO))) *
                           woDotM * facets.density(cosM, sinM) * PI / steps;
            }
            EXPECT_NEAR(projected, 1.0, 1e-4) << "alpha " << alpha;
            EXPECT_NEAR(visible, std::cos(thetaO), 1e-4) << "alpha " << alpha << " theta " << thetaO;
        }
    }
}

// A rough case: material, roughness, index, which side of glass, incidence,
// and what the path carries.
struct RoughCase {
    Surface material;
    float roughness;
    float ior;
    uint32_t side;
    double theta;
    Transport mode;

    std::string name() const {
        return std::string(material == Surface::Mirror ? "mirror" : "glass") + " roughness " +
               std::to_string(roughness) + " ior " + std::to_string(ior) + " side " + std::to_string(side) +
               " theta " + std::to_string(theta) + (mode == Transport::Radiance ? " radiance" : " importance");
    }
};

const Color TINT{0.9f, 0.8f, 0.7f};
constexpr float NORMAL_ANGLE = 2.3f;

const RoughCase ROUGH_CASES[] = {
    {Surface::Mirror, 0.2f, 1.5f, 1, 0.3, Transport::Radiance},
    {Surface::Mirror, 0.5f, 1.5f, 1, -1.0, Transport::Radiance},
    {Surface::Mirror, 1.0f, 1.5f, 1, 0.0, Transport::Radiance},
    {Surface::Mirror, 0.7f, 1.5f, 1, 1.4, Transport::Importance},
    {Surface::Glass, 0.3f, 1.5f, 1, 0.2, Transport::Radiance},
    {Surface::Glass, 0.6f, 1.5f, 1, -0.9, Transport::Radiance},
    {Surface::Glass, 1.0f, 1.5f, 1, 1.3, Transport::Importance},
    {Surface::Glass, 0.4f, 2.4f, 1, 0.7, Transport::Importance},
    {Surface::Glass, 0.3f, 1.5f, 0, 0.3, Transport::Radiance},      // inside, below the critical angle
    {Surface::Glass, 0.5f, 1.5f, 0, -0.8, Transport::Radiance},     // inside, beyond it (41.8°)
    {Surface::Glass, 0.8f, 1.33f, 0, 0.5, Transport::Importance},
    {Surface::Glass, 0.2f, 2.4f, 0, 0.2, Transport::Importance},
};

struct Integrals {
    double albedo;   // ∫ f |cos θi| dθi, red channel
    double found;    // ∫ pdf dθi: the probability that a sample is found
};

// The midpoint rule on `steps` steps of the whole circle: the narrowest
// lobe here (α = 0.0025, about 0.005 wide) is over 50 of 100 000 steps wide,
// so the rule's error is far below the 10⁻⁴ allowed.
Integrals integrate(const HitRecord& hit, float wox, float woy, Transport mode, int steps = 100000) {
    Integrals in{0.0, 0.0};
    for (int i = 0; i < steps; ++i) {
        float wix, wiy;
        directionFrom(hit, -PI + 2.0 * PI * (i + 0.5) / steps, wix, wiy);
        in.albedo += evalBsdf(hit, wox, woy, wix, wiy, mode).r * 2.0 * PI / steps;
        in.found += pdfBsdf(hit, wox, woy, wix, wiy) * 2.0 * PI / steps;
    }
    return in;
}

// Sampling agrees with evaluation: each sample's weight is eval / pdf at its
// direction and its pdf is pdfBsdf's; the mean weight of 200 000 samples is
// the integral of eval over directions, and the share of samples found is
// the integral of the pdf.  Statistical: within BUDGET.z standard errors (the
// weights are bounded by 2.4, so the means are normal far into the tail).
TEST(Bsdf, RoughSamplesAgreeWithTheIntegralsOfEvalAndPdf) {
    const int samples = 200000;
    const double K = BUDGET.z(samples);
    uint32_t stream = 0;
    for (const RoughCase& c : ROUGH_CASES) {
        const HitRecord hit = hitOn(c.material, NORMAL_ANGLE, TINT, c.ior, c.side, c.roughness);
        float wox, woy;
        directionFrom(hit, c.theta, wox, woy);
        const Integrals in = integrate(hit, wox, woy, c.mode);
        PixelUniforms random(0xB5DF, stream++, 0);
        double sum = 0.0, squares = 0.0;
        int found = 0, compared = 0;
        for (int i = 0; i < samples; ++i) {
            const BsdfSample s = sampleBsdf(hit, wox, woy, random, c.mode);
            if (!s.found) continue;
            ++found;
            sum += s.weight.r;
            squares += s.weight.r * s.weight.r;
            EXPECT_FALSE(s.delta) << c.name();
            EXPECT_EQ(s.transmitted, cosOfNormal(hit, s.wix, s.wiy) < 0.0f) << c.name();
            const float pdf = pdfBsdf(hit, wox, woy, s.wix, s.wiy);
            if (i % 101 == 0 && pdf > 1e-2f) {
                ++compared;
                const Color f = evalBsdf(hit, wox, woy, s.wix, s.wiy, c.mode);
                EXPECT_NEAR(s.pdf, pdf, 2e-3 * pdf) << c.name();
                EXPECT_NEAR(s.weight.r, f.r / pdf, 2e-3 * s.weight.r + 1e-6) << c.name();
                // The colour tints a mirror's reflection and glass's refraction, not glass's reflection.
                const bool tinted = c.material == Surface::Mirror || s.transmitted;
                EXPECT_NEAR(s.weight.b / s.weight.r, tinted ? TINT.b / TINT.r : 1.0f, 1e-5) << c.name();
            }
        }
        EXPECT_GT(compared, 100) << c.name();
        const double mean = sum / samples;
        const double standardError = std::sqrt(std::max(0.0, squares / samples - mean * mean) / (samples - 1));
        EXPECT_NEAR(mean, in.albedo, K * standardError + 1e-4) << c.name();
        const double share = static_cast<double>(found) / samples;
        EXPECT_NEAR(share, in.found, K * std::sqrt(in.found * (1.0 - in.found) / samples) + 1e-4) << c.name();
    }
}

// The histogram of sampled directions matches the pdf: 120 bins over the
// circle (expected counts from the pdf's integral over each, bins expecting
// fewer than 20 pooled) and one for the samples not found, 200 000 samples
// per case, below the budget's chi-square bound.  A Jacobian off by a
// factor, or masking applied twice, moves the counts by thousands.
TEST(Bsdf, RoughSamplingsHistogramMatchesThePdf) {
    const int samples = 200000;
    const int bins = 120;
    const int substeps = 2000;
    uint32_t stream = 100;
    for (const RoughCase& c : ROUGH_CASES) {
        const HitRecord hit = hitOn(c.material, NORMAL_ANGLE, TINT, c.ior, c.side, c.roughness);
        float wox, woy;
        directionFrom(hit, c.theta, wox, woy);
        std::vector<double> expected(bins + 1, 0.0), observed(bins + 1, 0.0);
        double foundShare = 0.0;
        for (int b = 0; b < bins; ++b) {
            for (int k = 0; k < substeps; ++k) {
                float wix, wiy;
                const double step = 2.0 * PI / bins / substeps;
                directionFrom(hit, -PI + (b * substeps + k + 0.5) * step, wix, wiy);
                expected[b] += pdfBsdf(hit, wox, woy, wix, wiy) * step * samples;
            }
            foundShare += expected[b] / samples;
        }
        expected[bins] = std::max(0.0, 1.0 - foundShare) * samples;
        PixelUniforms random(0xB5DF, stream++, 0);
        for (int i = 0; i < samples; ++i) {
            const BsdfSample s = sampleBsdf(hit, wox, woy, random, c.mode);
            if (!s.found) {
                observed[bins] += 1;
                continue;
            }
            const double a = angleFromNormal(hit, s.wix, s.wiy);
            const int b = std::min(bins - 1, std::max(0, static_cast<int>((a + PI) / (2.0 * PI) * bins)));
            observed[b] += 1;
        }
        double chi2 = 0.0, pooledExpected = 0.0, pooledObserved = 0.0;
        int cells = 0;
        for (int b = 0; b <= bins; ++b) {
            if (expected[b] < 20.0) {
                pooledExpected += expected[b];
                pooledObserved += observed[b];
                continue;
            }
            chi2 += (observed[b] - expected[b]) * (observed[b] - expected[b]) / expected[b];
            ++cells;
        }
        if (pooledExpected >= 20.0) {
            chi2 += (pooledObserved - pooledExpected) * (pooledObserved - pooledExpected) / pooledExpected;
            ++cells;
        } else {
            // What the pooled bins expect is too little to test by the
            // statistic; what they hold must be as small.
            EXPECT_LT(pooledObserved, 20.0 + 8.0 * std::sqrt(20.0)) << c.name();
        }
        ASSERT_GE(cells, 11) << c.name();
        EXPECT_LT(chi2, BUDGET.chiSquareBound(cells - 1)) << c.name();
    }
}

// Rough glass is reciprocal as it must be: reflection's f is symmetric, and
// refraction's f for radiance from wo's side is the f for power from wi's
// (the adjoint), for pairs of directions all round.
TEST(Bsdf, RoughGlassIsTheAdjointOfItselfSeenFromTheOtherSide) {
    for (const float roughness : {0.3f, 1.0f}) {
        for (const uint32_t side : {0u, 1u}) {
            const HitRecord hit = hitOn(Surface::Glass, NORMAL_ANGLE, TINT, 1.5f, side, roughness);
            // The same surface met from the other side.
            HitRecord other = hit;
            other.side = 1 - side;
            other.normalX = -hit.normalX;
            other.normalY = -hit.normalY;
            int nonzero = 0;
            for (double a = -1.5; a < 1.5; a += 0.1) {
                for (double b = -3.1; b < 3.1; b += 0.13) {
                    float wox, woy, wix, wiy;
                    directionFrom(hit, a, wox, woy);
                    directionFrom(hit, b, wix, wiy);
                    const float cosO = cosOfNormal(hit, wox, woy), cosI = cosOfNormal(hit, wix, wiy);
                    const Color f = evalBsdf(hit, wox, woy, wix, wiy, Transport::Radiance);
                    const float fValue = f.r / std::fabs(cosI);
                    if (cosI > 0.0f) {
                        const float back = evalBsdf(hit, wix, wiy, wox, woy, Transport::Radiance).r / cosO;
                        EXPECT_NEAR(fValue, back, 1e-4f * (fValue + 1.0f)) << a << " " << b;
                    } else {
                        const float back = evalBsdf(other, wix, wiy, wox, woy, Transport::Importance).r / cosO;
                        EXPECT_NEAR(fValue, back, 1e-4f * (fValue + 1.0f)) << a << " " << b;
                    }
                    if (fValue > 1e-3f) ++nonzero;
                }
            }
            EXPECT_GT(nonzero, 100);
        }
    }
}

// Energy: carrying power, a rough mirror of reflectance 1 and rough glass
// pass on at most what arrives, and lose exactly what single scattering
// between facets leaves out.  At roughness 1 seen along its normal the
// mirror's albedo is √2 − ln(1 + √2) and a sample is found with
// probability sin(π/4) (see render/bsdf.h), by eval's integral and by the
// mean of 400 000 samples (within BUDGET.z standard errors); smoother surfaces lose less, and
// roughness 0.05 under 10⁻³ short of grazing.
TEST(Bsdf, RoughSurfacesLoseOnlyWhatSingleScatteringLeavesOut) {
    const HitRecord mirror = hitOn(Surface::Mirror, NORMAL_ANGLE, Color{1.0f, 1.0f, 1.0f}, 1.5f, 1, 1.0f);
    float wox, woy;
    directionFrom(mirror, 0.0, wox, woy);
    const Integrals in = integrate(mirror, wox, woy, Transport::Importance);
    const double albedo = std::sqrt(2.0) - std::log(1.0 + std::sqrt(2.0));
    EXPECT_NEAR(in.albedo, albedo, 1e-4);
    EXPECT_NEAR(in.found, std::sqrt(0.5), 1e-4);
    PixelUniforms random(0xB5DF, 900, 0);
    const int samples = 400000;
    double sum = 0.0, squares = 0.0;
    for (int i = 0; i < samples; ++i) {
        const BsdfSample s = sampleBsdf(mirror, wox, woy, random, Transport::Importance);
        const double w = s.found ? s.weight.r : 0.0;
        sum += w;
        squares += w * w;
    }
    const double mean = sum / samples;
    EXPECT_NEAR(mean, albedo, BUDGET.z(samples) * std::sqrt((squares / samples - mean * mean) / (samples - 1)));

    for (const Surface material : {Surface::Mirror, Surface::Glass}) {
        for (const uint32_t side : {0u, 1u}) {
            for (const double theta : {0.0, 0.6, 1.2, 1.5}) {
                double previous = 1.0 + 1e-4;
                for (const float roughness : {0.05f, 0.3f, 0.6f, 1.0f}) {
                    const HitRecord hit = hitOn(material, NORMAL_ANGLE, Color{1.0f, 1.0f, 1.0f}, 1.5f, side, roughness);
                    directionFrom(hit, theta, wox, woy);
                    const double a = integrate(hit, wox, woy, Transport::Importance, 50000).albedo;
                    const std::string what = std::to_string(static_cast<int>(material)) + " side " +
                                             std::to_string(side) + " theta " + std::to_string(theta) +
                                             " roughness " + std::to_string(roughness);
                    EXPECT_LE(a, 1.0 + 1e-4) << what;
                    if (theta == 0.0 && material == Surface::Mirror) {
                        // Along the normal the facets within π/4 of it reflect above the
                        // surface: the slopes |σ| < 1, found with probability
                        // ∫_{−1/α}^{1/α} (1 + t²)^(−3/2) dt / 2 = 1/√(1 + α²), α = roughness².
                        const double alpha = static_cast<double>(roughness) * roughness;
                        EXPECT_NEAR(integrate(hit, wox, woy, Transport::Importance).found,
                                    1.0 / std::sqrt(1.0 + alpha * alpha), 1e-4)
                            << what;
                    }
                    if (roughness == 0.05f && theta < 1.5) {
                        EXPECT_GT(a, 1.0 - 1e-3) << what;
                    }
                    if (theta == 0.0) {
                        EXPECT_LT(a, previous) << what;   // along the normal the loss grows with roughness
                    }
                    previous = a;
                }
            }
        }
    }
}

// Roughness 0 is exactly the smooth lobes, and a very small roughness is
// all but them.
TEST(Bsdf, RoughnessZeroIsTheSmoothLobes) {
    for (const Surface material : {Surface::Mirror, Surface::Glass}) {
        for (const double theta : {0.0, 0.5, -1.0}) {
            const HitRecord smooth = hitOn(material, NORMAL_ANGLE, TINT, 1.5f, 1, 0.0f);
            const HitRecord nearly = hitOn(material, NORMAL_ANGLE, TINT, 1.5f, 1, 0.01f);
            float wox, woy;
            directionFrom(smooth, theta, wox, woy);
            EXPECT_TRUE(isDeltaBsdf(smooth));
            EXPECT_FALSE(isDeltaBsdf(nearly));
            for (const float uLobe : {0.01f, 0.99f}) {
                const BsdfSample s = sampleBsdf(smooth, wox, woy, 0.3f, uLobe, Transport::Radiance);
                ASSERT_TRUE(s.found && s.delta);
                for (const float uDirection : {0.02f, 0.5f, 0.98f}) {
                    const BsdfSample r = sampleBsdf(nearly, wox, woy, uDirection, uLobe, Transport::Radiance);
                    ASSERT_TRUE(r.found);
                    EXPECT_EQ(r.transmitted, s.transmitted);
                    // α = 10⁻⁴: the facet normal is within a few α of n.
                    EXPECT_NEAR(r.wix, s.wix, 5e-3);
                    EXPECT_NEAR(r.wiy, s.wiy, 5e-3);
                    EXPECT_NEAR(r.weight.r, s.weight.r, 1e-3);
                }
            }
        }
    }
}

}  // namespace
