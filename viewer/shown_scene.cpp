// What the window shows of the scene document (the segments as rendered, the properties panel), brought up to date once a frame.
#include "viewer/shown_scene.h"

#include <new>

#include "tools/segtrace_render/estimator_choice.h"

void ShownScene::reset(const SceneDocument& document) {
    rendered.assign(document.segments().begin(), document.segments().end());
    rendered.insert(rendered.end(), document.shapeEdges().begin(), document.shapeEdges().end());
    version = document.version();
    parts = scenePartsLeftOut(rendered, document.shapeArcs(), document.lights());
    selection = document.selection;
    panel.clear();
    if (selection) panel.show(document, *selection);
    if (propertyRow >= panel.size()) propertyRow = 0;
}

ShownScene::Update ShownScene::update(const SceneDocument& document, bool moved) {
    Update u;
    u.edited = document.version() != version;
    u.selection = document.selection != selection;
    if (moved || u.edited) {
        // The document's segments as they now stand, then the shapes' edges, in the storage kept.
        rendered.assign(document.segments().begin(), document.segments().end());
        rendered.insert(rendered.end(), document.shapeEdges().begin(), document.shapeEdges().end());
        u.scene = true;
    }
    version = document.version();
    if (u.edited) {
        const uint32_t now = scenePartsLeftOut(rendered, document.shapeArcs(), document.lights());
        u.parts = now != parts;
        parts = now;
    }
    selection = document.selection;
    if (u.edited || u.selection) {
        try {
            if (selection) {
                panel.show(document, *selection);
            } else {
                panel.clear();
            }
        } catch (const std::bad_alloc&) {
            panel.clear();
        }
        if (propertyRow >= panel.size()) propertyRow = 0;
        u.panel = true;
    }
    return u;
}
