/*
 * Runs the shared desktop contract tests against the X11 driver.
 */
#include "DesktopContract/DesktopContractTests.hpp"
#include "X11DesktopDriver.hpp"

namespace vindrel::test_support {
INSTANTIATE_TYPED_TEST_SUITE_P(X11, DesktopContractTests, ::testing::Types<X11DesktopDriver>);
}  // namespace vindrel::test_support
