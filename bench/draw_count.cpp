// Counts the rand() draws of the window program's frames when no input arrives, by replaying them on the core.
//
// usage: segtrace-draw-count-<level> FRAMES
// Runs FRAMES frames as the window's frame loop runs them when no input
// arrives, with the light at its start position: the scene build and the
// render pass (the presenter and the event phase draw nothing).  The executable is
// linked with -Wl,--wrap=rand, so every rand() of the core comes through
// __wrap_rand and is counted.  Prints, one per line, "first_frame_draws N"
// and "total_draws N" (all FRAMES frames).
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "render/fast_float_mode.h"
#include "image/image.h"
#include "render/render_pass.h"
#include "scene/demo_scene.h"
#include "scene/scene.h"

extern "C" int __real_rand();

namespace {
uint64_t drawCount = 0;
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
    const LightPosition light;
    uint64_t firstFrame = 0;
    for (long frame = 1; frame <= frames; ++frame) {
        buildDemoScene(scene, light);
        renderPass(scene, image);
        if (frame == 1) firstFrame = drawCount;
    }
    std::printf("first_frame_draws %llu\ntotal_draws %llu\n", static_cast<unsigned long long>(firstFrame),
                static_cast<unsigned long long>(drawCount));
    return 0;
}
