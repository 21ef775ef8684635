// presentFrame: a picture through the display settings into the window's surface, with the segments' outlines over it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "image/display_bytes.h"
#include "image/image.h"
#include "scene/arc.h"
#include "scene/point_light.h"
#include "scene/segment.h"
#include "viewer/view.h"

// Converts `image` with `display` (displayBytes, into `rgb`, of the image's
// size × 3 bytes) and writes it into `screen` (32 bits a pixel, the image's
// size); then, when `outlines` is given, draws each segment's line and each
// of `arcs` (as fine chords) over it in its outlineColour (viewer/outline.h)
// and each of `lights` in yellow by
// lightInWindow: a cross, a spot light's cone edges, a beam's aperture and arrows.  Locks the surface when SDL says it must
// be; if locking fails nothing is written.  Does not flip.  With
// `rgbCurrent` the conversion is left out: `rgb` already holds `image`
// through `display` (the picture presented again, unchanged).
void presentFrame(SDL_Surface* screen, const Image& image, const DisplaySettings& display,
                  const std::vector<Segment>* outlines, const std::vector<PointLight>& lights,
                  const WindowView& window, std::vector<uint8_t>& rgb,
                  const std::vector<Arc>& arcs = std::vector<Arc>(), bool rgbCurrent = false);
