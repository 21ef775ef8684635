// displayCheck: whether SDL would open a real window, decided before SDL_Init (whose text-mode fallbacks draw into the terminal).
#pragma once

#include <optional>
#include <string>

// What to do before SDL_Init, from the values of DISPLAY and SDL_VIDEODRIVER
// (null when unset).  Without SDL_VIDEODRIVER, SDL would try X and, failing
// it, fall back to drivers that draw into the terminal; so the viewer then
// pins the X driver (`pinX11`), and SDL_Init fails cleanly when X cannot be
// opened.  A driver named by the user is used, unless it is one of the
// text-mode ones.  `problem` is the one line to print (exit status 1).
struct DisplayCheck {
    std::optional<std::string> problem;
    bool pinX11 = false;
};

DisplayCheck displayCheck(const char* display, const char* videoDriver);
