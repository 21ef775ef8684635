// The window's render pass: the process-wide pass state and rand().
#include "window/render_pass.h"

// The shorter overloads supply square pixels or the shared state, then forward to the header's
// template.
RenderPassState renderPassState;

void restartRenderPasses() { renderPassState = RenderPassState{}; }

void renderPass(const Scene& scene, Image& image, RenderPassState& state, const View& view) {
    // Holds no state, so a new one each pass simply continues rand()'s sequence.
    LibraryRandom random;
    renderPass(scene, image, state, random, view);
}

void renderPass(const Scene& scene, Image& image, RenderPassState& state) {
    renderPass(scene, image, state, squarePixelView(image.width, image.height));
}

void renderPass(const Scene& scene, Image& image) { renderPass(scene, image, renderPassState); }
