// The estimators by the names both programs' --estimator takes, and the line that refuses any other.
#include "render/estimator_names.h"

#include <cstring>
#include <iterator>

namespace {

// The estimators by name, in the order the refusal lists them.
struct EstimatorName {
    const char* name;
    Estimator estimator;
};
constexpr EstimatorName ESTIMATOR_NAMES[] = {
    {"demo", Estimator::Demo}, {"path", Estimator::Path}, {"nee", Estimator::Nee}, {"light", Estimator::Light}};

}  // namespace

bool readEstimator(const char* text, Estimator& estimator, std::string& error) {
    const size_t count = std::size(ESTIMATOR_NAMES);
    std::string names;   // "demo, path, nee or light"
    for (size_t i = 0; i < count; ++i) {
        if (std::strcmp(text, ESTIMATOR_NAMES[i].name) == 0) {
            estimator = ESTIMATOR_NAMES[i].estimator;
            return true;
        }
        names += i == 0 ? "" : i + 1 == count ? " or " : ", ";
        names += ESTIMATOR_NAMES[i].name;
    }
    error = std::string("--estimator: '") + text + "' is not an estimator (" + names + ")";
    return false;
}

std::vector<Estimator> everyEstimator() {
    std::vector<Estimator> all;
    for (const EstimatorName& entry : ESTIMATOR_NAMES) all.push_back(entry.estimator);
    return all;
}

const char* estimatorName(Estimator estimator) {
    for (const EstimatorName& entry : ESTIMATOR_NAMES) {
        if (entry.estimator == estimator) return entry.name;
    }
    return "?";
}

bool takesBounces(Estimator estimator) { return estimator != Estimator::Demo; }
