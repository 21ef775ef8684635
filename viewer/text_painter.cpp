// TextPainter: DejaVu Sans Mono's printable ASCII drawn once through SDL_ttf, then lines of text blended into the window from it.
#include "viewer/text_painter.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "viewer/outline.h"

namespace {

// The cells cover the codes 32 to 126, so GLYPHS is 95. open() and draw() both number a glyph by
// its code less FIRST, and the two must agree.
constexpr char FIRST = ' ';
constexpr char LAST = '~';
constexpr int GLYPHS = LAST - FIRST + 1;

// p + (c − p)·a/255 on each 8-bit channel of a 32-bit true-colour pixel.
Uint32 blend(const SDL_PixelFormat& f, Uint32 pixel, SDL_Color c, uint32_t a) {
    // The arithmetic is signed because the target may be darker than the pixel. From 200 towards 0
    // with a = 128 the step is -25600 / 255 = -100, giving 100. With a in 0 to 255 the result
    // stays between the two values, so it cannot spill into the neighbouring channel. At 0 the
    // channel is unchanged, and at 255 it is exactly `to`.
    const auto mix = [&](uint32_t shift, uint8_t to) {
        const int from = static_cast<int>((pixel >> shift) & 0xff);
        return static_cast<Uint32>(from + (static_cast<int>(to) - from) * static_cast<int>(a) / 255) << shift;
    };
    // The pixel keeps its own alpha bits, and the colour's alpha plays no part.
    return mix(f.Rshift, c.r) | mix(f.Gshift, c.g) | mix(f.Bshift, c.b) | (pixel & f.Amask);
}

// The pitch counts bytes and may include padding, so the offset is added before the cast to
// pixels. Nothing is checked here: y must already lie within the surface, and the surface must
// have 32-bit pixels.
Uint32* row(SDL_Surface* screen, int y) {
    return reinterpret_cast<Uint32*>(static_cast<uint8_t*>(screen->pixels) + y * screen->pitch);
}

}  // namespace

// The work is done in locals and the members are set only at the end, so a failed call leaves the
// painter as it was: not ready, or still holding the glyphs of an earlier call.
bool TextPainter::open(const char* path, int points, std::string& error) {
    if (!TTF_WasInit()) {
        if (TTF_Init() < 0) {
            error = std::string("no text in the window: ") + TTF_GetError();
            return false;
        }
        // Reached only when this call started SDL_ttf, so a library already running is left to
        // whoever started it, and later calls do not register the exit handler again.
        std::atexit(TTF_Quit);
    }
    TTF_Font* font = TTF_OpenFont(path, points);
    if (!font) {
        error = std::string("no text in the window: ") + path + ": " + TTF_GetError();
        return false;
    }
    int advance = 0;
    TTF_GlyphMetrics(font, 'M', nullptr, nullptr, nullptr, nullptr, &advance);
    // One advance serves for every cell because the font is monospaced. The floor of 1 also
    // matters to ready(), which takes a width of 0 to mean that no font is loaded.
    const int width = std::max(advance, 1);
    const int height = std::max(TTF_FontHeight(font), 1);
    // Zero means uncovered, so a glyph that is skipped or smaller than its cell leaves blank
    // pixels there. The cast comes first so that the whole product is formed in size_t.
    std::vector<uint8_t> coverage(static_cast<size_t>(GLYPHS) * width * height, 0);
    // Any colour would do, since only the alpha is read back.
    const SDL_Color white{255, 255, 255, 0};
    for (int g = 0; g < GLYPHS; ++g) {
        const char text[2] = {static_cast<char>(FIRST + g), '\0'};
        SDL_Surface* glyph = TTF_RenderText_Blended(font, text, white);   // 32 bits, coverage in alpha
        if (!glyph) continue;                                           // a space may have no pixels
        if (SDL_LockSurface(glyph) == 0) {
            const SDL_PixelFormat& f = *glyph->format;
            // A glyph image larger than the cell is cropped. Without the limits, extra columns
            // would run into the cell's next row and extra rows into the next glyph.
            for (int y = 0; y < std::min(height, glyph->h); ++y) {
                const Uint32* from = row(glyph, y);
                for (int x = 0; x < std::min(width, glyph->w); ++x) {
                    // With 7 × 13 cells, 'A' is glyph 33, and its row 2, column 3 is byte (33 × 13
                    // + 2) × 7 + 3 = 3020. draw() reads by the same formula.
                    coverage[(static_cast<size_t>(g) * height + y) * width + x] =
                        static_cast<uint8_t>((from[x] & f.Amask) >> f.Ashift);
                }
            }
            SDL_UnlockSurface(glyph);
        }
        SDL_FreeSurface(glyph);
    }
    TTF_CloseFont(font);
    coverage_ = std::move(coverage);
    cellWidth_ = width;
    cellHeight_ = height;
    return true;
}

void TextPainter::draw(SDL_Surface* screen, int x, int y, const char* text, size_t length, SDL_Color colour) const {
    if (!ready()) return;
    for (size_t i = 0; i < length; ++i) {
        const char ch = text[i];
        // Every later cell lies further right, so the rest of the text can be dropped. A cell left
        // of the surface is not a reason to stop, because the characters after it may still be
        // visible.
        if (x >= screen->w) return;
        const int g = (ch >= FIRST && ch <= LAST ? ch : '?') - FIRST;
        for (int r = 0; r < cellHeight_; ++r) {
            const int py = y + r;
            if (py < 0 || py >= screen->h) continue;
            Uint32* to = row(screen, py);
            const uint8_t* from = &coverage_[(static_cast<size_t>(g) * cellHeight_ + r) * cellWidth_];
            for (int c = 0; c < cellWidth_; ++c) {
                const int px = x + c;
                if (px >= 0 && px < screen->w && from[c]) to[px] = blend(*screen->format, to[px], colour, from[c]);
            }
        }
        x += cellWidth_;
    }
}

void TextPainter::shade(SDL_Surface* screen, int x, int y, int width, int height) {
    const SDL_PixelFormat& f = *screen->format;
    // Clearing each channel's lowest bit before the shift keeps it from landing in the top bit of
    // the channel below. A channel of 0x81 becomes 0x80 and then 0x40.
    const Uint32 halves = ((0xfeu << f.Rshift) | (0xfeu << f.Gshift) | (0xfeu << f.Bshift));
    for (int py = std::max(y, 0); py < std::min(y + height, screen->h); ++py) {
        Uint32* to = row(screen, py);
        for (int px = std::max(x, 0); px < std::min(x + width, screen->w); ++px) {
            to[px] = ((to[px] & halves) >> 1) | (to[px] & f.Amask);
        }
    }
}

void drawFaintGlass(SDL_Surface* screen, const std::vector<Segment>& segments, const WindowView& window,
                    const std::vector<Arc>& arcs) {
    // Being static, this storage is shared by all calls, so two of them must not run at the same
    // time.
    static ArcPolyline polyline;   // the chords of one arc at a time, kept from frame to frame
    const SDL_Color magenta{GLASS_OUTLINE.r, GLASS_OUTLINE.g, GLASS_OUTLINE.b, 0};
    const uint32_t width = static_cast<uint32_t>(screen->w), height = static_cast<uint32_t>(screen->h);
    for (const Segment& s : segments) {
        if (s.emissive || !(outlineColour(s) == GLASS_OUTLINE)) continue;   // what transmits: glass, splitters
        // The callback writes without a bounds check and relies on being given only pixels within
        // width × height.
        forEachLinePixel(segmentInWindow(s, window), width, height, [&](int32_t x, int32_t y) {
            Uint32& p = row(screen, y)[x];
            p = blend(*screen->format, p, magenta, 64);
        });
    }
    for (const Arc& a : arcs) {
        if (a.emissive || !(outlineColour(a) == GLASS_OUTLINE)) continue;
        // A pixel two chords share is blended once: the chords of one run meet end to end.
        int32_t lastX = -1, lastY = -1;
        // Only the pixel just before is remembered, starting from (-1, -1), which is no pixel of
        // the surface. A pixel the arc comes back to later is blended again.
        forEachArcPixel(a, window, polyline, [&](int32_t x, int32_t y) {
            if (x == lastX && y == lastY) return;
            lastX = x, lastY = y;
            Uint32& p = row(screen, y)[x];
            p = blend(*screen->format, p, magenta, 64);
        });
    }
}

// The reference must belong to the document as it now stands, since the light and the shape are
// looked up by index without a check. Pixels are overwritten rather than blended, so overlapping
// strokes do no harm.
void drawSelection(SDL_Surface* screen, const SceneDocument& document, const ObjectRef& object, const WindowView& window) {
    const Uint32 orange = SDL_MapRGB(screen->format, SELECTION_OUTLINE.r, SELECTION_OUTLINE.g, SELECTION_OUTLINE.b);
    const uint32_t width = static_cast<uint32_t>(screen->w), height = static_cast<uint32_t>(screen->h);
    // Each line three pixels wide: drawn again one pixel to either side across it.
    const auto thick = [&](PixelLine line) {
        // A steep line is widened in x, any other in y. From (10, 10) to (12, 40) the rise of 30
        // exceeds the run of 2, so copies start at x = 9, 10 and 11. Shifting along the line's
        // main direction would barely widen it.
        const bool steep = std::fabs(line.y1 - line.y0) > std::fabs(line.x1 - line.x0);
        for (int o = -1; o <= 1; ++o) {
            PixelLine shifted = line;
            (steep ? shifted.x0 : shifted.y0) += o;
            (steep ? shifted.x1 : shifted.y1) += o;
            forEachLinePixel(shifted, width, height, [&](int32_t x, int32_t y) { row(screen, y)[x] = orange; });
        }
    };
    if (object.type == ObjectRef::Light) {
        const LightOutline outline = lightInWindow(document.lights()[object.first], window);
        for (int i = 0; i < outline.count; ++i) thick(outline.lines[i]);
        return;
    }
    if (object.type == ObjectRef::Shape) {
        const SceneShape& shape = document.shapes()[object.first];
        for (size_t i = shape.firstSegment; i < shape.firstSegment + shape.segmentCount; ++i) {
            thick(segmentInWindow(document.shapeEdges()[i], window));
        }
        // Each arc as 32 chords of equal angle.
        constexpr int CHORDS = 32;
        for (size_t i = shape.firstArc; i < shape.firstArc + shape.arcCount; ++i) {
            const Arc& a = document.shapeArcs()[i];
            // Limited to one full turn either way, so that the 32 chords are not spread over
            // repeated turns. The sign is kept, for arcs that run clockwise.
            const double sweep = std::clamp(static_cast<double>(a.sweepAngle), -2.0 * 3.14159265358979323846,
                                            2.0 * 3.14159265358979323846);
            // One chord's end and the next one's start come from the same k, so they are the same
            // point and leave no gap. A quarter turn advances by about 2.8 degrees a chord.
            const auto at = [&](int k, float& x, float& y) {
                const double angle = a.startAngle + sweep * k / CHORDS;
                x = static_cast<float>(a.centerX + a.radius * std::cos(angle));
                y = static_cast<float>(a.centerY + a.radius * std::sin(angle));
            };
            for (int k = 0; k < CHORDS; ++k) {
                Segment chord{};
                at(k, chord.x0, chord.y0);
                at(k + 1, chord.x1, chord.y1);
                thick(segmentInWindow(chord, window));
            }
        }
        // The resize handle: a square 7 pixels across (four thick sides) about its point.
        if (const std::optional<ScenePoint> handle = shapeHandle(document, object)) {
            // Three pixels expressed in scene units, so the handle keeps its size on screen at any
            // zoom.
            const double u = 3.0 * window.unitsPerPixel();
            const double hx = handle->x, hy = handle->y;
            // The first corner is repeated at the end, so side k simply runs from corner k to k +
            // 1.
            const double corners[5][2] = {{hx - u, hy - u}, {hx + u, hy - u}, {hx + u, hy + u}, {hx - u, hy + u}, {hx - u, hy - u}};
            for (int k = 0; k < 4; ++k) {
                const Segment side{static_cast<float>(corners[k][0]), static_cast<float>(corners[k][1]),
                                   static_cast<float>(corners[k + 1][0]), static_cast<float>(corners[k + 1][1]), {}};
                thick(segmentInWindow(side, window));
            }
        }
        return;
    }
    // What remains is a run of the document's own segments, cut off at the end of the list.
    for (size_t i = object.first; i < object.first + object.count && i < document.segments().size(); ++i) {
        thick(segmentInWindow(document.segments()[i], window));
    }
}
