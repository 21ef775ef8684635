// The one rule both programs apply to the estimator asked for and the scene: demo refuses what it cannot render, the others say what they leave out.
#include "tools/segtrace_render/estimator_choice.h"

#include "render/estimator_names.h"
#include "tools/segtrace_render/frame_replay.h"

bool estimatorFitsScene(Estimator estimator, const std::string& sceneName, const std::vector<Segment>& segments,
                        const std::vector<PointLight>& lights, std::string& refusal, std::vector<std::string>& notes) {
    notes.clear();
    if (estimator == Estimator::Demo) {
        const std::string unrenderable = whatTheDemoEstimatorCannotRender(segments, lights);
        if (unrenderable.empty()) return true;
        refusal = sceneName + ": " + unrenderable;
        return false;
    }
    for (const std::string& line : whatTheEstimatorLeavesOut(estimator, segments, lights)) {
        notes.push_back(sceneName + ": " + line);
    }
    return true;
}

std::vector<Estimator> estimatorsForScene(const std::vector<Segment>& segments, const std::vector<PointLight>& lights) {
    std::vector<Estimator> fit;
    for (const Estimator estimator : everyEstimator()) {
        if (estimator != Estimator::Demo || whatTheDemoEstimatorCannotRender(segments, lights).empty()) {
            fit.push_back(estimator);
        }
    }
    return fit;
}

Estimator defaultEstimatorFor(const std::vector<Segment>& segments, const std::vector<PointLight>& lights) {
    for (const Estimator estimator : estimatorsForScene(segments, lights)) {
        if (estimator == Estimator::Demo || whatTheEstimatorLeavesOut(estimator, segments, lights).empty()) {
            return estimator;
        }
    }
    return Estimator::Path;
}
