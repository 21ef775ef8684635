// The status line along the window's foot: the scene, how it is rendered, how far, and the last thing said.
#include "viewer/status_line.h"

#include <cstdio>

#include "render/estimator_names.h"
#include "viewer/viewer_options.h"   // transferName

std::string statusLine(const StatusFields& f) {
    char text[160];
    std::snprintf(text, sizeof text, " | %s | %llu pass%s | %.1f passes/s | EV %+.3g | %s%s", estimatorName(f.estimator),
                  static_cast<unsigned long long>(f.passes), f.passes == 1 ? "" : "es", f.passesPerSecond, f.exposure,
                  transferName(f.transfer), f.paused ? " | paused" : "");
    std::string line = f.scene + text;
    if (!f.message.empty()) line += "\n" + f.message;
    return line;
}
