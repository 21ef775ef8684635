// The estimators by the names both programs' --estimator takes, and the line that refuses any other.
#include "render/estimator_names.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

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

std::string estimatorList(const char* last, bool (*which)(const EstimatorInfo&)) {
    std::vector<const char*> names;
    for (const EstimatorInfo& info : ESTIMATORS) {
        if (which == nullptr || which(info)) names.push_back(info.name);
    }
    std::string list;
    for (size_t i = 0; i < names.size(); ++i) {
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
    return estimatorList("or", [](const EstimatorInfo& info) { return info.takesBounces; });
}

std::string bouncesNeedEstimator() { return "--bounces needs --estimator " + bouncesEstimators(); }

bool readBounces(const char* text, uint32_t& bounces, std::string& error) {
    const char* digits = *text == '-' ? text + 1 : text;
    if (*digits < '0' || *digits > '9') {
        error = std::string("--bounces: '") + text + "' is not a whole number";
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (*end != '\0') {
        error = std::string("--bounces: '") + text + "' is not a whole number";
        return false;
    }
    if (errno == ERANGE || value < 1 || value > MAX_BOUNCES) {
        error = std::string("--bounces: ") + text + " is out of range (1 to " + std::to_string(MAX_BOUNCES) + ")";
        return false;
    }
    bounces = static_cast<uint32_t>(value);
    return true;
}

bool takesBounces(Estimator estimator) { return estimatorInfo(estimator).takesBounces; }
