// Tests of the statistics helper against tabulated quantiles.
#include "statistics.h"

#include <gtest/gtest.h>

TEST(Statistics, QuantilesMatchTheTables) {
    // Normal: P(|Z| > 1.959964) = 0.05, P(|Z| > 4.891638) = 1e-6.
    EXPECT_NEAR(stats::twoSidedNormalQuantile(0.05), 1.959964, 1e-6);
    EXPECT_NEAR(stats::twoSidedNormalQuantile(1e-6), 4.891638, 1e-6);
    // Student's t: ν = 10 at 0.05 is 2.228139, ν = 30 at 0.001 is 3.645959.
    EXPECT_NEAR(stats::twoSidedStudentQuantile(0.05, 10), 2.228139, 1e-5);
    EXPECT_NEAR(stats::twoSidedStudentQuantile(0.001, 30), 3.645959, 1e-5);
    // Chi-square upper quantiles at 0.001: df 10 is 29.588, df 100 is 149.449 (Wilson–Hilferty within 1 %).
    EXPECT_NEAR(stats::chiSquareQuantile(10, 0.001), 29.588, 0.3);
    EXPECT_NEAR(stats::chiSquareQuantile(100, 0.001), 149.449, 1.5);
}

TEST(Statistics, TheBudgetIsSharedAmongAFilesChecks) {
    const stats::Budget one(1), thousand(1000);
    EXPECT_DOUBLE_EQ(one.tail(), 1e-6);
    EXPECT_DOUBLE_EQ(thousand.tail(), 1e-9);
    EXPECT_NEAR(thousand.z(), 6.109, 1e-3);
    // An estimated standard error widens the bound, less as the samples grow.
    EXPECT_GT(thousand.z(400), thousand.z(4000));
    EXPECT_GT(thousand.z(4000), thousand.z());
}

TEST(Statistics, TheMeanAndItsStandardError) {
    stats::MeanAndError m;
    for (double v : {1.0, 2.0, 3.0, 4.0}) m.add(v);
    EXPECT_DOUBLE_EQ(m.mean(), 2.5);
    EXPECT_NEAR(m.standardError(), std::sqrt((5.0 / 3.0) / 4.0), 1e-12);
}
