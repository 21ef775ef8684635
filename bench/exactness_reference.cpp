// Prints bit-exact fingerprints of what the core computes, so that a faster build can be compared with an older one.
//
// Sections (one line each, "name hash"):
//   intersect-ieee / intersect-ftz  1e6 ray queries over random scenes, without
//                                   and with flush-to-zero / denormals-are-zero
//   estimate                        estimateRadiance over random scenes, with the
//                                   rand() position after each estimate
//   present                         presentImage of an image of special and random floats
//   frame-NN                        the demo program's frames: the first, full
//                                   pass and 20 interleaved ones with light drags
//                                   in between (image bits and presented words)
// With a second argument DIR it also writes every frame's image and surface as raw files into DIR.
#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "render/estimator.h"
#include "render/fast_float_mode.h"
#include "render/image.h"
#include "render/presenter.h"
#include "render/render_pass.h"
#include "scene/demo_scene.h"
#include "scene/scene.h"

namespace {

// FNV-1a, 64-bit.
struct Fingerprint {
    uint64_t h = 0xcbf29ce484222325ull;
    void add(const void* data, size_t size) {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            h ^= p[i];
            h *= 0x100000001b3ull;
        }
    }
    void addFloat(float f) { add(&f, sizeof f); }
    void addWord(uint32_t w) { add(&w, sizeof w); }
};

// splitmix64: the test's own generator, so that rand()'s sequence stays the program's.
struct Random {
    uint64_t state;
    explicit Random(uint64_t seed) : state(seed) {}
    uint64_t next() {
        uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
    float uniform(float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(next() >> 40) * 0x1p-24f;
    }
    // Coordinates on a 1/8 grid, so that endpoints, ties and parallels are hit exactly.
    float grid() { return static_cast<float>(static_cast<int>(below(17)) - 8) * 0.125f; }
    float bits() {
        uint32_t w = static_cast<uint32_t>(next());
        float f;
        std::memcpy(&f, &w, sizeof f);
        return f;
    }
};

float anyCoordinate(Random& rng) {
    switch (rng.below(8)) {
    case 0: case 1: case 2: return rng.grid();
    case 3: return rng.uniform(-1e-30f, 1e-30f);
    case 4: return rng.uniform(-1e30f, 1e30f);
    default: return rng.uniform(-1.0f, 1.0f);
    }
}

// With `star` set every segment starts or ends at the point (starX, starY), so
// that rays from there meet several segments at t = 0 with either sign of zero.
void randomScene(Scene& scene, Random& rng, uint32_t count, bool star, float starX, float starY) {
    for (uint32_t i = 0; i < count; ++i) {
        Segment s;
        if (star) {
            float px = rng.grid(), py = rng.grid();
            if (px == starX && py == starY) px += 0.25f;
            const bool outwards = rng.below(2);
            s = Segment{outwards ? starX : px, outwards ? starY : py, outwards ? px : starX, outwards ? py : starY,
                        {rng.uniform(0, 1), rng.uniform(0, 1), rng.uniform(0, 1)}, false};
        } else if (i > 0 && rng.below(6) == 0) {
            // A copy of an earlier segment: equal distances, the later one must win.
            s = scene.segments[rng.below(i)];
            s.color.r += 1.0f;
        } else {
            s.x0 = anyCoordinate(rng);
            s.y0 = anyCoordinate(rng);
            s.x1 = rng.below(5) == 0 ? s.x0 : anyCoordinate(rng);
            s.y1 = rng.below(5) == 0 ? s.y0 : anyCoordinate(rng);
            if (s.x0 == s.x1 && s.y0 == s.y1) s.x1 += 0.5f;
            s.color = Color{rng.uniform(0, 1), rng.uniform(0, 1), rng.uniform(0, 1)};
        }
        s.emissive = rng.below(3) == 0;
        if (rng.below(2)) {
            scene.addSegment(s);
        } else {
            scene.addLight(s);
        }
    }
    scene.prepare();
}

void addHit(Fingerprint& fp, const HitRecord& hit) {
    fp.addFloat(hit.color.r);
    fp.addFloat(hit.color.g);
    fp.addFloat(hit.color.b);
    fp.addWord(hit.emissive ? 1u : 0u);
    fp.addFloat(hit.normalX);
    fp.addFloat(hit.normalY);
    fp.addFloat(hit.t);
}

uint64_t intersectFingerprint(uint32_t& hits) {
    hits = 0;
    Random rng(12345);
    Fingerprint fp;
    Scene scene;
    const int scenes = 2000;
    const int raysPerScene = 500;
    for (int k = 0; k < scenes; ++k) {
        const bool star = rng.below(4) == 0;
        const float starX = rng.grid(), starY = rng.grid();
        randomScene(scene, rng, rng.below(10), star, starX, starY);
        for (int j = 0; j < raysPerScene; ++j) {
            float ox = anyCoordinate(rng);
            float oy = anyCoordinate(rng);
            float dx, dy;
            const uint32_t kind = rng.below(10);
            if (star && rng.below(2)) {
                // From the shared point: every segment through it is at t = ±0.
                ox = starX;
                oy = starY;
                const float a = rng.uniform(0.0f, 6.2831855f);
                sincosf(a, &dy, &dx);
            } else if (kind == 0 && scene.preparedCount > 0) {
                // Aim exactly at an endpoint (a direction that is not of unit length).
                const PreparedSegment& p = scene.prepared[rng.below(scene.preparedCount)];
                const float ex = rng.below(2) ? p.originX : p.originX + p.edgeX;
                const float ey = rng.below(2) ? p.originY : p.originY + p.edgeY;
                dx = ex - ox;
                dy = ey - oy;
            } else if (kind == 1 && scene.preparedCount > 0) {
                // Start on a segment (t = 0) or along its own line (parallel).
                const PreparedSegment& p = scene.prepared[rng.below(scene.preparedCount)];
                ox = p.originX;
                oy = p.originY;
                if (rng.below(2)) {
                    dx = p.edgeX;
                    dy = p.edgeY;
                } else {
                    const float a = rng.uniform(0.0f, 6.2831855f);
                    dx = std::cos(a);
                    dy = std::sin(a);
                }
            } else if (kind == 2) {
                const float axis[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                const uint32_t a = rng.below(4);
                dx = axis[a][0];
                dy = axis[a][1];
            } else if (kind == 3) {
                dx = rng.bits();   // anything at all, NaN and infinities included
                dy = rng.bits();
            } else {
                const float a = rng.uniform(0.0f, 6.2831855f);
                sincosf(a, &dy, &dx);
            }
            const HitRecord hit = scene.intersect(ox, oy, dx, dy);
            hits += hit.t >= 0.0f;
            addHit(fp, hit);
        }
    }
    return fp.h;
}

uint64_t estimateFingerprint() {
    Random rng(777);
    Fingerprint fp;
    Scene scene;
    for (int k = 0; k < 40; ++k) {
        const uint32_t count = k < 10 ? static_cast<uint32_t>(k) : rng.below(10);
        for (uint32_t i = 0; i < count; ++i) {
            Segment s{rng.uniform(-0.5f, 0.5f), rng.uniform(-0.5f, 0.5f),
                      rng.uniform(-0.5f, 0.5f), rng.uniform(-0.5f, 0.5f),
                      {rng.uniform(0, 4), rng.uniform(0, 4), rng.uniform(0, 4)}, rng.below(2) == 0};
            scene.addSegment(s);
        }
        scene.prepare();
        for (int j = 0; j < 500; ++j) {
            const Color c = estimateRadiance(scene, rng.uniform(0, 1), rng.uniform(0, 1));
            fp.addFloat(c.r);
            fp.addFloat(c.g);
            fp.addFloat(c.b);
            fp.addWord(static_cast<uint32_t>(std::rand()));   // how many draws the estimate took
        }
    }
    return fp.h;
}

SDL_Surface* makeSurface(uint32_t width, uint32_t height) {
    SDL_Surface* surface = SDL_CreateRGBSurface(SDL_SWSURFACE, static_cast<int>(width), static_cast<int>(height),
                                                32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0);
    if (!surface) {
        std::printf("cannot create a %ux%u surface: %s\n", width, height, SDL_GetError());
        std::exit(1);
    }
    return surface;
}

void addSurface(Fingerprint& fp, const SDL_Surface* surface) {
    for (int y = 0; y < surface->h; ++y) {
        fp.add(static_cast<const char*>(surface->pixels) + y * surface->pitch, 4u * surface->w);
    }
}

uint64_t presentFingerprint() {
    Random rng(99);
    Image image(256, 256);
    const float special[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 0.999f, 0.0039f, 1.0f / 255.0f,
                             0x1p-149f, 0x1p-126f, 0x1.fffffep-1f, 1.0000001f, 2.5f, INFINITY,
                             -INFINITY, NAN, -NAN, 3.4028235e38f};
    const size_t n = static_cast<size_t>(image.width) * image.height;
    for (size_t i = 0; i < n; ++i) {
        float v[3];
        for (float& c : v) {
            switch (rng.below(4)) {
            case 0: c = special[rng.below(sizeof special / sizeof special[0])]; break;
            case 1: c = rng.bits(); break;
            case 2: c = rng.uniform(-0.1f, 1.1f); break;
            default: c = static_cast<float>(rng.below(256)) / 255.0f; break;
            }
        }
        image.pixels[i] = Color{v[0], v[1], v[2]};
    }
    SDL_Surface* surface = makeSurface(256, 256);
    presentImage(surface, image);
    Fingerprint fp;
    addSurface(fp, surface);
    SDL_FreeSurface(surface);
    return fp.h;
}

void writeFile(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) {
        std::printf("cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// The demo program's frames, from a fresh rand() state and a fresh render-pass state.
void frameFingerprints(const char* dumpDir) {
    Scene scene;
    Image image(256, 256);
    SDL_Surface* surface = makeSurface(256, 256);
    LightPosition light;
    const int16_t drags[][2] = {{3, -2}, {-7, 5}, {1, 1}};
    for (int frame = 0; frame <= 20; ++frame) {
        buildDemoScene(scene, light);
        if (frame == 4 || frame == 9 || frame == 15) {
            const int16_t* d = drags[frame == 4 ? 0 : frame == 9 ? 1 : 2];
            dragLight(light, d[0], d[1]);
        }
        renderPass(scene, image);
        presentImage(surface, image);
        Fingerprint imageFp;
        imageFp.add(image.pixels.get(), sizeof(Color) * image.width * image.height);
        Fingerprint surfaceFp;
        addSurface(surfaceFp, surface);
        std::printf("frame-%02d %016llx %016llx\n", frame, static_cast<unsigned long long>(imageFp.h),
                    static_cast<unsigned long long>(surfaceFp.h));
        if (dumpDir) {
            char name[64];
            std::snprintf(name, sizeof name, "/frame-%02d.image", frame);
            writeFile(dumpDir + std::string(name), image.pixels.get(), sizeof(Color) * image.width * image.height);
            std::snprintf(name, sizeof name, "/frame-%02d.surface", frame);
            writeFile(dumpDir + std::string(name), surface->pixels, static_cast<size_t>(surface->pitch) * surface->h);
        }
    }
    SDL_FreeSurface(surface);
}

void print(const char* name, uint64_t h) { std::printf("%s %016llx\n", name, static_cast<unsigned long long>(h)); }

void printIntersect(const char* name) {
    uint32_t hits;
    const uint64_t h = intersectFingerprint(hits);
    std::printf("%s %016llx (%u hits)\n", name, static_cast<unsigned long long>(h), hits);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::printf("usage: %s [DUMP_DIR]\n", argv[0]);
        return 2;
    }
    const char* dumpDir = argc == 2 ? argv[1] : nullptr;
    // Frames first, from the untouched rand() state, as the program sees it.
    enableFastFloatMode();
    frameFingerprints(dumpDir);
    print("estimate", estimateFingerprint());
    print("present", presentFingerprint());
    printIntersect("intersect-ftz");
    // Then the same queries with IEEE denormals.
    uint32_t mxcsr;
    __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
    mxcsr &= ~((1u << 6) | (1u << 15));
    __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
    printIntersect("intersect-ieee");
    return 0;
}
