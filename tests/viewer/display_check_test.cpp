// The viewer's display check: refused without a display or with a text-mode driver; X pinned unless a driver is named.
#include <gtest/gtest.h>

#include "viewer/display_check.h"

namespace {

TEST(DisplayCheck, Table) {
    const struct {
        const char* display;
        const char* driver;
        bool refused;
        bool pinX11;
    } cases[] = {
        {":0", nullptr, false, true},      // the usual case: X, and no silent fallback
        {":0", "", false, true},           // an empty variable is no choice
        {nullptr, nullptr, true, false},   // no display at all
        {"", nullptr, true, false},
        {nullptr, "dummy", false, false},  // a driver named by the user is used (benchmarks run headless)
        {":0", "x11", false, false},
        {":0", "caca", true, false},       // text-mode drivers draw into the terminal
        {nullptr, "AAlib", true, false},
    };
    for (const auto& c : cases) {
        const DisplayCheck check = displayCheck(c.display, c.driver);
        const std::string shown = std::string(c.display ? c.display : "(unset)") + " " + (c.driver ? c.driver : "(unset)");
        EXPECT_EQ(check.problem.has_value(), c.refused) << shown;
        EXPECT_EQ(check.pinX11, c.pinX11) << shown;
        if (check.problem) {
            EXPECT_EQ(check.problem->find('\n'), std::string::npos) << shown;
        }
    }
}

}  // namespace
