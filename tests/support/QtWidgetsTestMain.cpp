// GoogleTest entry point for widget tests (QApplication; run with QT_QPA_PLATFORM=offscreen).
#include "support/UiHarness.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // ctest sets QT_QPA_PLATFORM=offscreen for the runs, but not for the listing of the tests at
    // build time, which must not need a display either.
    const auto application = quorvel::testing::offscreenApplication(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
