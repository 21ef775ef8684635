// The one rule both programs apply to the estimator asked for and the scene: demo refuses what it cannot render, the others say what they leave out.
#include "tools/segtrace_render/estimator_choice.h"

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
