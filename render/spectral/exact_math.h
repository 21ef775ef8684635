// exp and log from additions, multiplications and divisions alone, so that every build rounds them to the same bits.
#pragma once

#include <cmath>
#include <limits>

// The spectral estimates are to be the same bytes from the 32-bit and the
// native builds, whose libraries' exp and log may differ in the last bit.
// These use only IEEE operations (each correctly rounded on either) and
// frexp / ldexp (exact), so they give the same bits everywhere; they are
// accurate to a few units in the last place of a double.
//
// exp: x = k ln 2 + r with k the nearest integer to x / ln 2 and ln 2 split
// in two (Cody and Waite) so that r is exact to double precision,
// |r| ≤ ln 2 / 2; e^r by its Taylor series to r¹⁸/18!, below 1e-20 there;
// then e^x = 2^k e^r.
inline double exactExp(double x) {
    if (!(x > -745.0)) return x != x ? x : 0.0;
    if (x > 709.0) return std::numeric_limits<double>::infinity();
    constexpr double LN2_HI = 6.93147180369123816490e-01;
    constexpr double LN2_LO = 1.90821492927058770002e-10;
    const double k = std::floor(x * 1.44269504088896338700 + 0.5);
    const double r = (x - k * LN2_HI) - k * LN2_LO;
    double term = 1.0, sum = 1.0;
    for (int n = 1; n <= 18; ++n) {
        term = term * r / n;
        sum += term;
    }
    return std::ldexp(sum, static_cast<int>(k));
}

// log: x = m 2^e with m in [√½, √2), and log m = 2 atanh s,
// s = (m − 1)/(m + 1), |s| ≤ 0.1716, by its series 2 (s + s³/3 + …) to s³¹.
inline double exactLog(double x) {
    if (!(x > 0.0)) return x == 0.0 ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
    if (std::isinf(x)) return x;
    int e = 0;
    double m = std::frexp(x, &e);
    if (m < 0.70710678118654752440) {
        m *= 2.0;
        --e;
    }
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    double power = s, sum = 0.0;
    for (int n = 1; n <= 31; n += 2) {
        sum += power / n;
        power *= s2;
    }
    return 2.0 * sum + e * 6.93147180559945309417e-01;
}

inline double exactCosh(double x) {
    const double e = exactExp(x);
    return 0.5 * (e + 1.0 / e);
}
inline double exactAtanh(double x) { return 0.5 * exactLog((1.0 + x) / (1.0 - x)); }
