// estimateRadiance: the Monte Carlo estimate of the light reaching one point of the plane.
#include "render/estimator.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr float ANGLE_SCALE = 0x1p-30f;   // rand()'s [0, 2^31 − 1] onto [0, 2]
constexpr double PI = 3.141592653589793;
// (float)r · 2^-30 is exact in float and PI · 2^-30 exact in double, so
// (double)((float)r · 2^-30) · PI and (double)(float)r · (PI · 2^-30) are the
// same real product, rounded once: the draw needs one multiplication.
constexpr double ANGLE_SCALE_PI = PI * 0x1p-30;

// The angle is a × π with a in [0, 2].  The product runs in double and is
// rounded once to float, so θ is the float nearest to a·π (on the x87 the
// intermediate is extended, which may round the last bit differently).
// Converting rand() to float rounds values from 2^31 − 64 upwards to 2^31,
// so a reaches 2 and θ covers [0, 2π].
inline void draw(float& dirX, float& dirY) {
    const float r = static_cast<float>(std::rand());
    const float theta = static_cast<float>(static_cast<double>(r) * ANGLE_SCALE_PI);
    sincosf(theta, &dirY, &dirX);
}

// Draws until the direction leaves on the side the normal faces (strictly).
inline void drawAbove(float normalX, float normalY, float& dirX, float& dirY) {
    do {
        draw(dirX, dirY);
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
        draw(dirX, dirY);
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

// A scene of at most four segments, one lane group: the same estimate with
// the query inlined.  The primary rays share the point, so its origin terms
// are formed once per estimate; colours are summed and multiplied as packed
// (r, g, b, 0), lane by lane the same float operations.
Color estimateOneGroup(const Scene& scene, float x, float y) {
    const SegmentLanes& lanes = scene.lanes[0];
    const SegmentHitData* const hitData = scene.hitData.get();
    const float pointX = x - 0.5f;
    const float pointY = y - 0.5f;
    const LaneOrigin point = laneOrigin(lanes, _mm_set1_ps(pointX), _mm_set1_ps(pointY));
    __m128 sum = _mm_setzero_ps();
    for (int sample = 0; sample < SAMPLES_PER_PIXEL; ++sample) {
        float dirX, dirY;
        draw(dirX, dirY);
        __m128 t, denom;
        __m128 hits = laneHits(lanes, point, _mm_set1_ps(dirX), _mm_set1_ps(dirY), t, denom);
        if (_mm_movemask_ps(hits) == 0) continue;
        float hitT;
        uint32_t lane = nearestLane(hits, t, hitT);
        uint32_t side = (static_cast<uint32_t>(_mm_movemask_ps(denom)) >> lane) & 1u;
        const SegmentHitData* hit = &hitData[lane];
        __m128 weight = hit->color;
        if (hit->emissive) sum = _mm_add_ps(sum, weight);

        float nX, nY;
        drawAbove(hit->normalX[side], hit->normalY[side], nX, nY);
        const float originX = (RAY_EPSILON * nX + dirX * hitT) + pointX;
        const float originY = (RAY_EPSILON * nY + dirY * hitT) + pointY;
        const LaneOrigin bounce = laneOrigin(lanes, _mm_set1_ps(originX), _mm_set1_ps(originY));
        hits = laneHits(lanes, bounce, _mm_set1_ps(nX), _mm_set1_ps(nY), t, denom);
        if (_mm_movemask_ps(hits) == 0) continue;
        lane = nearestLane(hits, t, hitT);
        side = (static_cast<uint32_t>(_mm_movemask_ps(denom)) >> lane) & 1u;
        hit = &hitData[lane];
        weight = _mm_mul_ps(weight, hit->color);
        if (hit->emissive) sum = _mm_add_ps(sum, weight);
        // The path ends here, but its next direction is still drawn.
        drawAbove(hit->normalX[side], hit->normalY[side], nX, nY);
    }
    // count is exactly 8 after eight samples, and 1 / 8 is exact.
    alignas(16) float result[4];
    _mm_store_ps(result, _mm_mul_ps(sum, _mm_set1_ps(1.0f / static_cast<float>(SAMPLES_PER_PIXEL))));
    return Color{result[0], result[1], result[2]};
}

}  // namespace

void drawDirection(float& dirX, float& dirY) { draw(dirX, dirY); }

// Each sample: one primary ray from the point; if it hits, one diffuse bounce
// whose direction is rejection-sampled on the side the ray arrived from.  An
// emissive hit adds the path's weight, the product of the colours met so far.
// After the bounce ray hits, a second direction is still drawn against its
// normal and discarded, so the rand() sequence matches the path length rule.
Color estimateRadiance(const Scene& scene, float x, float y) {
    if (scene.laneGroups == 1) return estimateOneGroup(scene, x, y);
    return estimateWithQueries(scene, x, y);
}
