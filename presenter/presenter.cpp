// presentImage: converts the image into the 32-bit pixels of an SDL surface.
#include "presenter/presenter.h"

#include <cstdint>

#include "image/pixel_bytes.h"

// Crops rather than scales: the top-left overlap of image and surface goes through pixelBytes and
// is packed in the surface's own format, between lock and unlock.
void presentImage(SDL_Surface* surface, const Image& image) {
    const bool mustLock = SDL_MUSTLOCK(surface);
    if (mustLock && SDL_LockSurface(surface) < 0) return;

    // Read only after locking, since SDL may set the pointer then.
    uint32_t* const words = static_cast<uint32_t*>(surface->pixels);
    // Pitch counts bytes and may include row padding: 2576 gives 644 words even when 640 are
    // visible.
    const uint32_t wordsPerRow = surface->pitch / 4u;
    // Surface rows past the image keep their old contents.
    const uint32_t rows = static_cast<uint32_t>(surface->h) < image.height ? surface->h : image.height;
    const uint32_t columns = static_cast<uint32_t>(surface->w) < image.width ? surface->w : image.width;
    SDL_PixelFormat* const format = surface->format;
    for (uint32_t y = 0; y < rows; ++y) {
        uint32_t* const out = words + y * wordsPerRow;
        const Color* const in = &image.pixels[y * image.width];
        for (uint32_t x = 0; x < columns; ++x) {
            const PixelBytes p = pixelBytes(in[x]);
            out[x] = SDL_MapRGB(format, static_cast<Uint8>(p.r), static_cast<Uint8>(p.g), static_cast<Uint8>(p.b));
        }
    }

    if (mustLock) SDL_UnlockSurface(surface);
}
