/*
 * Drives the static accessibility bridge functions against a simulated desktop and checks both
 * what they return and which accessibility calls reach the application. Tests open windows through
 * the fixture, bend single reads or number lookups where an error is wanted, and then call the
 * bridge. The predicate passed to most calls is the cancellation channel; it may be constant, run
 * out after a count, or change state while it is asked. Log comparisons cover what follows
 * clearLog(), so that call has to come after the setup and directly before the step under test.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Support/Logger.hpp"
#include "VindrelPlatform/Windowing/RegistryAccessibilityBridge.hpp"
#include "VindrelPlatformTests/Support/AccessibilityDesktopFixture.hpp"

using namespace vindrel;
using test_support::AccessibilityDesktopFixture;
using test_support::SimulatedFault;
using Bridge = RegistryAccessibilityBridge;

namespace {

const RegistryAXShouldContinue always = [] { return true; };
// Says stop at the very first question, so a function given this has to return before it reaches
// the application.
const RegistryAXShouldContinue never = [] { return false; };

// Answers true for its first `count` questions, false from then on.
RegistryAXShouldContinue continuesFor(int count) {
    // The counter is shared, so copies of the predicate draw on one budget, and the const lambda
    // can still decrement it. With a count of 2 the answers are true, true, false.
    auto left = std::make_shared<int>(count);
    return [left] { return (*left)-- > 0; };
}

// Carries just the process and the window number. Resolution matches windows by that number, so
// nullopt models an item that cannot be resolved.
WindowItem item(std::optional<std::int64_t> number) {
    WindowItem window;
    window.identity.processIdentifier = AccessibilityDesktopFixture::pid;
    window.identity.windowNumber = number;
    return window;
}

using BridgeTests = AccessibilityDesktopFixture;

}  // namespace

TEST_F(BridgeTests, StringReadsMapErrorsAsTheTableSays) {
    const AXElement window = open(5);
    // One row of the table: what the application answers, what the reader makes of it.
    const auto row = [&](std::optional<AXError> error, std::optional<AXValue> value, const RegistryAXStringRead& expected) {
        // The bend covers the one read made on the next line, so each row starts from a fresh
        // answer.
        bendRead("AXTitle", 5, error, std::move(value), 1);
        EXPECT_EQ(Bridge::readStringAttribute(ax, "AXTitle", window, always), expected) << "error " << error.value_or(0);
    };
    row(std::nullopt, AXValue(std::string("Report")), RegistryAXStringRead::text("Report"));
    // A value of another type is a failure with the general code -25200. It is neither converted
    // to text nor taken as absent.
    row(std::nullopt, AXValue(3.0), RegistryAXStringRead::failed(-25200));
    row(std::nullopt, AXValue(true), RegistryAXStringRead::failed(-25200));
    // Success without a value is a failure as well. Of the codes in this table, only noValue and
    // attributeUnsupported mean that the attribute is absent.
    row(AXErrorCode::success, std::nullopt, RegistryAXStringRead::failed(-25200));
    row(AXErrorCode::noValue, std::nullopt, RegistryAXStringRead::absent());
    row(AXErrorCode::attributeUnsupported, std::nullopt, RegistryAXStringRead::absent());
    // These errors keep their own code, so a caller can tell an element that is gone (-25202) from
    // an application that did not answer (-25204).
    row(AXErrorCode::invalidUIElement, std::nullopt, RegistryAXStringRead::failed(-25202));
    row(AXErrorCode::cannotComplete, std::nullopt, RegistryAXStringRead::failed(-25204));
    // Absent reads as empty text, while a failure gives a null pointer. Callers therefore have to
    // test the pointer before using the text.
    EXPECT_EQ(*RegistryAXStringRead::absent().textOrEmpty(), "");
    EXPECT_EQ(RegistryAXStringRead::failed(-25200).textOrEmpty(), nullptr);
}

// Each function called here asks the predicate before its first call and reports the cancellation
// in its own way of saying "nothing": code -25200, false, a null pointer, nullopt or a default
// result. A caller cannot tell cancellation from a general failure by the code alone.
TEST_F(BridgeTests, ACancelledReadMakesNoCall) {
    const AXElement window = open(5, "AXWindow", "AXStandardWindow", true);
    desktop.focus(5);
    clearLog();
    EXPECT_EQ(Bridge::readStringAttribute(ax, "AXRole", window, never), RegistryAXStringRead::failed(-25200));
    EXPECT_FALSE(Bridge::boolAttribute(ax, "AXModal", window, never));
    EXPECT_EQ(Bridge::elementAttributeRead(ax, "AXFocusedWindow", app(), never),
              (Bridge::ElementAttributeRead{std::nullopt, -25200}));
    EXPECT_EQ(Bridge::resolveElement(ax, item(5), RegistryAXElement::make(window), numbers, never), nullptr);
    EXPECT_EQ(Bridge::selectionSnapshot(ax, item(5), RegistryAXElement(window), numbers, never), std::nullopt);
    EXPECT_EQ(Bridge::readFocusSnapshot(ax, windowList, pid, item(5), nullptr, numbers, never), std::nullopt);
    EXPECT_EQ(Bridge::selectWindowForActivation(ax, RegistryAXElement(window), std::nullopt, never),
              RegistryWindowPreparationResult{});
    // The whole log is compared, so not even a messaging timeout may have been set.
    EXPECT_EQ(world.log(), std::vector<std::string>{});
}

TEST_F(BridgeTests, ElementReadsKeepTheirErrorAndGiveTheChildItsTimeout) {
    const AXElement window = open(5);
    desktop.focus(5);
    clearLog();
    EXPECT_EQ(Bridge::elementAttributeRead(ax, "AXFocusedWindow", app(), always), (Bridge::ElementAttributeRead{window, 0}));
    // The timeout of 0.2 seconds goes to the returned child, element 5, and not to the application
    // element 0 that was read. It bounds later calls made on that child.
    EXPECT_EQ(world.log(), (std::vector<std::string>{"copyAttributeValue pid=10 element=0 AXFocusedWindow",
                                                     "setMessagingTimeout pid=10 element=5 0.200000"}));

    bendRead("AXMainWindow", std::nullopt, AXErrorCode::noValue, std::nullopt, 1);
    EXPECT_EQ(Bridge::elementAttributeRead(ax, "AXMainWindow", app(), always).error, -25212);
    // Two reads follow, one through each function, so this bend has to last for two.
    bendRead("AXMainWindow", std::nullopt, std::nullopt, AXValue(std::string("not an element")), 2);
    EXPECT_EQ(Bridge::elementAttributeRead(ax, "AXMainWindow", app(), always),
              (Bridge::ElementAttributeRead{std::nullopt, -25200}));
    // The short form drops the error code: a failed read and a missing element both come back as
    // nullopt.
    EXPECT_EQ(Bridge::elementAttribute(ax, "AXMainWindow", app()), std::nullopt);

    clearLog();
    const auto closeButton = Bridge::elementAttribute(ax, "AXCloseButton", window);
    ASSERT_TRUE(closeButton);
    // The button has to be an element of its own, which then gets its own timeout as the last
    // logged call.
    EXPECT_NE(closeButton->identifier, 5u);
    EXPECT_EQ(world.log().back(), "setMessagingTimeout pid=10 element=" + std::to_string(closeButton->identifier) + " 0.200000");
}

// An empty vector says that the application has no windows; nullopt says that the list could not
// be read. Mixing them up would make a failed read look as if all windows had closed.
TEST_F(BridgeTests, WindowListFailedDiffersFromEmpty) {
    bendRead("AXWindows", std::nullopt, AXErrorCode::invalidUIElement, std::nullopt, 1);
    EXPECT_EQ(Bridge::currentWindowsResult(ax, app()), std::nullopt);
    // Unlike the string reads, where noValue means absent, a window list with noValue counts as
    // failed.
    bendRead("AXWindows", std::nullopt, AXErrorCode::noValue, std::nullopt, 1);
    EXPECT_EQ(Bridge::currentWindowsResult(ax, app()), std::nullopt);
    // Success without a value is the one answer here that becomes an empty list, whereas a string
    // read treats it as a failure.
    bendRead("AXWindows", std::nullopt, AXErrorCode::success, std::nullopt, 1);
    EXPECT_EQ(Bridge::currentWindowsResult(ax, app()), std::vector<AXElement>{});
    bendRead("AXWindows", std::nullopt, std::nullopt, AXValue(std::string("windows")), 1);
    EXPECT_EQ(Bridge::currentWindowsResult(ax, app()), std::nullopt);

    open(5);
    open(6);
    clearLog();
    // Window 6 was opened last and is listed first. Each listed window also gets its timeout
    // exactly once.
    EXPECT_EQ(Bridge::currentWindowsResult(ax, app()), (std::vector<AXElement>{{pid, 6}, {pid, 5}}));
    EXPECT_EQ(count("setMessagingTimeout pid=10 element=5 0.2"), 1u);
    EXPECT_EQ(count("setMessagingTimeout pid=10 element=6 0.2"), 1u);
}

TEST_F(BridgeTests, FrontmostStateIsOnlyABoolean) {
    open(5);
    desktop.focus(5);
    clearLog();
    EXPECT_EQ(Bridge::applicationFrontmostState(ax, pid), true);
    EXPECT_EQ(world.log().at(1), "setMessagingTimeout pid=10 element=0 0.200000");
    bendRead("AXFrontmost", std::nullopt, std::nullopt, AXValue(false), 1);
    EXPECT_EQ(Bridge::applicationFrontmostState(ax, pid), false);
    // A number is refused even though 1.0 could pass for true. Anything but a real boolean gives
    // nullopt, which means unknown and must not be read as "not frontmost".
    bendRead("AXFrontmost", std::nullopt, std::nullopt, AXValue(1.0), 1);
    EXPECT_EQ(Bridge::applicationFrontmostState(ax, pid), std::nullopt);
    bendRead("AXFrontmost", std::nullopt, std::nullopt, AXValue(std::string("yes")), 1);
    EXPECT_EQ(Bridge::applicationFrontmostState(ax, pid), std::nullopt);
    bendRead("AXFrontmost", std::nullopt, AXErrorCode::noValue, std::nullopt, 1);
    EXPECT_EQ(Bridge::applicationFrontmostState(ax, pid), std::nullopt);
}

TEST_F(BridgeTests, PreparationMakesMainRestoresOnlyAMinimisedWindowAndFocuses) {
    const AXElement window = open(5);
    clearLog();
    // The steps run in a fixed order: main, restore, focus. The window is not minimised, so the
    // restore step ends after reading AXMinimized and writes nothing, which is why
    // restoredMinimized stays false.
    EXPECT_EQ(Bridge::selectWindowForActivation(ax, RegistryAXElement(window), std::nullopt, always),
              (RegistryWindowPreparationResult{.restoredMinimized = false, .madeMain = true, .raised = false, .setFocused = true}));
    EXPECT_EQ(calls(), (std::vector<std::string>{"setAttributeValue pid=10 element=5 AXMain",
                                                 "copyAttributeValue pid=10 element=5 AXMinimized",
                                                 "setAttributeValue pid=10 element=5 AXFocused"}));

    desktop.setMinimized(5, true);
    SimulatedFault refused;
    refused.call = "setAttributeValue";
    refused.argument = "AXMain";
    refused.error = AXErrorCode::cannotComplete;
    desktop.addFault(refused);
    // A refused AXMain does not stop the preparation. Only madeMain turns false; the window is
    // still restored and focused.
    EXPECT_EQ(Bridge::selectWindowForActivation(ax, RegistryAXElement(window), std::nullopt, always),
              (RegistryWindowPreparationResult{.restoredMinimized = true, .madeMain = false, .raised = false, .setFocused = true}));
    EXPECT_FALSE(desktop.window(5)->minimized);
}

TEST_F(BridgeTests, CancellationBetweenPreparationStepsKeepsEarlierResults) {
    const AXElement window = open(5);
    desktop.setMinimized(5, true);
    clearLog();
    // The first step runs; the cancellation lands before the second.
    EXPECT_EQ(Bridge::selectWindowForActivation(ax, RegistryAXElement(window), std::nullopt, continuesFor(1)),
              (RegistryWindowPreparationResult{.restoredMinimized = false, .madeMain = true, .raised = false, .setFocused = false}));
    EXPECT_EQ(calls(), std::vector<std::string>{"setAttributeValue pid=10 element=5 AXMain"});
    // Cancelled inside the restore step, after its read: nothing is written.
    clearLog();
    // The predicate is asked before the main step, before the restore step, and again between
    // reading AXMinimized and writing it. Two true answers therefore let the read through, and the
    // third answer, false, stops the write and the focus step.
    EXPECT_EQ(Bridge::selectWindowForActivation(ax, RegistryAXElement(window), std::nullopt, continuesFor(2)),
              (RegistryWindowPreparationResult{.restoredMinimized = false, .madeMain = true, .raised = false, .setFocused = false}));
    EXPECT_EQ(calls(), (std::vector<std::string>{"setAttributeValue pid=10 element=5 AXMain",
                                                 "copyAttributeValue pid=10 element=5 AXMinimized"}));
    EXPECT_TRUE(desktop.window(5)->minimized);
}

TEST_F(BridgeTests, PreparationStagesAreRecordedOnlyWithATraceWhileTracing) {
    const AXElement window = open(5);
    // The trace stores the addresses of the switches and the clock, so both have to outlive it.
    const RegistryActivationTraceSwitches on{true, false, false};
    const RegistryActivationTraceSwitches off{};
    // The clock stands at 2000 and the request was made at 1999.5, so the elapsed time is 0.5 s or
    // 500 ms. The clock does not move during the call, hence a duration of 0.
    ManualClock clock(2000);
    RegistryActivationTrace trace;
    trace.requestID = Uuid::fromInteger(7);
    trace.requestedAt = 1999.5;
    trace.processIdentifier = pid;
    trace.windowNumber = 5;
    trace.clock = &clock;

    ScopedLogCapture capture;
    trace.switches = &off;
    Bridge::selectWindowForActivation(ax, RegistryAXElement(window), trace, always);
    Bridge::selectWindowForActivation(ax, RegistryAXElement(window), std::nullopt, always);
    EXPECT_TRUE(capture.sink().messages().empty());

    trace.switches = &on;
    // Two true answers finish the main step and break off the restore step. The broken-off step
    // still writes its stage line, while the focus step never starts and writes none, which gives
    // two messages.
    Bridge::selectWindowForActivation(ax, RegistryAXElement(window), trace, continuesFor(2));
    const auto messages = capture.sink().messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0],
              "request=00000000-0000-0000-0000-000000000007 pid=10 window=5 stage=prepare.main elapsedMS=500.000000 "
              "durationMS=0.000000");
    EXPECT_NE(messages[1].find("stage=prepare.restore "), std::string::npos);
}

TEST_F(BridgeTests, ResolveNeedsTheItemsWindowNumberEvenWithACachedElement) {
    auto cached = RegistryAXElement::make(open(5));
    clearLog();
    // The missing number is noticed before the cached element is looked at, so even a usable
    // element gives null without a call.
    EXPECT_EQ(Bridge::resolveElement(ax, item(std::nullopt), cached, numbers, always), nullptr);
    EXPECT_EQ(world.log(), std::vector<std::string>{});
}

TEST_F(BridgeTests, ResolveReusesAValidPrimaryCachedElement) {
    auto cached = RegistryAXElement::make(open(5));
    clearLog();
    // The very same object comes back, not an equal copy. It was accepted after its role and
    // subrole showed a primary window and its number matched the item.
    EXPECT_EQ(Bridge::resolveElement(ax, item(5), cached, numbers, always), cached);
    EXPECT_EQ(world.log(), (std::vector<std::string>{"setMessagingTimeout pid=10 element=5 0.200000",
                                                     "copyAttributeValue pid=10 element=5 AXRole",
                                                     "copyAttributeValue pid=10 element=5 AXSubrole",
                                                     "getWindowNumber pid=10 element=5"}));
    // Without a number the kept element is trusted while it is primary and valid.
    EXPECT_EQ(Bridge::resolveElement(ax, item(5), cached, noNumbers, always), cached);
    // A lookup that fails is treated like no lookup at all. Only a number that was read and
    // differs rejects the cached element.
    bendNumber(5, AXErrorCode::failure);
    EXPECT_EQ(Bridge::resolveElement(ax, item(5), cached, numbers, always), cached);
}

TEST_F(BridgeTests, ResolveSearchesTheWindowsWhenTheCachedElementCannotServe) {
    const AXElement wanted = open(5);
    const AXElement other = open(6);
    const AXElement sheet = open(7, "AXSheet", "");

    // A sheet is not a primary window, so the cached element is passed over and the window list is
    // searched for number 5.
    auto fromSheet = Bridge::resolveElement(ax, item(5), RegistryAXElement::make(sheet), numbers, always);
    ASSERT_NE(fromSheet, nullptr);
    EXPECT_EQ(fromSheet->value(), wanted);

    // This element answers with number 6 while the item asks for 5, so the search has to supply a
    // new object.
    auto renumbered = RegistryAXElement::make(other);
    auto fresh = Bridge::resolveElement(ax, item(5), renumbered, numbers, always);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, renumbered);
    EXPECT_EQ(fresh->value(), wanted);

    // The handle still points at the right window, but an invalidated one is not revived. The
    // search returns a new object with the same value.
    auto invalidated = RegistryAXElement::make(wanted);
    invalidated->invalidate();
    fresh = Bridge::resolveElement(ax, item(5), invalidated, numbers, always);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, invalidated);
    EXPECT_FALSE(fresh->isInvalidated());
    // Without the number lookup the fresh path finds nothing.
    EXPECT_EQ(Bridge::resolveElement(ax, item(5), invalidated, noNumbers, always), nullptr);
    // Window 7 exists but is a sheet, and window 9 does not exist; neither can be resolved.
    EXPECT_EQ(Bridge::resolveElement(ax, item(7), nullptr, numbers, always), nullptr);
    EXPECT_EQ(Bridge::resolveElement(ax, item(9), nullptr, numbers, always), nullptr);
    // A window list that cannot be read ends in null, just like a search without a match.
    bendRead("AXWindows", std::nullopt, AXErrorCode::cannotComplete);
    EXPECT_EQ(Bridge::resolveElement(ax, item(5), nullptr, numbers, always), nullptr);
}

TEST_F(BridgeTests, ResolveStopsAtTheFirstMatchAndSkipsAnUnreadableOne) {
    open(8);
    open(5);
    open(6);
    clearLog();
    auto found = Bridge::resolveElement(ax, item(5), nullptr, numbers, always);
    ASSERT_NE(found, nullptr);
    // The list runs from the newest window to the oldest: 6, 5, 8. Number 5 matches at the second
    // window, so window 8 is never asked.
    EXPECT_EQ(calls({"getWindowNumber"}),
              (std::vector<std::string>{"getWindowNumber pid=10 element=6", "getWindowNumber pid=10 element=5"}));
    // Window 5 can no longer be classified, so it is skipped although its number would match. No
    // other window has that number, and the result is null.
    bendRead("AXSubrole", 5, AXErrorCode::cannotComplete);
    EXPECT_EQ(Bridge::resolveElement(ax, item(5), nullptr, numbers, always), nullptr);
}

TEST_F(BridgeTests, ACachedElementInvalidatedMeanwhileGivesNone) {
    auto cached = RegistryAXElement::make(open(5));
    // The fourth question comes after the classification, just before the number lookup.
    auto asked = std::make_shared<int>(0);
    const RegistryAXShouldContinue invalidatesLate = [asked, cached] {
        // The predicate still answers true, so the null result comes from the invalidation and not
        // from a cancellation.
        if (++*asked == 4) cached->invalidate();
        return true;
    };
    clearLog();
    EXPECT_EQ(Bridge::resolveElement(ax, item(5), cached, numbers, invalidatesLate), nullptr);
    // An element lost during its own check ends the call. The window list is not searched, unlike
    // for an element that was already invalidated at the start.
    EXPECT_EQ(count("copyAttributeValue pid=10 element=0 AXWindows"), 0u);
}

TEST_F(BridgeTests, SelectionSnapshotReadsMainThenFocusedAndFailsOnRealErrors) {
    const AXElement target = open(5);
    open(6);
    desktop.focus(6);
    // Main moves to window 5 while the focus stays on 6, so the two reads must give different
    // windows.
    ASSERT_EQ(ax.setAttributeValue(target, "AXMain", AXValue(true)), AXErrorCode::success);
    clearLog();
    const auto snapshot = Bridge::selectionSnapshot(ax, item(5), RegistryAXElement(target), numbers, always);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->expectedWindowNumber, 5);
    EXPECT_TRUE(snapshot->targetAvailable);
    // The second field tells the target apart: true for window 5, false for window 6 below.
    EXPECT_EQ(snapshot->mainWindow, (RegistryWindowFocusCandidate{5, true, true, false, false, false, true}));
    EXPECT_EQ(snapshot->focusedWindow, (RegistryWindowFocusCandidate{6, false, true, false, false, false, true}));
    // Only the main and the focused window were read, so the snapshot does not claim to know the
    // application's other windows.
    EXPECT_FALSE(snapshot->hasCompleteWindowClassification);
    EXPECT_TRUE(snapshot->primaryWindows.empty());
    const auto reads = calls({"copyAttributeValue pid=10 element=0"});
    EXPECT_EQ(reads, (std::vector<std::string>{"copyAttributeValue pid=10 element=0 AXMainWindow",
                                               "copyAttributeValue pid=10 element=0 AXFocusedWindow"}));

    // With noValue no window has the focus, which is a valid state: the snapshot exists and just
    // lacks a focused window.
    bendRead("AXFocusedWindow", std::nullopt, AXErrorCode::noValue, std::nullopt, 1);
    const auto noFocus = Bridge::selectionSnapshot(ax, item(5), RegistryAXElement(target), numbers, always);
    ASSERT_TRUE(noFocus);
    EXPECT_FALSE(noFocus->focusedWindow);
    // Each of these leaves the focus unknown, even success without a value. The whole snapshot is
    // then dropped, so that a failed read is not taken for "no focus".
    for (const AXError error : {AXErrorCode::cannotComplete, AXErrorCode::failure, AXErrorCode::success}) {
        bendRead("AXFocusedWindow", std::nullopt, error, std::nullopt, 1);
        EXPECT_EQ(Bridge::selectionSnapshot(ax, item(5), RegistryAXElement(target), numbers, always), std::nullopt) << error;
    }
}
