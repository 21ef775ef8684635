// segtrace: the window, its frame loop and the user's light drags.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "image/image.h"
#include "presenter/presenter.h"
#include "window/fast_float_mode.h"
#include "window/frame.h"
#include "window/render_pass.h"
#include "window/demo_scene.h"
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

// The window's side of a frame: the caption, SDL's events and the screen.
struct Window {
    SDL_Surface* screen;
    clock_t lastReport = clock();
    uint32_t frameCount = 0;
    char captionText[256] = {};

    void caption() {
        if (ticksSince(lastReport) > CAPTION_INTERVAL) {
            lastReport = clock();
            std::snprintf(captionText, sizeof captionText, "fps:%.2f",
                          static_cast<double>(static_cast<float>(frameCount)));
            SDL_WM_SetCaption(captionText, "...");
            frameCount = 0;
        }
    }

    // Drains the event queue; returns whether a quit was requested.
    bool events(LightPosition& light) {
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

    void present(const Image& image) {
        presentImage(screen, image);
        ++frameCount;
        SDL_Flip(screen);
    }
};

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

    Window window{screen};
    LightPosition light;
    while (!runFrame(scene, light, image, renderPassState, window)) {
    }

    std::puts("Exited cleanly");
    return 0;
}
