// Tests of the BSDF (render/bsdf.h): each material's sampled directions, weights and densities against the laws they follow.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "render/bsdf.h"

namespace {

const double PI = 3.141592653589793;

// A hit on a surface whose normal, facing wo, makes angle `normalAngle` with
// the x axis; side 1 is the outside of a glass loop.
HitRecord hitOn(Material material, float normalAngle, Color color, float ior = 1.5f, uint32_t side = 1) {
    HitRecord hit;
    hit.material = material;
    hit.color = color;
    hit.ior = ior;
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
    const HitRecord hit = hitOn(Material::Diffuse, 0.7f, albedo);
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
        const HitRecord mirror = hitOn(Material::Mirror, 2.0f, tint);
        float wox, woy;
        directionFrom(mirror, c.theta, wox, woy);
        const BsdfSample m = sampleBsdf(mirror, wox, woy, 0.5f, 0.5f, Transport::Radiance);
        ASSERT_TRUE(m.found) << what;
        EXPECT_TRUE(m.delta && !m.transmitted) << what;
        EXPECT_NEAR(angleFromNormal(mirror, m.wix, m.wiy), -c.theta, 1e-5) << what;
        EXPECT_EQ(m.weight.g, tint.g) << what;
        EXPECT_EQ(evalBsdf(mirror, wox, woy, m.wix, m.wiy, Transport::Radiance).g, 0.0f) << what;
        EXPECT_EQ(pdfBsdf(mirror, wox, woy, m.wix, m.wiy), 0.0f) << what;

        const HitRecord glass = hitOn(Material::Glass, 2.0f, tint, c.ior, c.side);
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

// A path draws only the numbers its scattering uses: none at a smooth
// mirror, one at a diffuse surface or smooth glass.
TEST(Bsdf, DrawsOnlyTheNumbersTheMaterialUses) {
    const struct {
        Material material;
        int draws;
    } cases[] = {{Material::Diffuse, 1}, {Material::Mirror, 0}, {Material::Glass, 1}};
    for (const auto& c : cases) {
        const HitRecord hit = hitOn(c.material, 0.0f, Color{1.0f, 1.0f, 1.0f});
        CountingRandom random;
        sampleBsdf(hit, 1.0f, 0.0f, random, Transport::Radiance);
        EXPECT_EQ(random.draws, c.draws) << static_cast<int>(c.material);
    }
}

}  // namespace
