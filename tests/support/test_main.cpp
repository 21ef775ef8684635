// Entry point of the core and presenter GoogleTest executables: the core runs in the same float mode as the program.
#include <gtest/gtest.h>

#include "window/fast_float_mode.h"

int main(int argc, char** argv) {
    enableFastFloatMode();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
