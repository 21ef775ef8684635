// The estimators by the names both programs' --estimator takes, and the line that refuses any other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/estimators.h"

// Reads an estimator's name ("demo", "path", "nee", "light"), exactly as written.
// False for any other text, with `error` one line naming the text and every
// name: "--estimator: 'X' is not an estimator (demo, path, nee or light)".
bool readEstimator(const char* text, Estimator& estimator, std::string& error);

// Every estimator, in the order of their names above.
std::vector<Estimator> everyEstimator();

// The name of `estimator`, as readEstimator reads it.
const char* estimatorName(Estimator estimator);

// The names of the estimators `which` accepts (all when nullptr), in the
// registry's order: "a, b <last> c".
std::string estimatorList(const char* last, bool (*which)(const EstimatorInfo&) = nullptr);

// Every estimator with its help line, for --help: "demo (the window's,
// default), path (...) <last> light (...)".
std::string estimatorHelp(const char* last);

// The names of the estimators that take --bounces: "path, nee or light".
std::string bouncesEstimators();

constexpr uint32_t MAX_BOUNCES = 1000;
constexpr uint32_t DEFAULT_BOUNCES = 16;

// Whether --bounces means anything to `estimator`, and the line refusing it where it does not.
bool takesBounces(Estimator estimator);
std::string bouncesNeedEstimator();   // "--bounces needs --estimator path, nee or light"
