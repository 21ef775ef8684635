// Convergence: how far the running mean of --accumulate is from a reference, after passes 1, 2, 4, … and the last.
#include "tools/segtrace_render/convergence.h"

#include <cmath>
#include <cstdio>

// Chooses the passes to measure, reduces each comparison to one RMS number and formats the rows as
// CSV. Clearing the lowest set bit leaves zero for a power of two: 8 & 7 is 0, but 6 & 5 is 4.
bool comparedAfter(uint32_t pass, uint32_t passes) { return (pass & (pass - 1)) == 0 || pass == passes; }

double rmsDifference(const Engine& engine, const std::vector<float>& reference) {
    const double passes = engine.passes();
    double squares = 0.0;
    for (size_t i = 0; i < reference.size(); ++i) {
        // The double quotient is rounded to float first, then widened so the subtraction and
        // squares keep double precision.
        const double difference = static_cast<double>(static_cast<float>(engine.sum(i) / passes)) - reference[i];
        squares += difference * difference;
    }
    return std::sqrt(squares / static_cast<double>(reference.size()));
}

std::string convergenceCsv(const std::vector<ConvergenceRow>& rows) {
    std::string text = "passes,rms,seconds\n";
    for (const ConvergenceRow& row : rows) {
        char line[96];
        // %.9g keeps significant digits for tiny errors: 1e-7 would print as 0.000000 under %.6f.
        std::snprintf(line, sizeof line, "%u,%.9g,%.6f\n", row.passes, row.rms, row.seconds);
        text += line;
    }
    return text;
}
