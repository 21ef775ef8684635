// Scene files: reads a JSON list of segments, shapes and lights, checking every value, with errors that name file, line and column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scene/arc.h"           // plain data: the loader builds on no SSE type and no compiled layer
#include "scene/point_light.h"
#include "scene/segment.h"
#include "io/scene_file/scene_shape.h"

// What a scene file may say about itself (each empty when not given): the
// schema it follows, a short name and a one-line description.
struct SceneFileInfo {
    std::string schema;
    std::string name;
    std::string description;
};

// The shapes of a scene file and the arcs they became (their straight edges
// are among the loaded segments, after the file's own).
struct SceneShapes {
    std::vector<Arc> arcs;
    std::vector<SceneShape> shapes;
};

constexpr size_t SCENE_FILE_MAX_SEGMENTS = 1000000;   // the file's segments and its shapes' edges and arcs, each
constexpr size_t SCENE_FILE_MAX_LIGHTS = 1024;
constexpr size_t SCENE_FILE_MAX_BYTES = 256u * 1024u * 1024u;
constexpr float SCENE_FILE_MAX_MAGNITUDE = 1.0e6f;   // coordinates and colours lie within ±this

// Reads the scene in `text`; `name` is what messages call the file.  On
// success fills `segments` in file order.  On failure returns false and sets
// `error` to one line "NAME:LINE:COLUMN: what is wrong"; `segments` is then
// left empty.  The root may also hold the strings "$schema", "name" and
// "description"; they go to `about` when it is given.  The lights of the
// root's "lights" (point lights, spot lights and beams, by their "type") go
// to `lights`; a caller that passes none has a file with "lights" refused.
// The root's "shapes" go to `shapes`: each shape's straight edges are
// appended to `segments` after the file's own segments, in shape order, and
// its arcs to shapes->arcs; a caller that passes none has a file with
// "shapes" refused.
//
// Every number becomes the float nearest to the decimal written, in one
// rounding straight from the text.  A glass segment is one of a closed loop
// of consecutive glass segments listed counter-clockwise; the first open end
// is refused where its "to" stands, a clockwise loop where it starts.  A
// shape's primitives run counter-clockwise round a closed shape (a polygon in
// either orientation is turned so), so that a glass shape's inside is its
// glass as a glass loop's is.
bool parseSceneText(const std::string& name, const std::string& text, std::vector<Segment>& segments,
                    std::string& error, SceneFileInfo* about = nullptr,
                    std::vector<PointLight>* lights = nullptr, SceneShapes* shapes = nullptr);

// Reads the file at `path` and parses it.  Refuses, with `error` naming the
// path, a folder, a pipe, a device or anything else that is not a regular
// file, and a file larger than SCENE_FILE_MAX_BYTES.  Exhausted memory is
// std::bad_alloc, with the file closed and the outputs left empty or as
// they were; the caller says it is the scene's.
bool loadSceneFile(const std::string& path, std::vector<Segment>& segments, std::string& error,
                   SceneFileInfo* about = nullptr, std::vector<PointLight>* lights = nullptr,
                   SceneShapes* shapes = nullptr);

// What a listing of scenes needs of the file at `path`: its root's
// "description" (empty when it has none), read only as far as it stands and
// holding nothing else of the file, so that any file of up to
// SCENE_FILE_MAX_BYTES is listed in little memory.  The rest of the file is
// not checked.  False, with `error` one line naming the path, when the file
// cannot be read or is no scene up to its description.
bool readSceneDescription(const std::string& path, std::string& description, std::string& error);
