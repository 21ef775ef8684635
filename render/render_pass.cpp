// The window's render pass: the process-wide pass state and rand().
#include "render/render_pass.h"

RenderPassState renderPassState;

void restartRenderPasses() { renderPassState = RenderPassState{}; }

void renderPass(const Scene& scene, Image& image, RenderPassState& state) {
    LibraryRandom random;
    renderPass(scene, image, state, random);
}

void renderPass(const Scene& scene, Image& image) { renderPass(scene, image, renderPassState); }
