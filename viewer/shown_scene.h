// What the window shows of the scene document (the segments as rendered, the properties panel), brought up to date once a frame.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "scene/segment.h"
#include "viewer/properties.h"
#include "viewer/scene_document.h"

// Kept from frame to frame: after the first frames of a drag or of an edit, bringing it up to date allocates
// nothing (the segments are copied into the storage they have; the panel is written over in place).
struct ShownScene {
    std::vector<Segment> rendered;   // the document's segments, then the shapes' edges
    PropertyPanel panel;             // the selected object's rows and title; empty with nothing selected
    size_t propertyRow = 0;          // the panel's highlighted row
    uint64_t version = 0;            // the document's version as last brought in
    uint32_t parts = 0;              // what of it some estimator leaves out (scenePartsLeftOut)
    std::optional<ObjectRef> selection;   // the selection the panel was last made for

    // What a frame's update changed.
    struct Update {
        bool scene = false;     // what is rendered was made again
        bool edited = false;    // the document's version changed
        bool parts = false;     // with it, what some estimator leaves out: the estimator is to be asked again
        bool panel = false;     // the panel was made again
        bool selection = false; // the selection changed
    };

    // Everything made from `document`.
    void reset(const SceneDocument& document);
    // Once a frame, after its events: what is rendered when `moved` (a drag moved something) or the document
    // changed, and then its parts (a scan, no list made); the panel when the document or the selection changed.  When memory runs out making the panel,
    // there is none (rather than no session).
    Update update(const SceneDocument& document, bool moved);
};
