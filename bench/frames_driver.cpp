// Runs the demo program's frames on an in-memory surface, for instruction counting under callgrind.
//
// usage: segtrace-frames-<level> [INTERLEAVED_FRAMES]
// Runs the first, full-resolution frame in firstFrame() and then the given
// number of interleaved frames (default 32), each in interleavedFrame(), with a
// light drag in the event phase of every fifth.  Each is the window program's
// frame (runFrame) with the image presented into an in-memory surface.  Prints
// a checksum of the last image.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "image/image.h"
#include "presenter/presenter.h"
#include "window/fast_float_mode.h"
#include "window/frame.h"
#include "window/render_pass.h"
#include "window/demo_scene.h"
#include "scene/scene.h"

namespace {

constexpr uint32_t SIZE = 256;

// The driver's side of a frame: no caption, a light drag in the event phase of
// every fifth interleaved frame, the image presented into the surface.
struct DriverFrame {
    SDL_Surface* surface;
    long interleaved = -1;   // -1: the first frame

    void caption() {}
    bool events(LightPosition& light) {
        if ((interleaved + 1) % 5 == 4) dragLight(light, 2, -1);
        return false;
    }
    void present(const Image& image) { presentImage(surface, image); }
};

struct Frames {
    Scene scene;
    LightPosition light;
    RenderPassState passes;
    Image image{SIZE, SIZE};
};

}  // namespace

// Not static and not inlined, so that callgrind's --toggle-collect can name them.
extern "C" __attribute__((noinline)) void firstFrame(Frames& frames, DriverFrame& frame) {
    runFrame(frames.scene, frames.light, frames.image, frames.passes, frame);
}

extern "C" __attribute__((noinline)) void interleavedFrame(Frames& frames, DriverFrame& frame) {
    runFrame(frames.scene, frames.light, frames.image, frames.passes, frame);
}

int main(int argc, char** argv) {
    long frames = 32;
    if (argc > 2 || (argc == 2 && ((frames = std::strtol(argv[1], nullptr, 10)) < 0 || frames > 100000))) {
        std::printf("usage: %s [INTERLEAVED_FRAMES]\n", argv[0]);
        return 2;
    }
    enableFastFloatMode();
    SDL_Surface* surface =
        SDL_CreateRGBSurface(SDL_SWSURFACE, SIZE, SIZE, 32, 0x00ff0000, 0x0000ff00, 0x000000ff, 0);
    if (!surface) {
        std::printf("cannot create the surface: %s\n", SDL_GetError());
        return 1;
    }
    Frames state;
    DriverFrame frame{surface};
    firstFrame(state, frame);
    for (frame.interleaved = 0; frame.interleaved < frames; ++frame.interleaved) interleavedFrame(state, frame);
    const Image& image = state.image;
    // FNV-1a over the image's bytes.
    uint32_t sum = 2166136261u;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(image.pixels.get());
    for (size_t i = 0; i < sizeof(Color) * SIZE * SIZE; ++i) sum = (sum ^ bytes[i]) * 16777619u;
    std::printf("image checksum %08x after %ld interleaved frames\n", sum, frames);
    SDL_FreeSurface(surface);
    return 0;
}
