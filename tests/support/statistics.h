// Statistics for the Monte Carlo tests: a mean with its standard error, and the bound a correct estimate keeps.
#pragma once

#include <cmath>
#include <vector>

namespace test_statistics {

struct MeanAndError {
    double mean = 0.0;
    double standardError = 0.0;
};

// The mean of independent, identically distributed values and the standard
// error of that mean, from their sample variance.
inline MeanAndError meanOf(const std::vector<double>& values) {
    const double n = static_cast<double>(values.size());
    double sum = 0.0;
    for (double v : values) sum += v;
    const double mean = sum / n;
    double squares = 0.0;
    for (double v : values) squares += (v - mean) * (v - mean);
    return MeanAndError{mean, std::sqrt(squares / (n - 1.0) / n)};
}

// What |mean − exact| may reach: k standard errors, plus a bound on the
// estimator's known bias, plus the rounding of float sums (a millionth).
inline double allowedError(const MeanAndError& m, double exact, double k, double bias) {
    return k * m.standardError + bias + 1e-6 * std::fabs(exact);
}

}  // namespace test_statistics
