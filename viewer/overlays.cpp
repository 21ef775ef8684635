// What the window draws over the picture: faint glass, the selection, the properties panel, the status line and the help.
#include "viewer/overlays.h"

#include <algorithm>

// Later parts cover earlier ones, so the order of the blocks is the stacking order, with the help
// on top. The surface stays locked from the first drawing call to the last, and SDL refuses a blit
// to a locked surface, so what is called in between has to write pixels directly.
void drawOverlays(SDL_Surface* screen, const TextPainter& text, const SceneDocument& document, const ShownScene& shown,
                  const WindowView& window, const OverlayState& state) {
    // A failed lock leaves the picture without overlays for this call and needs no unlock.
    if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) < 0) return;
    const bool pictureOnly = state.pictureOnly;
    if (!state.outlines && !pictureOnly) drawFaintGlass(screen, shown.rendered, window, document.shapeArcs());
    if (!pictureOnly && document.selection) drawSelection(screen, document, *document.selection, window);
    const SDL_Color white{255, 255, 255, 0};
    const int line = text.cellHeight() + 2;
    if (!pictureOnly && text.ready() && document.selection && !shown.panel.empty()) {
        // The properties panel, top right: the object, then a row a key, the highlighted one in yellow.
        const PropertyPanel& rows = shown.panel;
        const int width = PANEL_COLUMNS * text.cellWidth() + 8;
        // The max keeps the left edge on the surface when the window is narrower than the panel.
        // With 8-pixel cells the panel is 30 * 8 + 8 = 248 wide, so on a 640-pixel surface it
        // starts at 388.
        const int left = std::max(0, screen->w - width - 4), top = 4, cell = text.cellWidth();
        TextPainter::shade(screen, left, top, width, line * static_cast<int>(rows.size() + 1) + 4);
        text.draw(screen, left + 4, top + 2, rows.title(), SDL_Color{255, 160, 0, 0});
        for (size_t i = 0; i < rows.size(); ++i) {
            const bool on = i == shown.propertyRow;
            const SDL_Color colour = on ? SDL_Color{255, 255, 0, 0} : white;
            const int y = top + 2 + line * static_cast<int>(i + 1);
            // The marker takes column 0 and the key starts at column 2. A key of 6 characters puts
            // its colon at column 8 and its value at column 10.
            const int keyAt = left + 4 + 2 * cell, valueAt = keyAt + static_cast<int>(rows[i].key.size() + 2) * cell;
            if (on) text.draw(screen, left + 4, y, ">", 1, colour);
            text.draw(screen, keyAt, y, rows[i].key, colour);
            text.draw(screen, valueAt - 2 * cell, y, ":", 1, colour);
            text.draw(screen, valueAt, y, rows[i].value, colour);
        }
    }
    if (const std::string* status = state.status) {
        const size_t split = status->find('\n');
        const int lines = split == std::string::npos ? 1 : 2;
        TextPainter::shade(screen, 0, screen->h - lines * line - 2, screen->w, lines * line + 2);
        // The text before the newline goes on the bottom row and the rest on the row above.
        // Without a newline, split is npos and the min takes the whole string.
        text.draw(screen, 4, screen->h - line, status->data(), std::min(split, status->size()), white);
        if (lines == 2) {
            text.draw(screen, 4, screen->h - 2 * line, status->data() + split + 1, status->size() - split - 1, white);
        }
    }
    if (HelpOverlay* help = state.help) {
        // The layout comes before the box's size is asked for, so that the shade fits these lines.
        const std::vector<HelpLine>& lines =
            help->layout(screen->w, screen->h, text.cellWidth(), text.cellHeight(), viewerKeys());
        TextPainter::shade(screen, HelpOverlay::MARGIN, HelpOverlay::MARGIN, help->boxWidth(), help->boxHeight());
        for (size_t i = 0; i < lines.size(); ++i) {
            text.draw(screen, lines[i].x, lines[i].y, lines[i].text, lines[i].length,
                      i == 0 ? SDL_Color{255, 255, 0, 0} : white);   // the title in yellow
        }
    }
    if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
}
