// The window's render pass: the process-wide pass state and rand().
#include "render/render_pass.h"

// The overloads here fill in the view, rand() or the shared state, then hand over to the header's
// template.
RenderPassState renderPassState;

void restartRenderPasses() { renderPassState = RenderPassState{}; }

void renderPass(const Scene& scene, Image& image) {
    renderPass(scene, image, squarePixelView(image.width, image.height));
}

void renderPass(const Scene& scene, Image& image, const View& view) {
    LibraryRandom random;
    renderPass(scene, image, renderPassState, random, view);
}
