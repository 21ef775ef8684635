// The one rule both programs apply to the estimator asked for and the scene: demo refuses what it cannot render, the others say what they leave out.
#pragma once

#include <string>
#include <vector>

#include "render/engine.h"   // Estimator
#include "scene/point_light.h"
#include "scene/segment.h"

// Whether `estimator` may render the scene called `sceneName` (the name its
// lines start with).  The demo estimator refuses a scene with a part it
// cannot render: false, with `refusal` one line naming the first such part.
// Every other estimator renders any scene: true, with `notes` (emptied
// first) the lines saying what it leaves out, for standard error.
bool estimatorFitsScene(Estimator estimator, const std::string& sceneName, const std::vector<Segment>& segments,
                        const std::vector<PointLight>& lights, std::string& refusal, std::vector<std::string>& notes);

// The estimators that can render the scene, in the order of their names: demo
// when it renders every part, and every other one (each renders any scene).
std::vector<Estimator> estimatorsForScene(const std::vector<Segment>& segments, const std::vector<PointLight>& lights);

// The estimator segtrace-view takes when none is asked for, one that renders
// the scene: demo when it can; otherwise the first of the others that leaves
// nothing of the scene out; otherwise path.
Estimator defaultEstimatorFor(const std::vector<Segment>& segments, const std::vector<PointLight>& lights);
