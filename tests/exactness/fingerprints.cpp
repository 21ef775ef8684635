// Prints bit-exact fingerprints of what the core computes (or, with --plain, the plain core of tests/reference/).
//
// The golden file (golden.txt) holds the plain core's; every build of the optimised core must print the same.
// Sections (one line each, "name hash"):
//   intersect-ieee / intersect-ftz  1e6 ray queries over random scenes, without
//                                   and with flush-to-zero / denormals-are-zero
//   estimate                        estimateRadiance over random scenes, with the
//                                   rand() position after each estimate
//   present                         presentImage of an image of special and random floats
//   frame-NN                        the demo program's frames: the first, full
//                                   pass and 20 interleaved ones with light drags
//                                   in between (image bits and presented words)
// With an argument DIR it also writes every frame's image and surface as raw files into DIR.
#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <vector>

#include "fnv1a.h"
#include "mxcsr.h"
#include "plain_core.h"
#include "image/image.h"
#include "presenter/presenter.h"
#include "window/estimator.h"
#include "window/fast_float_mode.h"
#include "window/frame.h"
#include "window/render_pass.h"
#include "window/demo_scene.h"
#include "scene/scene.h"

namespace {

struct Fingerprint {
    uint64_t h = FNV1A64_START;
    void add(const void* data, size_t size) { h = fnv1a64(h, data, size); }
    void addFloat(float f) { add(&f, sizeof f); }
    void addWord(uint32_t w) { add(&w, sizeof w); }
};

// The optimised core, through its public functions.
struct CoreImplementation {
    Scene scene;
    void use(const std::vector<Segment>& buildList) {
        for (const Segment& s : buildList) scene.addSegment(s);
        scene.prepare();
    }
    RenderPassState passes;
    const PreparedSegment* prepared() const { return scene.prepared.get(); }
    uint32_t preparedCount() const { return scene.preparedCount; }
    HitRecord intersect(float ox, float oy, float dx, float dy) const { return scene.intersect(ox, oy, dx, dy); }
    Color estimate(float x, float y) const { return estimateRadiance(scene, x, y); }
    // The window program's frame.
    template <class Frame>
    void frame(LightPosition& light, Image& image, Frame& frame) {
        runFrame(scene, light, image, passes, frame);
    }
    static void drag(LightPosition& light, int16_t xrel, int16_t yrel) { dragLight(light, xrel, yrel); }
    static void present(SDL_Surface* surface, const Image& image) { presentImage(surface, image); }
};

// The plain core of tests/reference/.
struct PlainImplementation {
    plain::PlainScene scene;
    plain::PlainPasses passes;
    void use(const std::vector<Segment>& buildList) { scene = plain::prepare(buildList); }
    const PreparedSegment* prepared() const { return scene.prepared.data(); }
    uint32_t preparedCount() const { return static_cast<uint32_t>(scene.prepared.size()); }
    HitRecord intersect(float ox, float oy, float dx, float dy) const {
        return plain::intersect(scene, ox, oy, dx, dy);
    }
    Color estimate(float x, float y) const { return plain::estimateRadiance(scene, x, y); }
    // The frame's steps, in the window program's order.
    template <class Frame>
    void frame(LightPosition& light, Image& image, Frame& frame) {
        scene = plain::demoScene(light);
        frame.caption();
        frame.events(light);
        passes.renderPass(scene, image);
        frame.present(image);
    }
    static void drag(LightPosition& light, int16_t xrel, int16_t yrel) { plain::dragLight(light, xrel, yrel); }
    static void present(SDL_Surface* surface, const Image& image) { plain::presentImage(surface, image); }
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
// Segments and lights go into a build list as Scene::addSegment and addLight
// put them: lights at the front.
template <class Implementation>
void randomScene(Implementation& impl, Random& rng, uint32_t count, bool star, float starX, float starY) {
    std::vector<Segment> buildList;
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
            s = buildList[rng.below(i)];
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
            buildList.push_back(s);
        } else {
            buildList.insert(buildList.begin(), s);
        }
    }
    impl.use(buildList);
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

template <class Implementation>
uint64_t intersectFingerprint(uint32_t& hits) {
    hits = 0;
    Random rng(12345);
    Fingerprint fp;
    Implementation impl;
    const int scenes = 2000;
    const int raysPerScene = 500;
    for (int k = 0; k < scenes; ++k) {
        const bool star = rng.below(4) == 0;
        const float starX = rng.grid(), starY = rng.grid();
        randomScene(impl, rng, rng.below(10), star, starX, starY);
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
            } else if (kind == 0 && impl.preparedCount() > 0) {
                // Aim exactly at an endpoint (a direction that is not of unit length).
                const PreparedSegment& p = impl.prepared()[rng.below(impl.preparedCount())];
                const float ex = rng.below(2) ? p.originX : p.originX + p.edgeX;
                const float ey = rng.below(2) ? p.originY : p.originY + p.edgeY;
                dx = ex - ox;
                dy = ey - oy;
            } else if (kind == 1 && impl.preparedCount() > 0) {
                // Start on a segment (t = 0) or along its own line (parallel).
                const PreparedSegment& p = impl.prepared()[rng.below(impl.preparedCount())];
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
            const HitRecord hit = impl.intersect(ox, oy, dx, dy);
            hits += hit.t >= 0.0f;
            addHit(fp, hit);
        }
    }
    return fp.h;
}

template <class Implementation>
uint64_t estimateFingerprint() {
    Random rng(777);
    Fingerprint fp;
    Implementation impl;
    for (int k = 0; k < 40; ++k) {
        const uint32_t count = k < 10 ? static_cast<uint32_t>(k) : rng.below(10);
        std::vector<Segment> buildList;
        for (uint32_t i = 0; i < count; ++i) {
            Segment s{rng.uniform(-0.5f, 0.5f), rng.uniform(-0.5f, 0.5f),
                      rng.uniform(-0.5f, 0.5f), rng.uniform(-0.5f, 0.5f),
                      {rng.uniform(0, 4), rng.uniform(0, 4), rng.uniform(0, 4)}, rng.below(2) == 0};
            buildList.push_back(s);
        }
        impl.use(buildList);
        for (int j = 0; j < 500; ++j) {
            const Color c = impl.estimate(rng.uniform(0, 1), rng.uniform(0, 1));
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

template <class Implementation>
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
    Implementation::present(surface, image);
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

// The fingerprint test's side of a frame: no caption, light drags in the event
// phases of frames 4, 9 and 15, and the presented frame fingerprinted (and
// written into the dump folder, if there is one).
template <class Implementation>
struct RecordedFrame {
    SDL_Surface* surface;
    const char* dumpDir;
    int frame = 0;

    void caption() {}
    bool events(LightPosition& light) {
        const int16_t drags[][2] = {{3, -2}, {-7, 5}, {1, 1}};
        if (frame == 4 || frame == 9 || frame == 15) {
            const int16_t* d = drags[frame == 4 ? 0 : frame == 9 ? 1 : 2];
            Implementation::drag(light, d[0], d[1]);
        }
        return false;
    }
    void present(const Image& image) {
        Implementation::present(surface, image);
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
};

// The demo program's frames, from a fresh rand() state and the first pass.
template <class Implementation>
void frameFingerprints(const char* dumpDir) {
    Implementation impl;
    Image image(256, 256);
    SDL_Surface* surface = makeSurface(256, 256);
    LightPosition light;
    RecordedFrame<Implementation> recorder{surface, dumpDir};
    for (recorder.frame = 0; recorder.frame <= 20; ++recorder.frame) impl.frame(light, image, recorder);
    SDL_FreeSurface(surface);
}

void print(const char* name, uint64_t h) { std::printf("%s %016llx\n", name, static_cast<unsigned long long>(h)); }

template <class Implementation>
void printIntersect(const char* name) {
    uint32_t hits;
    const uint64_t h = intersectFingerprint<Implementation>(hits);
    std::printf("%s %016llx (%u hits)\n", name, static_cast<unsigned long long>(h), hits);
}

template <class Implementation>
void printAll(const char* dumpDir) {
    // Frames first, from the untouched rand() state, as the program sees it.
    enableFastFloatMode();
    frameFingerprints<Implementation>(dumpDir);
    print("estimate", estimateFingerprint<Implementation>());
    print("present", presentFingerprint<Implementation>());
    printIntersect<Implementation>("intersect-ftz");
    // Then the same queries with IEEE denormals.
    writeMxcsr(readMxcsr() & ~(MXCSR_DAZ | MXCSR_FTZ));
    printIntersect<Implementation>("intersect-ieee");
}

}  // namespace

int main(int argc, char** argv) {
    bool usePlain = false;
    const char* dumpDir = nullptr;
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "--plain") == 0 && !usePlain) {
            usePlain = true;
        } else if (argv[a][0] != '-' && !dumpDir) {
            dumpDir = argv[a];
        } else {
            std::printf("usage: %s [--plain] [DUMP_DIR]\n", argv[0]);
            return 2;
        }
    }
    if (usePlain) {
        printAll<PlainImplementation>(dumpDir);
    } else {
        printAll<CoreImplementation>(dumpDir);
    }
    return 0;
}
