// viewerCaption: the window title, naming the scene, the passes so far and their rate, the exposure and the transfer.
#include "viewer/caption.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "render/estimators.h"

bool Caption::update(std::string_view sceneName, Estimator estimator, uint64_t passes, double passesPerSecond,
                     double exposure, Transfer transfer, bool paused) {
    char text[160];
    const int length = std::snprintf(text, sizeof text, " - %llu pass%s - %.1f passes/s - EV %+g - %s%s",
                                     static_cast<unsigned long long>(passes), passes == 1 ? "" : "es", passesPerSecond,
                                     exposure, transferName(transfer), paused ? " - paused" : "");
    // Room for the figures at their longest, so that a figure gaining a digit does not make the caption grow.
    const size_t longest = sceneName.size() + 3 + std::strlen(estimatorInfo(estimator).name) + sizeof text;
    if (next_.capacity() < longest) next_.reserve(longest);
    next_.assign(sceneName);
    // The default estimator, the registry's first, goes unnamed.
    if (estimator != ESTIMATORS[0].estimator) {
        next_.append(" - ");
        next_.append(estimatorInfo(estimator).name);
    }
    next_.append(text, length < 0 ? 0 : std::min<size_t>(static_cast<size_t>(length), sizeof text - 1));
    if (next_ == text_) return false;
    text_.swap(next_);
    return true;
}

std::string viewerCaption(const std::string& sceneName, Estimator estimator, uint64_t passes, double passesPerSecond, double exposure,
                          Transfer transfer, bool paused) {
    Caption caption;
    caption.update(sceneName, estimator, passes, passesPerSecond, exposure, transfer, paused);
    return caption.text();
}
