// estimateRadiance: the Monte Carlo estimate of the light reaching one point of the plane.
#include "render/estimator.h"

#include "render/one_group_estimate.h"

namespace one_group {
namespace {
constexpr float INVERSE_COUNT = 1.0f / static_cast<float>(SAMPLES_PER_PIXEL);
}  // namespace
const Constants CONSTANTS = {{RAY_EPSILON, RAY_EPSILON, RAY_EPSILON, RAY_EPSILON},
                             {INVERSE_COUNT, INVERSE_COUNT, INVERSE_COUNT, INVERSE_COUNT},
                             0.0f};
}  // namespace one_group

namespace {

// Draws until the direction leaves on the side the normal faces (strictly).
inline void drawAbove(float normalX, float normalY, float& dirX, float& dirY) {
    do {
        one_group::drawDirection(dirX, dirY);
    } while (!(normalX * dirX + normalY * dirY > 0.0f));
}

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

// Any scene, through Scene::intersect.
Color estimateWithQueries(const Scene& scene, float x, float y) {
    const float pointX = x - 0.5f;
    const float pointY = y - 0.5f;
    Color sum;
    float count = 0.0f;
    for (int sample = 0; sample < SAMPLES_PER_PIXEL; ++sample) {
        float dirX, dirY;
        one_group::drawDirection(dirX, dirY);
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
                drawAbove(hit.normalX, hit.normalY, nX, nY);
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

}  // namespace

void drawDirection(float& dirX, float& dirY) { one_group::drawDirection(dirX, dirY); }

// Each sample: one primary ray from the point; if it hits, one diffuse bounce
// whose direction is rejection-sampled on the side the ray arrived from.  An
// emissive hit adds the path's weight, the product of the colours met so far.
// After the bounce ray hits, a second direction is still drawn against its
// normal and discarded, so the rand() sequence matches the path length rule.
Color estimateRadiance(const Scene& scene, float x, float y) {
    if (scene.laneGroups == 1) {
        one_group::beginScene(scene);
        one_group::beginRow(y);
        Color c;
        one_group::store(c, one_group::estimate(x));
        return c;
    }
    return estimateWithQueries(scene, x, y);
}
