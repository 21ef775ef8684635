// Light tracing: the pixel grid of the view, and the pieces of light paths clipped to it.
#include "render/light_tracer.h"

#include <algorithm>
#include <cmath>

#include "render/sampling.h"

// The view must have a nonzero extent on both axes, as each scale divides by it. A view 2 units
// wide over 256 columns gives 128 pixels per unit.
PixelGrid::PixelGrid(const View& view, uint32_t width, uint32_t height)
    : x0_(view.x0),
      y0_(view.y0),
      x1_(view.x1),
      y1_(view.y1),
      perX_(width / (static_cast<double>(view.x1) - view.x0)),
      perY_(height / (static_cast<double>(view.y1) - view.y0)),
      width_(width),
      height_(height) {}

double PixelGrid::reach(double x, double y) const {
    // The farthest corner of the view grown by a pixel, and a pixel more.
    const double grownX = std::max(std::fabs(x - (x0_ - pixelWidth())), std::fabs(x - (x1_ + pixelWidth())));
    // Taking the farther edge on each axis bounds the distance to every point of the grown view,
    // even from a start outside it.
    const double grownY = std::max(std::fabs(y - (y0_ - pixelHeight())), std::fabs(y - (y1_ + pixelHeight())));
    return std::hypot(grownX, grownY) + pixelWidth() + pixelHeight();
}

namespace light_detail {

void recordPiece(const PixelGrid& grid, const LightPathSettings& settings, float ax, float ay, float bx, float by,
                 Color beta, const Medium& medium, SplatList& splats) {
    const double x0 = grid.column(ax), y0 = grid.row(ay);
    const double x1 = grid.column(bx), y1 = grid.row(by);
    double tEnter = 0.0, tExit = 1.0;
    if (!clipToRect(x0, y0, x1, y1, PixelRect{0, 0, grid.width(), grid.height()}, tEnter, tExit)) return;
    const double pieceLength = std::hypot(static_cast<double>(bx) - ax, static_cast<double>(by) - ay);
    const double sceneLength = (tExit - tEnter) * pieceLength;
    const double scale =
        sceneLength / (sampling::TWO_PI_DOUBLE * grid.pixelWidth() * grid.pixelHeight() * settings.pathsPerPass);
    LightTrack track;
    track.x0 = static_cast<float>(x0 + tEnter * (x1 - x0));
    track.y0 = static_cast<float>(y0 + tEnter * (y1 - y0));
    track.x1 = static_cast<float>(x0 + tExit * (x1 - x0));
    track.y1 = static_cast<float>(y0 + tExit * (y1 - y0));
    if (medium.clear()) {
        track.perFraction = Color{static_cast<float>(beta.r * scale), static_cast<float>(beta.g * scale),
                                  static_cast<float>(beta.b * scale)};
    } else {
        // The power where the track enters the view, e^(−σ s) of the piece's
        // at s = tEnter · its length; from there it decays by e^(−decay · f)
        // at the fraction f of the track, decay = σ · the track's length.
        const double sigma[3] = {medium.absorption.r, medium.absorption.g, medium.absorption.b};
        const double power[3] = {beta.r, beta.g, beta.b};
        float perFraction[3], decay[3];
        for (int ch = 0; ch < 3; ++ch) {
            perFraction[ch] = static_cast<float>(power[ch] * std::exp(-sigma[ch] * tEnter * pieceLength) * scale);
            decay[ch] = static_cast<float>(sigma[ch] * sceneLength);
        }
        track.perFraction = Color{perFraction[0], perFraction[1], perFraction[2]};
        track.decay = Color{decay[0], decay[1], decay[2]};
    }
    splats.addSplat(track);
}

}  // namespace light_detail
