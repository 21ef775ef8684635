// What the window draws over the picture: faint glass, the selection, the properties panel, the status line and the help.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "viewer/key_help.h"
#include "viewer/shown_scene.h"
#include "viewer/text_painter.h"
#include "viewer/view.h"

constexpr int PANEL_COLUMNS = 30;   // the properties panel's width in characters

// What the overlays show, besides the scene.
struct OverlayState {
    bool outlines = false;      // the outlines draw glass, so it is not drawn faintly
    bool pictureOnly = false;   // the picture alone: the status line and the help only
    const std::string* status = nullptr;   // the status line, when shown
    HelpOverlay* help = nullptr;           // the help, when shown
};

// Over the picture just presented: glass faintly (unless the outlines draw it or the picture is to be shown
// alone), the selection and the properties panel, the status line along the foot, and the help in a box.
// Draws from what it is given and allocates nothing (the help is laid out again only when its sizes change).
void drawOverlays(SDL_Surface* screen, const TextPainter& text, const SceneDocument& document, const ShownScene& shown,
                  const WindowView& window, const OverlayState& state);
