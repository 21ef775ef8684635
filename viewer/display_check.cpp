// displayCheck: whether SDL would open a real window, decided before SDL_Init (whose text-mode fallbacks draw into the terminal).
#include "viewer/display_check.h"

#include <strings.h>

namespace {

const char* const TEXT_MODE_DRIVERS[] = {"aalib", "caca"};

}  // namespace

DisplayCheck displayCheck(const char* display, const char* videoDriver) {
    DisplayCheck check;
    if (videoDriver && *videoDriver) {
        for (const char* text : TEXT_MODE_DRIVERS) {
            if (strcasecmp(videoDriver, text) == 0) {
                check.problem = std::string("no usable display: SDL_VIDEODRIVER=") + videoDriver +
                                " draws into the terminal";
            }
        }
        return check;
    }
    if (!display || !*display) {
        check.problem = "no display to open a window on (DISPLAY is not set)";
        return check;
    }
    check.pinX11 = true;
    return check;
}
