// The plain core: scalar code, one operation after the other, as the optimised core must compute it.
#include "plain_core.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace plain {

namespace {

constexpr float ANGLE_SCALE = 0x1p-30f;   // rand()'s [0, 2^31 − 1] onto [0, 2]
constexpr double PI = 3.141592653589793;
constexpr int SAMPLES = 8;
constexpr float EPSILON = 0.0001f;         // bounce rays start this far along their own direction
constexpr int32_t STEP = 4;

bool missed(const HitRecord& hit) { return !(hit.t >= 0.0f); }   // NaN counts as a miss

}  // namespace

PlainScene prepare(const std::vector<Segment>& buildList) {
    PlainScene scene;
    scene.prepared.resize(buildList.size());
    for (size_t i = 0; i < buildList.size(); ++i) {
        const Segment& s = buildList[i];
        PreparedSegment& p = scene.prepared[i];
        p.originX = s.x0;
        p.originY = s.y0;
        p.edgeX = s.x1 - s.x0;
        p.edgeY = s.y1 - s.y0;
        const float len = std::sqrt(p.edgeY * p.edgeY + p.edgeX * p.edgeX);
        const float inv = 1.0f / len;
        p.normalY[0] = inv * p.edgeX;
        p.normalX[0] = -(inv * p.edgeY);
        p.normalX[1] = inv * p.edgeY;
        p.normalY[1] = -(inv * p.edgeX);
        p.color = s.color;
        p.emissive = s.emissive;
    }
    return scene;
}

PlainScene fromPrepared(const PreparedSegment* prepared, uint32_t count) {
    PlainScene scene;
    scene.prepared.assign(prepared, prepared + count);
    return scene;
}

// o + t·d = p + u·e; with denom = dX·eY − dY·eX and (dx, dy) = o − p:
// t = (eX·dy − eY·dx) / denom and u = (dy·dX − dx·dY) / denom, both through one reciprocal.
float candidateDistance(const PreparedSegment& s, float originX, float originY, float dirX, float dirY) {
    const float denom = dirX * s.edgeY - dirY * s.edgeX;
    const float inv = 1.0f / denom;
    const float dx = originX - s.originX;
    const float dy = originY - s.originY;
    const float t = (s.edgeX * dy - s.edgeY * dx) * inv;
    const float u = (dy * dirX - dx * dirY) * inv;
    if (u >= 0.0f && u <= 1.0f && t >= 0.0f) return t;
    return -1.0f;
}

// The scan starts from the largest float; the ray arrives from the side where dY·eX − dX·eY > 0 picks entry 1 of
// the normal tables, so the normal returned faces back towards the ray.
HitRecord intersect(const PlainScene& scene, float originX, float originY, float dirX, float dirY) {
    float best = FLT_MAX;
    int32_t bestIndex = -1;
    for (size_t i = 0; i < scene.prepared.size(); ++i) {
        const float t = candidateDistance(scene.prepared[i], originX, originY, dirX, dirY);
        if (t >= 0.0f && t <= best) {
            best = t;
            bestIndex = static_cast<int32_t>(i);
        }
    }
    HitRecord hit;
    if (bestIndex < 0) {
        hit.color = Color{0.0f, 0.0f, 0.0f};
        hit.emissive = false;
        hit.normalX = 0.0f;
        hit.normalY = 0.0f;
        hit.t = -1.0f;
        return hit;
    }
    const PreparedSegment& s = scene.prepared[bestIndex];
    const int side = (dirY * s.edgeX - dirX * s.edgeY > 0.0f) ? 1 : 0;
    hit.color = s.color;
    hit.emissive = s.emissive;
    hit.normalX = s.normalX[side];
    hit.normalY = s.normalY[side];
    hit.t = best;
    hit.segment = bestIndex;
    hit.side = static_cast<uint32_t>(side);
    hit.packedColor = Float4(s.color.r, s.color.g, s.color.b, 0.0f);
    hit.emissiveMask = Mask4(s.emissive);
    return hit;
}

void drawDirection(float& dirX, float& dirY) {
    const float a = static_cast<float>(std::rand()) * ANGLE_SCALE;
    const float theta = static_cast<float>(static_cast<double>(a) * PI);
    sincosf(theta, &dirY, &dirX);
}

// Each sample: a primary ray from the point; on a hit, a bounce direction rejection-sampled on the side the ray
// came from, one bounce ray, and (when that hits too) one more direction drawn against its normal and discarded.
// An emissive hit adds the path's weight, the product of the colours met so far.
Color estimateRadiance(const PlainScene& scene, float x, float y, bool carryOrigin) {
    const float pointX = x - 0.5f;
    const float pointY = y - 0.5f;
    float originX = pointX;
    float originY = pointY;
    Color sum;
    float count = 0.0f;
    for (int sample = 0; sample < SAMPLES; ++sample) {
        if (!carryOrigin) {
            originX = pointX;
            originY = pointY;
        }
        count += 1.0f;
        float dirX, dirY;
        drawDirection(dirX, dirY);
        const HitRecord first = intersect(scene, originX, originY, dirX, dirY);
        if (missed(first)) continue;
        Color weight = first.color;
        if (first.emissive) sum = Color{sum.r + weight.r, sum.g + weight.g, sum.b + weight.b};

        float nX, nY;
        do drawDirection(nX, nY);
        while (!(first.normalX * nX + first.normalY * nY > 0.0f));
        originX = (EPSILON * nX + dirX * first.t) + originX;
        originY = (EPSILON * nY + dirY * first.t) + originY;
        const HitRecord second = intersect(scene, originX, originY, nX, nY);
        if (missed(second)) continue;
        weight = Color{weight.r * second.color.r, weight.g * second.color.g, weight.b * second.color.b};
        if (second.emissive) sum = Color{sum.r + weight.r, sum.g + weight.g, sum.b + weight.b};

        float mX, mY;
        do drawDirection(mX, mY);
        while (!(second.normalX * mX + second.normalY * mY > 0.0f));
    }
    const float invCount = 1.0f / count;
    return Color{sum.r * invCount, sum.g * invCount, sum.b * invCount};
}

// Pixel (c, r) is traced at (c / width, 1 − r / height); the positions advance by addition, which for a
// 256-pixel image is exact.
void PlainPasses::renderPass(const PlainScene& scene, Image& image) {
    const int32_t step = firstPass ? 1 : STEP;
    firstPass = false;
    const float width = static_cast<float>(image.width);
    const float height = static_cast<float>(image.height);
    const float dx = static_cast<float>(step) / width;
    const float dy = static_cast<float>(-step) / height;
    const float startX = static_cast<float>(phaseX) / width;
    float y = 1.0f - static_cast<float>(phaseY) / height;
    for (int64_t r = phaseY; r < image.height; r += step, y += dy) {
        float x = startX;
        for (int64_t c = phaseX; c < image.width; c += step, x += dx) {
            image.at(static_cast<uint32_t>(c), static_cast<uint32_t>(r)) = estimateRadiance(scene, x, y);
        }
    }
    phaseX += 1;
    if (phaseX >= step) {
        phaseX = 0;
        phaseY += 1;
    }
    if (phaseY >= step) {
        phaseX = 0;
        phaseY = 0;
    }
}

uint8_t channelByte(float v) {
    v = (1.0f < v) ? 1.0f : v;
    v = (v > 0.0f) ? v : 0.0f;
    return static_cast<uint8_t>(static_cast<int32_t>(static_cast<double>(v) * 255.0));
}

void presentImage(SDL_Surface* surface, const Image& image) {
    const bool mustLock = SDL_MUSTLOCK(surface);
    if (mustLock && SDL_LockSurface(surface) < 0) return;
    uint32_t* const words = static_cast<uint32_t*>(surface->pixels);
    const uint32_t wordsPerRow = surface->pitch / 4u;
    const uint32_t rows = static_cast<uint32_t>(surface->h);
    const uint32_t columns = static_cast<uint32_t>(surface->w);
    for (uint32_t y = 0; y < rows && y < image.height; ++y) {
        for (uint32_t x = 0; x < columns && x < image.width; ++x) {
            const Color& c = image.at(x, y);
            words[y * wordsPerRow + x] =
                SDL_MapRGB(surface->format, channelByte(c.r), channelByte(c.g), channelByte(c.b));
        }
    }
    if (mustLock) SDL_UnlockSurface(surface);
}

PlainScene demoScene(LightPosition light) {
    const Segment redBar{-0.124f, -0.2f, 0.124f, -0.2f, {1.0f, 0.25f, 0.25f}, false};
    const Segment greenFloor{-0.5f, -0.4f, 0.5f, -0.4f, {0.25f, 1.0f, 0.25f}, false};
    const float x0 = static_cast<float>(static_cast<double>(light.x) - 0.1);
    const float x1 = static_cast<float>(static_cast<double>(light.x) + 0.1);
    const Segment lightBar{x0, light.y, x1, light.y, {4.0f, 4.0f, 4.0f}, true};
    return prepare({lightBar, redBar, greenFloor});
}

void dragLight(LightPosition& light, int16_t xrel, int16_t yrel) {
    light.x = static_cast<float>(static_cast<double>(light.x) + xrel * 0.01);
    light.y = static_cast<float>(static_cast<double>(light.y) + yrel * -0.01);
}

}  // namespace plain
