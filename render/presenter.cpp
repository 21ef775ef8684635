// presentImage: converts the image into the 32-bit pixels of an SDL surface.
#include "render/presenter.h"

#include <cstdint>

#include "render/channel_byte.h"

// Copies the overlap of image and surface, turning each colour into the surface's own pixel
// format. Surface pixels beyond the image keep what they held, and a surface that cannot be locked
// is left untouched.
void presentImage(SDL_Surface* surface, const Image& image) {
    const bool mustLock = SDL_MUSTLOCK(surface);
    if (mustLock && SDL_LockSurface(surface) < 0) return;

    uint32_t* const words = static_cast<uint32_t*>(surface->pixels);
    // The pitch is in bytes and may include row padding, so rows are stepped by it and not by the
    // width.
    const uint32_t wordsPerRow = surface->pitch / 4u;
    const uint32_t rows = static_cast<uint32_t>(surface->h);
    const uint32_t columns = static_cast<uint32_t>(surface->w);
    for (uint32_t y = 0; y < rows && y < image.height; ++y) {
        for (uint32_t x = 0; x < columns && x < image.width; ++x) {
            const Color& c = image.at(x, y);
            words[y * wordsPerRow + x] =
                SDL_MapRGB(surface->format, channelByte(c.r), channelByte(c.g), channelByte(c.b));
        }
    }

    if (mustLock) SDL_UnlockSurface(surface);
}
