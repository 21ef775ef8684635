// estimateRadiance: the Monte Carlo estimate of the light reaching one point of the plane.
#include "render/estimator.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr float ANGLE_SCALE = 0x1p-30f;   // rand()'s [0, 2^31 − 1] onto [0, 2]
constexpr double PI = 3.141592653589793;

bool missed(const HitRecord& hit) { return !(hit.t >= 0.0f); }   // NaN counts as a miss

void addTo(Color& sum, const Color& c) {
    sum.r += c.r;
    sum.g += c.g;
    sum.b += c.b;
}

void multiplyBy(Color& weight, const Color& c) {
    weight.r *= c.r;
    weight.g *= c.g;
    weight.b *= c.b;
}

}  // namespace

// The angle is a × π with a in [0, 2].  The product runs in double and is
// rounded once to float, so θ is the float nearest to a·π (on the x87 the
// intermediate is extended, which may round the last bit differently).
// Converting rand() to float rounds values from 2^31 − 64 upwards to 2^31,
// so a reaches 2 and θ covers [0, 2π].
void drawDirection(float& dirX, float& dirY) {
    const float a = static_cast<float>(std::rand()) * ANGLE_SCALE;
    const float theta = static_cast<float>(static_cast<double>(a) * PI);
    sincosf(theta, &dirY, &dirX);
}

// Each sample: one primary ray from the point; if it hits, one diffuse bounce
// whose direction is rejection-sampled on the side the ray arrived from.  An
// emissive hit adds the path's weight, the product of the colours met so far.
// After the bounce ray hits, a second direction is still drawn against its
// normal and discarded, so the rand() sequence matches the path length rule.
Color estimateRadiance(const Scene& scene, float x, float y) {
    const float pointX = x - 0.5f;
    const float pointY = y - 0.5f;
    Color sum;
    float count = 0.0f;
    for (int sample = 0; sample < SAMPLES_PER_PIXEL; ++sample) {
        float dirX, dirY;
        drawDirection(dirX, dirY);
        HitRecord hit = scene.intersect(pointX, pointY, dirX, dirY);
        if (!missed(hit)) {
            Color weight = hit.color;
            if (hit.emissive) addTo(sum, weight);
            // The bounce moves this sample's ray origin only; every sample's
            // primary ray starts at the point itself.
            float originX = pointX;
            float originY = pointY;
            for (int bounces = 1;; ++bounces) {
                float nX, nY;
                do {
                    drawDirection(nX, nY);
                } while (!(hit.normalX * nX + hit.normalY * nY > 0.0f));
                if (bounces == 2) break;
                originX = (RAY_EPSILON * nX + dirX * hit.t) + originX;
                originY = (RAY_EPSILON * nY + dirY * hit.t) + originY;
                dirX = nX;
                dirY = nY;
                hit = scene.intersect(originX, originY, dirX, dirY);
                if (missed(hit)) break;
                multiplyBy(weight, hit.color);
                if (hit.emissive) addTo(sum, weight);
            }
        }
        count += 1.0f;
    }
    const float invCount = 1.0f / count;
    return Color{sum.r * invCount, sum.g * invCount, sum.b * invCount};
}
