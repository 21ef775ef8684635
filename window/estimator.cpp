// estimateRadiance and drawDirection on the C library's rand().
#include "window/estimator.h"

void drawDirection(float& dirX, float& dirY) { directionOf(std::rand(), dirX, dirY); }

Color estimateRadiance(const Scene& scene, float x, float y) {
    LibraryRandom random;
    return estimateRadiance(scene, x, y, random);
}
