// runFrame: one frame of the window program, in the window's order, with the caller's input and presentation.
#pragma once

#include "image/image.h"
#include "window/render_pass.h"
#include "window/demo_scene.h"
#include "scene/scene.h"

// One frame:
//   1. the demo scene is built with the light where it is;
//   2. frame.caption();
//   3. frame.events(light): the frame's input, which may drag the light (the
//      scene is already built, so a drag shows from the next frame on);
//      returns whether a quit was requested;
//   4. the pass over `image` of the sequence `passes`, drawing from rand(),
//      in `view`;
//   5. frame.present(image).
// Returns whether a quit was requested.  The window program passes its
// process-wide pass state; every other caller passes one of its own.
template <class Frame>
bool runFrame(Scene& scene, LightPosition& light, Image& image, RenderPassState& passes, Frame& frame,
              const View& view) {
    buildDemoScene(scene, light);
    frame.caption();
    const bool quitRequested = frame.events(light);
    renderPass(scene, image, passes, view);
    frame.present(image);
    return quitRequested;
}

// The same with square pixels (at the window's 256 x 256, UNIT_VIEW).
template <class Frame>
bool runFrame(Scene& scene, LightPosition& light, Image& image, RenderPassState& passes, Frame& frame) {
    return runFrame(scene, light, image, passes, frame, squarePixelView(image.width, image.height));
}
