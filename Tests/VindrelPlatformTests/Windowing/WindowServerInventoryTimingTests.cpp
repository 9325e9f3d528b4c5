/*
 * Checks the log lines that trace one window inventory request, using a captured log and a clock
 * moved by hand. Asking for a timing yields an object only when the activation switch is on, and
 * that call already logs the request line; each later record call adds one stage line with the
 * same id and reason.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VindrelCore/Support/Logger.hpp"
#include "VindrelPlatform/Windowing/WindowServerInventoryTiming.hpp"

using namespace vindrel;

namespace {

const RegistryActivationTraceSwitches tracingOn{true, false, false};
const RegistryActivationTraceSwitches tracingOff{};

}  // namespace

TEST(WindowServerInventoryTimingTests, NothingExistsOrIsLoggedWhileTracingIsOff) {
    ScopedLogCapture capture;
    ManualClock clock;
    // With the switches off the result is empty, so a caller must test it before recording a
    // stage.
    EXPECT_FALSE(WindowServerInventoryTiming::requested("window-created", 0.25, true, false, tracingOff, clock));
    EXPECT_TRUE(capture.sink().entries().empty());
}

TEST(WindowServerInventoryTimingTests, TheRequestLineAndStageLinesCarryTheRequestAndItsTimes) {
    ScopedLogCapture capture;
    ManualClock clock;
    const auto timing = WindowServerInventoryTiming::requested("window-created", 0.25, true, false, tracingOn, clock);
    ASSERT_TRUE(timing);
    EXPECT_EQ(timing->requestedAt, clock.now());
    const std::string id = timing->id.uuidString();
    EXPECT_EQ(Uuid::parse(id), timing->id);

    clock.advance(0.1);
    const TimeInterval nativeStart = clock.now();
    clock.advance(0.02);
    // The clock now stands 0.1 + 0.02 s after the request and 0.02 s after nativeStart, which
    // gives elapsedMS 120 and durationMS 20.
    timing->record("nativeFinished", nativeStart);
    timing->record("returned");

    const auto entries = capture.sink().entries();
    // One line comes from requested itself and two from the record calls, in call order. The 0.25
    // s delay passed in is printed as 250 milliseconds.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].category, "ActivationTiming");
    EXPECT_EQ(entries[0].level, LogLevel::info);
    EXPECT_EQ(entries[0].message, "Inventory timing id=" + id +
                                      " stage=requested reason=window-created delayMS=250.000000 hasDebounce=true "
                                      "hasInFlight=false");
    // A stage given its own start measures itself; without one it measures from the request.
    EXPECT_EQ(entries[1].message, "Inventory timing id=" + id +
                                      " stage=nativeFinished reason=window-created elapsedMS=120.000000 "
                                      "durationMS=20.000000");
    EXPECT_EQ(entries[2].message, "Inventory timing id=" + id +
                                      " stage=returned reason=window-created elapsedMS=120.000000 durationMS=120.000000");
}
