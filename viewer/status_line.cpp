// The status line along the window's foot: the scene, how it is rendered, how far, and the last thing said.
#include "viewer/status_line.h"

#include <algorithm>
#include <cstdio>

#include "render/estimator_names.h"
#include "viewer/viewer_options.h"   // transferName

bool StatusLine::update(const StatusFields& f) {
    char figures[160];
    const int length = std::snprintf(figures, sizeof figures, " | %s | %llu pass%s | %.1f passes/s | EV %+.3g | %s%s",
                                     estimatorName(f.estimator), static_cast<unsigned long long>(f.passes),
                                     f.passes == 1 ? "" : "es", f.passesPerSecond, f.exposure, transferName(f.transfer),
                                     f.paused ? " | paused" : "");
    // Room for the figures at their longest, so that a figure gaining a digit does not make the line grow.
    const size_t longest = f.scene.size() + sizeof figures + 1 + f.message.size();
    if (next_.capacity() < longest) next_.reserve(longest);
    next_.assign(f.scene);
    next_.append(figures, length < 0 ? 0 : std::min<size_t>(static_cast<size_t>(length), sizeof figures - 1));
    if (!f.message.empty()) {
        next_ += '\n';
        next_.append(f.message);
    }
    if (next_ == text_) return false;
    text_.swap(next_);
    return true;
}
