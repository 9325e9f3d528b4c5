/*
 * Checks that a cancellation token stops work when either its own flag or the caller's check says
 * so.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "VindrelPlatform/Windowing/RegistryAXCancellation.hpp"

using namespace vindrel;

TEST(RegistryAXCancellationTests, OwnFlagOrCallersCheckCancels) {
    std::atomic<bool> external{false};
    RegistryAXCancellation token([&] { return external.load(); });
    EXPECT_TRUE(token.shouldContinue());
    external = true;
    EXPECT_TRUE(token.isCancelled());
    // With the caller's check false again, only cancel() can explain the next result.
    external = false;
    token.cancel();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_FALSE(token.shouldContinue());

    RegistryAXCancellation withoutCheck;
    EXPECT_FALSE(withoutCheck.isCancelled());
}
