// viewerCaption: the window title, naming the scene, the passes so far and their rate, the exposure and the transfer.
#include "viewer/caption.h"

#include <cstdio>

#include "render/estimators.h"

std::string viewerCaption(const std::string& sceneName, Estimator estimator, uint64_t passes, double passesPerSecond, double exposure,
                          Transfer transfer, bool paused) {
    char text[160];
    std::snprintf(text, sizeof text, " - %llu pass%s - %.1f passes/s - EV %+g - %s%s",
                  static_cast<unsigned long long>(passes), passes == 1 ? "" : "es", passesPerSecond, exposure,
                  transferName(transfer), paused ? " - paused" : "");
    // The default estimator, the registry's first, goes unnamed.
    const std::string named =
        estimator == ESTIMATORS[0].estimator ? "" : std::string(" - ") + estimatorInfo(estimator).name;
    return sceneName + named + text;
}
