// Counts the rand() draws of the window program's frames when no input arrives, by replaying them on the core.
//
// usage: segtrace-draw-count-<level> FRAMES
// Runs FRAMES frames of the window program (runFrame) with no input, the
// light at its start position and nothing presented (the caption, the event
// phase and the presenter draw nothing).  The executable is
// linked with -Wl,--wrap=rand, so every rand() of the core comes through
// __wrap_rand and is counted.  Prints, one per line, "first_frame_draws N"
// and "total_draws N" (all FRAMES frames).
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "image/image.h"
#include "window/fast_float_mode.h"
#include "window/frame.h"
#include "window/render_pass.h"
#include "window/demo_scene.h"
#include "scene/scene.h"

extern "C" int __real_rand();

namespace {

uint64_t drawCount = 0;

// A frame with no caption, no input and nothing presented: none of them draws.
struct NoInput {
    void caption() {}
    bool events(LightPosition&) { return false; }
    void present(const Image&) {}
};

}  // namespace

extern "C" int __wrap_rand() {
    ++drawCount;
    return __real_rand();
}

int main(int argc, char** argv) {
    char* end = nullptr;
    errno = 0;
    const long frames = argc == 2 && argv[1][0] != '-' ? std::strtol(argv[1], &end, 10) : 0;
    if (argc != 2 || !end || *end || errno || frames < 1) {
        std::fprintf(stderr, "usage: %s FRAMES (at least 1)\n", argv[0]);
        return 2;
    }
    enableFastFloatMode();   // as the window program runs: the draws' count depends on flushed results
    Scene scene;
    Image image(256, 256);
    LightPosition light;
    RenderPassState passes;
    NoInput input;
    uint64_t firstFrame = 0;
    for (long frame = 1; frame <= frames; ++frame) {
        runFrame(scene, light, image, passes, input);
        if (frame == 1) firstFrame = drawCount;
    }
    std::printf("first_frame_draws %llu\ntotal_draws %llu\n", static_cast<unsigned long long>(firstFrame),
                static_cast<unsigned long long>(drawCount));
    return 0;
}
