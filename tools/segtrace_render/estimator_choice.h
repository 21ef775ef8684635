// The one rule both programs apply to the estimator asked for and the scene, from the registry's leavesOut: a part it leaves out is refused or told of.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/estimators.h"
#include "scene/arc.h"
#include "scene/point_light.h"
#include "scene/segment.h"

// Whether `estimator` may render the scene called `sceneName` (the name its
// lines start with), by its registry row (render/estimators.h): an estimator
// that refuses what it leaves out (the window's, which knows diffuse
// segments only) refuses a scene with such a part: false, with `refusal` one
// line naming the first such part and the estimators that can render it.
// The others render any scene: true, with `notes` (emptied first) the lines
// saying what they leave out, for standard error (for path, point and spot
// lights, which no path meets; for nee, point and spot lights by way of
// glass or smooth mirrors, which no shadow ray goes through; for both, beams,
// which only light leaving them meets).
// A scene's surfaces are its segments and its arcs (the curves of its shapes).
bool estimatorFitsScene(Estimator estimator, const std::string& sceneName, const std::vector<Segment>& segments,
                        const std::vector<Arc>& arcs, const std::vector<PointLight>& lights, std::string& refusal,
                        std::vector<std::string>& notes);

// What the scene has that some estimator leaves out, as LeavesOut bits
// (render/estimators.h): surfaces that are not diffuse, point or spot lights,
// such lights with glass or a smooth mirror in the scene, beams (a kind that
// is a delta in both counted as a beam), as estimatorFitsScene finds them.
// Allocates nothing: the viewer asks on every edit, and chooses again only
// when the answer changes.
uint32_t scenePartsLeftOut(const std::vector<Segment>& segments, const std::vector<Arc>& arcs,
                           const std::vector<PointLight>& lights);

// Whether `estimator` renders a scene with `parts` (scenePartsLeftOut):
// estimatorFitsScene's answer, from the parts alone.
bool estimatorRendersParts(Estimator estimator, uint32_t parts);

// The estimators that can render the scene, in the order of their names: demo
// when it renders every part, and every other one (each renders any scene).
std::vector<Estimator> estimatorsForScene(const std::vector<Segment>& segments, const std::vector<Arc>& arcs,
                                          const std::vector<PointLight>& lights);

// The estimator segtrace-view takes when none is asked for, one that renders
// the scene: demo when it can; otherwise the first of the others that leaves
// nothing of the scene out; otherwise path.
Estimator defaultEstimatorFor(const std::vector<Segment>& segments, const std::vector<Arc>& arcs,
                              const std::vector<PointLight>& lights);
