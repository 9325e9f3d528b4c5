/*
 * Runs the activator against a simulated desktop and reads the outcome from its call log and its
 * frontmost process. The activator asks who owns the window, turns the owner's connection into a
 * pid and a serial number, reads the owner again and only then sends the front request. Faults
 * break this chain at one step or another, and the tests tell a refusal before the request from a
 * request that was sent but rejected or ignored.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "VindrelPlatform/Windowing/WindowServerTargetActivator.hpp"
#include "VindrelPlatformTests/Support/AccessibilityDesktopFixture.hpp"

using namespace vindrel;
using test_support::AccessibilityDesktopFixture;
using test_support::SimulatedFault;

namespace {

struct TargetActivatorTest : AccessibilityDesktopFixture {
    static constexpr std::int32_t otherPid = 20;

    TargetActivatorTest() {
        test_support::SimulatedDesktop::Process other;
        other.pid = otherPid;
        other.bundleIdentifier = "org.example.Viewer";
        desktop.launch(other);
        open(5);
        test_support::SimulatedDesktop::Window foreign;
        foreign.number = 7;
        foreign.pid = otherPid;
        desktop.openWindow(foreign);
        // Another process starts in front, so a successful activation shows as a change and a
        // refused one as `otherPid` staying frontmost. The log is cleared last to keep these setup
        // calls out of `frontCalls`.
        desktop.focus(7);
        desktop.clearLog();
    }

    std::vector<std::string> frontCalls() const {
        return calls({"front.mainConnectionID", "getWindowOwner", "connectionGetPID", "getConnectionPSN",
                      "setFrontProcessWithOptions"});
    }
    // Matches by prefix because log lines carry arguments after the call name, as in
    // `getWindowOwner connection=90 window=5`.
    bool asked(const std::string& prefix) const {
        for (const auto& line : frontCalls())
            if (line.starts_with(prefix)) return true;
        return false;
    }
    // Used for calls that name no window, such as `connectionGetPID`, so `element` stays unset;
    // `bend` ties its fault to window 5.
    void failCall(std::string call) {
        SimulatedFault fault;
        fault.call = std::move(call);
        fault.error = -1;
        desktop.addFault(fault);
    }
    // Without an `error` the call still goes through, and `newOwner` hands window 5 to that pid. A
    // `times` of 1 spends the fault on a single call.
    void bend(std::string call, std::optional<std::int32_t> error, std::optional<std::int32_t> newOwner = std::nullopt,
              int times = -1) {
        SimulatedFault fault;
        fault.call = std::move(call);
        fault.element = 5;
        fault.error = error;
        fault.newOwner = newOwner;
        fault.times = times;
        desktop.addFault(fault);
    }
};

}  // namespace

TEST_F(TargetActivatorTest, DeliversTheFrontRequestForTheOwnersWindowWithTheTargetFlag) {
    WindowServerTargetActivator activator(system.frontProcessLoader);
    int checks = 0;
    EXPECT_TRUE(activator.activate(5, pid, [&] { return ++checks > 0; }));
    // Asked twice: once before the owner is read and once after, as the two stop cases in the next
    // test show.
    EXPECT_EQ(checks, 2);
    const std::vector<std::string> expected{
        "front.mainConnectionID",
        "getWindowOwner connection=90 window=5",
        "connectionGetPID connection=1010",
        "getConnectionPSN connection=1010",
        "getWindowOwner connection=90 window=5",
        "setFrontProcessWithOptions psn=0,10 window=5 options=512",
    };
    EXPECT_EQ(frontCalls(), expected);
    EXPECT_EQ(desktop.frontmostProcess(), pid);
}

TEST_F(TargetActivatorTest, RefusesWithoutReachingTheFrontRequest) {
    struct Case {
        const char* name;
        std::uint32_t window;
        std::int32_t processIdentifier;
        std::function<void(TargetActivatorTest&)> bend;
        // Compared with a counter whose first value is 1, so 0 never matches; 2 lets the first
        // check pass and fails the second.
        int falseAtCheck;  // 0: shouldContinue stays true
        bool asksOwner;
    };
    const std::vector<Case> cases{
        {"pid 0", 5, 0, nullptr, 0, false},
        {"pid -1", 5, -1, nullptr, 0, false},
        {"window 0", 0, pid, nullptr, 0, false},
        {"no connection", 5, pid, [](auto& t) { t.failCall("front.mainConnectionID"); }, 0, false},
        {"stopped at the first check", 5, pid, nullptr, 1, false},
        {"window of another process", 7, pid, nullptr, 0, true},
        {"owner read fails", 5, pid, [](auto& t) { t.bend("getWindowOwner", -1); }, 0, true},
        {"owner pid read fails", 5, pid, [](auto& t) { t.failCall("connectionGetPID"); }, 0, true},
        {"serial number read fails", 5, pid, [](auto& t) { t.failCall("getConnectionPSN"); }, 0, true},
        {"stopped at the second check", 5, pid, nullptr, 2, true},
        // Last: it hands window 5 to the other process for good.
        // The first owner read passes untouched; the window changes hands just before the second.
        {"owner changes between the reads", 5, pid, [](auto& t) {
             // With neither error nor new owner this fault changes nothing and is spent on the
             // first read, which leaves the next fault to the second read. Alone, the other fault
             // would act on the first read and repeat the wrong-owner case.
             t.bend("getWindowOwner", std::nullopt, std::nullopt, 1);
             t.bend("getWindowOwner", std::nullopt, otherPid, 1);
         }, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.clearFaults();
        desktop.clearLog();
        // Built before the fault is added, so the failing `front.mainConnectionID` case covers a
        // connection asked for during `activate`.
        WindowServerTargetActivator activator(system.frontProcessLoader);
        if (c.bend) c.bend(*this);
        int checks = 0;
        EXPECT_FALSE(activator.activate(c.window, c.processIdentifier, [&] { return ++checks != c.falseAtCheck; }));
        EXPECT_EQ(asked("getWindowOwner"), c.asksOwner);
        EXPECT_FALSE(asked("setFrontProcessWithOptions"));
        EXPECT_EQ(desktop.frontmostProcess(), otherPid);
    }
}

TEST_F(TargetActivatorTest, AMissingEntryPointLeavesEveryActivationFalse) {
    desktop.setFrontProcessAvailable(false);
    WindowServerTargetActivator activator(system.frontProcessLoader);
    EXPECT_FALSE(activator.isAvailable());
    EXPECT_FALSE(activator.activate(5, pid, [] { return true; }));
    WindowServerTargetActivator noLoader(nullptr);
    EXPECT_FALSE(noLoader.activate(5, pid, [] { return true; }));
    EXPECT_TRUE(frontCalls().empty());
}

TEST_F(TargetActivatorTest, ARejectedFrontRequestIsFalse) {
    bend("setFrontProcessWithOptions", -1);
    WindowServerTargetActivator activator(system.frontProcessLoader);
    EXPECT_FALSE(activator.activate(5, pid, [] { return true; }));
    EXPECT_TRUE(asked("setFrontProcessWithOptions"));
}

// Delivery is all a true answer means: a window manager that ignores the request leaves focus where it was.
TEST_F(TargetActivatorTest, ADeliveredRequestIsTrueEvenWhenFocusNeverMoves) {
    SimulatedFault ignored;
    ignored.call = "setFrontProcessWithOptions";
    ignored.element = 5;
    // Error 0 makes the call report success without its effect, unlike an absent error, which lets
    // the call run.
    ignored.error = 0;
    desktop.addFault(ignored);
    WindowServerTargetActivator activator(system.frontProcessLoader);
    EXPECT_TRUE(activator.activate(5, pid, [] { return true; }));
    EXPECT_EQ(desktop.frontmostProcess(), otherPid);
    EXPECT_NE(desktop.focusedWindow(pid), std::optional<std::uint32_t>(5));
}
