// segtrace: the window, its frame loop and the user's light drags.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "render/fast_float_mode.h"
#include "image/image.h"
#include "presenter/presenter.h"
#include "render/render_pass.h"
#include "scene/demo_scene.h"
#include "scene/scene.h"

namespace {

constexpr uint32_t WINDOW_WIDTH = 256;
constexpr uint32_t WINDOW_HEIGHT = 256;
constexpr int COLOR_DEPTH = 32;
constexpr Uint32 VIDEO_FLAGS = SDL_HWSURFACE | SDL_DOUBLEBUF;
constexpr int32_t CAPTION_INTERVAL = 1000000;   // clock() ticks, a little over one second
constexpr Uint8 LEFT_BUTTON_MASK = SDL_BUTTON(SDL_BUTTON_LEFT);

// clock() is 32 bits wide here and wraps; the difference is read as a signed
// 32-bit value so that the interval survives the wrap.
int32_t ticksSince(clock_t since) {
    return static_cast<int32_t>(static_cast<uint32_t>(clock()) - static_cast<uint32_t>(since));
}

// Drains the event queue; returns whether a quit was requested.
bool handleEvents(LightPosition& light) {
    bool quitRequested = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (event.key.keysym.sym == SDLK_ESCAPE) quitRequested = true;
            break;
        case SDL_QUIT:
            quitRequested = true;
            break;
        case SDL_MOUSEMOTION:
            if (SDL_GetMouseState(nullptr, nullptr) & LEFT_BUTTON_MASK) {
                dragLight(light, event.motion.xrel, event.motion.yrel);
            }
            break;
        default:
            break;
        }
    }
    return quitRequested;
}

}  // namespace

int main() {
    enableFastFloatMode();

    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        std::printf("Unable to init SDL: %s\n", SDL_GetError());
        return 1;
    }

    Scene scene;
    Image image(WINDOW_WIDTH, WINDOW_HEIGHT);
    std::atexit(SDL_Quit);

    SDL_Surface* screen = SDL_SetVideoMode(WINDOW_WIDTH, WINDOW_HEIGHT, COLOR_DEPTH, VIDEO_FLAGS);
    if (!screen) {
        std::printf("Unable to set %ux%u video: %s\n", WINDOW_WIDTH, WINDOW_HEIGHT, SDL_GetError());
        return 1;
    }

    clock_t lastReport = clock();
    uint32_t frameCount = 0;
    LightPosition light;
    char caption[256];

    for (;;) {
        buildDemoScene(scene, light);

        if (ticksSince(lastReport) > CAPTION_INTERVAL) {
            lastReport = clock();
            std::snprintf(caption, sizeof caption, "fps:%.2f", static_cast<double>(static_cast<float>(frameCount)));
            SDL_WM_SetCaption(caption, "...");
            frameCount = 0;
        }

        const bool quitRequested = handleEvents(light);
        renderPass(scene, image);
        presentImage(screen, image);
        ++frameCount;
        SDL_Flip(screen);
        if (quitRequested) break;
    }

    std::puts("Exited cleanly");
    return 0;
}
