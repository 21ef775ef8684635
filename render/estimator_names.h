// The estimators by the names both programs' --estimator takes, and the line that refuses any other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/engine.h"   // Estimator

// Reads an estimator's name ("demo", "path", "nee", "light"), exactly as written.
// False for any other text, with `error` one line naming the text and every
// name: "--estimator: 'X' is not an estimator (demo, path, nee or light)".
bool readEstimator(const char* text, Estimator& estimator, std::string& error);

// Every estimator, in the order of their names above.
std::vector<Estimator> everyEstimator();

// The name of `estimator`, as readEstimator reads it.
const char* estimatorName(Estimator estimator);

constexpr uint32_t MAX_BOUNCES = 1000;
constexpr uint32_t DEFAULT_BOUNCES = 16;

// Whether --bounces means anything to `estimator`, and the line refusing it where it does not.
bool takesBounces(Estimator estimator);
constexpr const char* BOUNCES_NEED_ESTIMATOR = "--bounces needs --estimator path, nee or light";
