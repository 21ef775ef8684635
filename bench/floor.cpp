// The floor program: what any run of the window must spend, with no tracing of our own around it.
//
// usage: segtrace-floor-<level> DRAWS PIXELS
// Starts SDL exactly as the window program does, then draws DRAWS random
// directions through the core's drawDirection (rand(), the angle, sincosf, as
// the estimator draws them) and makes PIXELS SDL_MapRGB calls on the screen's
// format with varying bytes.  Every result feeds a checksum that is printed, so
// none of the calls can be dropped.  With 0 0 it measures start-up alone.
#include <SDL.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "common/float_bits.h"
#include "window/estimator.h"
#include "window/fast_float_mode.h"

namespace {

// A decimal count below 2^32 (a 401-frame run draws about 25 million), or -1.
long long parseCount(const char* text) {
    if (!text[0] || text[0] == '-') return -1;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    return (*end || errno || value > 0xffffffffLL) ? -1 : value;
}

}  // namespace

int main(int argc, char** argv) {
    const long long draws = argc == 3 ? parseCount(argv[1]) : -1;
    const long long pixels = argc == 3 ? parseCount(argv[2]) : -1;
    if (draws < 0 || pixels < 0) {
        std::fprintf(stderr, "usage: %s DRAWS PIXELS\n", argv[0]);
        return 2;
    }

    // Start-up as in app/main.cpp.
    enableFastFloatMode();
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        std::printf("Unable to init SDL: %s\n", SDL_GetError());
        return 1;
    }
    std::atexit(SDL_Quit);
    SDL_Surface* screen = SDL_SetVideoMode(256, 256, 32, SDL_HWSURFACE | SDL_DOUBLEBUF);
    if (!screen) {
        std::printf("Unable to set 256x256 video: %s\n", SDL_GetError());
        return 1;
    }

    // 32-bit loop counters: the loops add as little of their own as they can to the library calls.
    uint32_t sum = 0;
    for (uint32_t i = 0, n = static_cast<uint32_t>(draws); i < n; ++i) {
        float dirX, dirY;
        drawDirection(dirX, dirY);
        sum = (sum ^ bitsOf(dirX)) * 16777619u + bitsOf(dirY);
    }
    // The bytes vary as an image's do, so that nothing about the format or the values is constant.
    const SDL_PixelFormat* format = screen->format;
    for (uint32_t v = 0, n = static_cast<uint32_t>(pixels); v < n; ++v) {
        sum += SDL_MapRGB(const_cast<SDL_PixelFormat*>(format), static_cast<Uint8>(v), static_cast<Uint8>(v >> 8),
                          static_cast<Uint8>(v * 7u + (v >> 16)));
    }
    std::printf("floor: %lld draws, %lld pixels, checksum %08x\n", draws, pixels, sum);
    return 0;
}
