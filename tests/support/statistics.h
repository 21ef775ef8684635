// Bounds for the statistical tests: each test file may fail a correct program once in a million runs, shared among its checks.
//
// The rule: a file that makes n statistical checks gives each a tail of
// FILE_FAILURE_BUDGET / n, so by the union bound all of them together fail a
// correct program with probability at most FILE_FAILURE_BUDGET whatever
// their dependence.  A mean of many bounded estimates is normal to well
// within these tails (Berry–Esseen), so a check of a mean allows
// z standard errors, z the two-sided normal quantile of its tail; a
// histogram's chi-square statistic is held below its upper quantile for
// that tail.  tests/support/statistical_bounds.py is the same rule for the Python
// tests and reads FILE_FAILURE_BUDGET from this file.
#pragma once

#include <cmath>
#include <cstdint>

namespace stats {

constexpr double FILE_FAILURE_BUDGET = 1e-6;

// z with P(|Z| > z) = tail for a standard normal Z: P(|Z| > z) = erfc(z / √2)
// falls as z grows, so bisection on [0, 40] finds it to double precision.
inline double twoSidedNormalQuantile(double tail) {
    double low = 0.0, high = 40.0;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (low + high);
        (std::erfc(mid / std::sqrt(2.0)) > tail ? low : high) = mid;
    }
    return 0.5 * (low + high);
}

// P(|T| > t) for Student's T with ν degrees of freedom: twice the integral
// of its density c (1 + x²/ν)^(−(ν+1)/2), c = Γ((ν+1)/2) / (√(νπ) Γ(ν/2)),
// from t to ∞.  With x = t/u the integral runs over u in (0, 1] with
// integrand c (1 + t²/(ν u²))^(−(ν+1)/2) t/u², smooth and falling to 0 like
// u^(ν−1) at u = 0; Simpson's rule on 4096 steps has it to a part in 10⁶
// for the t and ν of the tests (t ≥ 3, ν ≥ 10).
inline double studentTail(double t, double nu) {
    const double c = std::exp(std::lgamma((nu + 1) / 2) - std::lgamma(nu / 2)) / std::sqrt(nu * 3.141592653589793);
    auto integrand = [&](double u) {
        if (u == 0.0) return 0.0;
        return c * std::pow(1.0 + t * t / (nu * u * u), -(nu + 1) / 2) * t / (u * u);
    };
    constexpr int STEPS = 4096;
    const double h = 1.0 / STEPS;
    double sum = integrand(0.0) + integrand(1.0);
    for (int i = 1; i < STEPS; ++i) sum += (i % 2 == 1 ? 4.0 : 2.0) * integrand(i * h);
    return 2.0 * sum * h / 3.0;
}

// t with P(|T| > t) = tail for Student's T with ν degrees of freedom.
inline double twoSidedStudentQuantile(double tail, double nu) {
    double low = 0.0, high = 60.0;
    for (int i = 0; i < 100; ++i) {
        const double mid = 0.5 * (low + high);
        (studentTail(mid, nu) > tail ? low : high) = mid;
    }
    return 0.5 * (low + high);
}

// The upper quantile of the chi-square distribution with `df` degrees of
// freedom at tail probability `tail`, by Wilson and Hilferty's cube-root
// transformation: (X / df)^(1/3) is nearly normal with mean 1 − 2/(9 df) and
// variance 2/(9 df), within a few per cent of the exact quantile this far out
// for df ≥ 10.  z is the one-sided normal quantile: P(Z > z) = tail.
inline double chiSquareQuantile(int df, double tail) {
    const double z = twoSidedNormalQuantile(2.0 * tail);
    const double a = 2.0 / (9.0 * df);
    return df * std::pow(1.0 - a + z * std::sqrt(a), 3.0);
}

// One file's share of the budget: constructed with the number of
// statistical checks the file makes, counted where it states them.
class Budget {
public:
    explicit constexpr Budget(int checks) : checks_(checks) {}
    int checks() const { return checks_; }
    // Each check's tail probability.
    double tail() const { return FILE_FAILURE_BUDGET / checks_; }
    // How many standard errors a mean may stray from its expectation when
    // the standard error is known.
    double z() const { return twoSidedNormalQuantile(tail()); }
    // The same when the standard error is estimated from the `samples`
    // values themselves: the ratio is Student's with samples − 1 degrees of
    // freedom, whose tail is heavier.
    double z(uint64_t samples) const { return twoSidedStudentQuantile(tail(), static_cast<double>(samples) - 1.0); }
    // The bound a histogram of `df` degrees of freedom stays below.
    double chiSquareBound(int df) const { return chiSquareQuantile(df, tail()); }

private:
    int checks_;
};

// The mean of a sample and its standard error, accumulated one value at a time.
class MeanAndError {
public:
    void add(double v) {
        ++count_;
        sum_ += v;
        squares_ += v * v;
    }
    uint64_t count() const { return count_; }
    double mean() const { return count_ != 0 ? sum_ / static_cast<double>(count_) : 0.0; }
    // √(s² / n), s² the sample variance.
    double standardError() const {
        if (count_ < 2) return 0.0;
        const double n = static_cast<double>(count_);
        const double variance = std::fmax(0.0, (squares_ - sum_ * sum_ / n) / (n - 1.0));
        return std::sqrt(variance / n);
    }

private:
    uint64_t count_ = 0;
    double sum_ = 0.0;
    double squares_ = 0.0;
};

}  // namespace stats
