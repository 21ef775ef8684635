// The estimators by the names both programs' --estimator takes, and the line that refuses any other.
#include "render/estimator_names.h"

#include <cstring>
#include <vector>

// Turns the ESTIMATORS table into command-line text: matching a typed name, joining names into
// lists, and wording the help and refusals. The functions read the table directly or through
// estimatorInfo, so a new row reaches them with no change here. On a mismatch `estimator` keeps
// its old value and only `error` is set.
bool readEstimator(const char* text, Estimator& estimator, std::string& error) {
    for (const EstimatorInfo& info : ESTIMATORS) {
        if (std::strcmp(text, info.name) == 0) {
            estimator = info.estimator;
            return true;
        }
    }
    error = std::string("--estimator: '") + text + "' is not an estimator (" + estimatorList("or") + ")";
    return false;
}

std::vector<Estimator> everyEstimator() {
    std::vector<Estimator> all;
    for (const EstimatorInfo& info : ESTIMATORS) all.push_back(info.estimator);
    return all;
}

std::string estimatorList(const char* last, bool (*which)(const EstimatorInfo&)) {
    std::vector<const char*> names;
    for (const EstimatorInfo& info : ESTIMATORS) {
        if (which == nullptr || which(info)) names.push_back(info.name);
    }
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) {
        // The first name is tested before the last, so a lone name gets no separator. Three names
        // with "or" take "", ", " and " or ", giving "path, nee or light".
        list += i == 0 ? "" : i + 1 == names.size() ? std::string(" ") + last + " " : ", ";
        list += names[i];
    }
    return list;
}

const char* estimatorName(Estimator estimator) { return estimatorInfo(estimator).name; }

std::string estimatorHelp(const char* last) {
    std::string help;
    for (size_t i = 0; i < ESTIMATOR_COUNT; ++i) {
        help += i == 0 ? "" : i + 1 == ESTIMATOR_COUNT ? std::string(" ") + last + " " : ", ";
        help += std::string(ESTIMATORS[i].name) + " (" + ESTIMATORS[i].help + ")";
    }
    return help;
}

std::string bouncesEstimators() {
    // The lambda captures nothing, which lets it convert to the plain function pointer `which`.
    return estimatorList("or", [](const EstimatorInfo& info) { return info.takesBounces; });
}

std::string bouncesNeedEstimator() { return "--bounces needs --estimator " + bouncesEstimators(); }

bool takesBounces(Estimator estimator) { return estimatorInfo(estimator).takesBounces; }
