// presentImage: converts the image into the 32-bit pixels of an SDL surface.
#pragma once

#include <SDL.h>

#include "image/image.h"

// Locks the surface when SDL says it must be; if locking fails nothing is
// written this time.  Does not flip.
void presentImage(SDL_Surface* surface, const Image& image);
