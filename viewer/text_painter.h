// TextPainter: DejaVu Sans Mono's printable ASCII drawn once through SDL_ttf, then lines of text blended into the window from it.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scene/arc.h"
#include "scene/segment.h"
#include "viewer/scene_document.h"
#include "viewer/view.h"

// The font of fonts-dejavu-core, where Debian puts it.
constexpr const char* VIEWER_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr int VIEWER_FONT_POINTS = 11;

class TextPainter {
public:
    // Draws the glyphs of ' ' to '~' into cells of one size (the font is
    // monospaced); false with `error` one line when the font cannot be read.
    bool open(const char* path, int points, std::string& error);
    bool ready() const { return cellWidth_ > 0; }
    int cellWidth() const { return cellWidth_; }
    int cellHeight() const { return cellHeight_; }

    // `text` with its top-left corner at (x, y), each glyph's coverage a as
    // the weight of `colour` over the pixel: p + (c − p)·a/255, per channel.
    // Characters outside ' '..'~' are drawn as '?'; what falls outside the
    // surface is left out.  The surface must be locked when SDL says so.
    void draw(SDL_Surface* screen, int x, int y, const char* text, size_t length, SDL_Color colour) const;
    void draw(SDL_Surface* screen, int x, int y, const std::string& text, SDL_Color colour) const {
        draw(screen, x, y, text.data(), text.size(), colour);
    }

    // Halves every pixel of the rectangle (clipped): text over it stays legible.
    static void shade(SDL_Surface* screen, int x, int y, int width, int height);

private:
    int cellWidth_ = 0;
    int cellHeight_ = 0;
    std::vector<uint8_t> coverage_;   // glyph g's row r is cellWidth_ bytes at ((g × cellHeight_) + r) × cellWidth_
};

// Glass segments and arcs as faint lines, a quarter of magenta over the picture: glass
// that scatters little is visible with the outlines off.
void drawFaintGlass(SDL_Surface* screen, const std::vector<Segment>& segments, const WindowView& window,
                    const std::vector<Arc>& arcs = std::vector<Arc>());

// The selected object outlined in orange, three pixels wide over the picture: its segments' lines, or its light's
// outline (lightInWindow).
constexpr struct {
    uint8_t r, g, b;
} SELECTION_OUTLINE{255, 128, 0};
void drawSelection(SDL_Surface* screen, const SceneDocument& document, const ObjectRef& object, const WindowView& window);
