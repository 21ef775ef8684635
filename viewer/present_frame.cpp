// presentFrame: a picture through the display settings into the window's surface, with the segments' outlines over it.
#include "viewer/present_frame.h"

#include "viewer/outline.h"

namespace {

// What SDL_MapRGB computes for a true-colour format, without a call per pixel.
Uint32 packed(const SDL_PixelFormat& f, uint8_t r, uint8_t g, uint8_t b) {
    // Each channel drops the low bits the format can't hold, then moves to its place; Amask makes
    // the pixel opaque. With losses 0 and shifts 16, 8 and 0, (0x12, 0x34, 0x56) gives 0x123456 |
    // Amask.
    return (static_cast<Uint32>(r >> f.Rloss) << f.Rshift) | (static_cast<Uint32>(g >> f.Gloss) << f.Gshift) |
           (static_cast<Uint32>(b >> f.Bloss) << f.Bshift) | f.Amask;
}

}  // namespace

void presentFrame(SDL_Surface* screen, const Image& image, const DisplaySettings& display,
                  const std::vector<Segment>* outlines, const std::vector<PointLight>& lights,
                  const WindowView& window, std::vector<uint8_t>& rgb, const std::vector<Arc>& arcs,
                  bool rgbCurrent) {
    // Shared by every call, so two calls must not overlap.
    static ArcPolyline polyline;   // the chords of one arc at a time, kept from frame to frame
    const uint32_t width = image.width;
    const uint32_t height = image.height;
    // Only the raw pointer is passed, so `rgb` must already have its full size.
    if (!rgbCurrent) displayBytes(image, display, rgb.data());
    // The pixel pointer is read after this because SDL guarantees it only while such a surface is
    // locked.
    if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) < 0) return;
    uint8_t* const pixels = static_cast<uint8_t*>(screen->pixels);
    for (uint32_t r = 0; r < height; ++r) {
        // The pitch counts bytes and may include padding: at width 100 and pitch 512, row 2 starts
        // at byte 1024, not 800.
        Uint32* row = reinterpret_cast<Uint32*>(pixels + r * screen->pitch);
        const uint8_t* from = &rgb[static_cast<size_t>(r) * width * 3];
        // A palette format has no channel shifts for packed() to use.
        if (screen->format->palette) {
            for (uint32_t c = 0; c < width; ++c) row[c] = SDL_MapRGB(screen->format, from[3 * c], from[3 * c + 1], from[3 * c + 2]);
        } else {
            for (uint32_t c = 0; c < width; ++c) row[c] = packed(*screen->format, from[3 * c], from[3 * c + 1], from[3 * c + 2]);
        }
    }
    // Outlines go into the surface alone, so `rgb` stays clean for a later call with `rgbCurrent`.
    // Where they cross, lights cover arcs and arcs cover segments.
    if (outlines) {
        const auto draw = [&](const PixelLine& line, OutlineColour c) {
            const Uint32 colour = SDL_MapRGB(screen->format, c.r, c.g, c.b);
            // The write checks no bounds itself and relies on the coordinates it is given.
            forEachLinePixel(line, width, height, [&](int32_t x, int32_t y) {
                reinterpret_cast<Uint32*>(pixels + y * screen->pitch)[x] = colour;
            });
        };
        for (const Segment& s : *outlines) draw(segmentInWindow(s, window), outlineColour(s));
        for (const Arc& a : arcs) {
            const OutlineColour c = outlineColour(a);
            const Uint32 colour = SDL_MapRGB(screen->format, c.r, c.g, c.b);
            forEachArcPixel(a, window, polyline, [&](int32_t x, int32_t y) {
                reinterpret_cast<Uint32*>(pixels + y * screen->pitch)[x] = colour;
            });
        }
        for (const PointLight& light : lights) {
            const LightOutline outline = lightInWindow(light, window);
            for (int i = 0; i < outline.count; ++i) draw(outline.lines[i], LIGHT_OUTLINE);
        }
    }
    if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
}
