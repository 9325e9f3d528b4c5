#include <gtest/gtest.h>

#include "VindrelCore/Support/Logger.hpp"
#include "VindrelPlatform/Windowing/RegistryAccessibilityBridge.hpp"
#include "VindrelPlatformTests/Support/FakeAccessibility.hpp"

using namespace vindrel;
using test_support::FakeAccessibility;
using Bridge = RegistryAccessibilityBridge;

namespace {

constexpr std::int32_t pid = 10;

const RegistryAXShouldContinue always = [] { return true; };
const RegistryAXShouldContinue never = [] { return false; };

// Answers true for its first `count` questions, false from then on.
RegistryAXShouldContinue continuesFor(int count) {
    auto left = std::make_shared<int>(count);
    return [left] { return (*left)-- > 0; };
}

WindowItem item(std::optional<std::int64_t> number, std::int32_t process = pid) {
    WindowItem window;
    window.identity.processIdentifier = process;
    window.identity.windowNumber = number;
    return window;
}

struct BridgeFixture : ::testing::Test {
    FakeAccessibility ax;
    NativeWindowIDProvider numbers{{}, false, ax};
    NativeWindowIDProvider noNumbers;
};

}  // namespace

TEST_F(BridgeFixture, StringReadsMapErrorsAsTheTableSays) {
    const AXElement window = FakeAccessibility::window(pid, 5);
    // One row of the table: what the application answers, what the reader makes of it.
    const auto row = [&](AXError error, std::optional<AXValue> value, const RegistryAXStringRead& expected) {
        ax.answer(window, "AXTitle", AXAttributeRead{error, std::move(value)});
        EXPECT_EQ(Bridge::readStringAttribute(ax, "AXTitle", window, always), expected) << "error " << error;
    };
    row(AXErrorCode::success, AXValue(std::string("Report")), RegistryAXStringRead::text("Report"));
    row(AXErrorCode::success, AXValue(3.0), RegistryAXStringRead::failed(-25200));
    row(AXErrorCode::success, AXValue(true), RegistryAXStringRead::failed(-25200));
    row(AXErrorCode::success, std::nullopt, RegistryAXStringRead::failed(-25200));
    row(AXErrorCode::noValue, std::nullopt, RegistryAXStringRead::absent());
    row(AXErrorCode::attributeUnsupported, std::nullopt, RegistryAXStringRead::absent());
    row(AXErrorCode::invalidUIElement, std::nullopt, RegistryAXStringRead::failed(-25202));
    row(AXErrorCode::cannotComplete, std::nullopt, RegistryAXStringRead::failed(-25204));
    EXPECT_EQ(*RegistryAXStringRead::absent().textOrEmpty(), "");
    EXPECT_EQ(RegistryAXStringRead::failed(-25200).textOrEmpty(), nullptr);
}

TEST_F(BridgeFixture, ACancelledReadMakesNoCall) {
    const AXElement window = ax.addWindow(pid, 5);
    ax.focus(window);
    ax.value(window, "AXModal", true);
    EXPECT_EQ(Bridge::readStringAttribute(ax, "AXRole", window, never), RegistryAXStringRead::failed(-25200));
    EXPECT_FALSE(Bridge::boolAttribute(ax, "AXModal", window, never));
    EXPECT_EQ(Bridge::elementAttributeRead(ax, "AXFocusedWindow", FakeAccessibility::app(pid), never),
              (Bridge::ElementAttributeRead{std::nullopt, -25200}));
    EXPECT_EQ(Bridge::resolveElement(ax, item(5), RegistryAXElement::make(window), numbers, never), nullptr);
    EXPECT_EQ(Bridge::selectionSnapshot(ax, item(5), RegistryAXElement(window), numbers, never), std::nullopt);
    EXPECT_EQ(Bridge::selectWindowForActivation(ax, RegistryAXElement(window), std::nullopt, never),
              RegistryWindowPreparationResult{});
    EXPECT_EQ(ax.callCount(), 0u);
}

TEST_F(BridgeFixture, ElementReadsKeepTheirErrorAndGiveTheChildItsTimeout) {
    const AXElement application = FakeAccessibility::app(pid);
    const AXElement window = FakeAccessibility::window(pid, 5);
    ax.value(application, "AXFocusedWindow", window);
    EXPECT_EQ(Bridge::elementAttributeRead(ax, "AXFocusedWindow", application, always),
              (Bridge::ElementAttributeRead{window, 0}));
    EXPECT_EQ(ax.timeout(window), 0.2f);

    ax.fail(application, "AXMainWindow", AXErrorCode::noValue);
    EXPECT_EQ(Bridge::elementAttributeRead(ax, "AXMainWindow", application, always).error, -25212);
    ax.value(application, "AXMainWindow", std::string("not an element"));
    EXPECT_EQ(Bridge::elementAttributeRead(ax, "AXMainWindow", application, always),
              (Bridge::ElementAttributeRead{std::nullopt, -25200}));
    EXPECT_EQ(Bridge::elementAttribute(ax, "AXMainWindow", application), std::nullopt);
    const AXElement closeButton{pid, 900};
    ax.value(window, "AXCloseButton", closeButton);
    EXPECT_EQ(Bridge::elementAttribute(ax, "AXCloseButton", window), closeButton);
    EXPECT_EQ(ax.timeout(closeButton), 0.2f);
}

TEST_F(BridgeFixture, WindowListFailedDiffersFromEmpty) {
    const AXElement application = FakeAccessibility::app(pid);
    ax.fail(application, "AXWindows", AXErrorCode::invalidUIElement);
    EXPECT_EQ(Bridge::currentWindowsResult(ax, application), std::nullopt);
    ax.fail(application, "AXWindows", AXErrorCode::noValue);
    EXPECT_EQ(Bridge::currentWindowsResult(ax, application), std::nullopt);
    ax.answer(application, "AXWindows", {AXErrorCode::success, std::nullopt});
    EXPECT_EQ(Bridge::currentWindowsResult(ax, application), std::vector<AXElement>{});
    ax.value(application, "AXWindows", std::string("windows"));
    EXPECT_EQ(Bridge::currentWindowsResult(ax, application), std::nullopt);

    const std::vector<AXElement> windows{{pid, 5}, {pid, 6}};
    ax.value(application, "AXWindows", windows);
    EXPECT_EQ(Bridge::currentWindowsResult(ax, application), windows);
    EXPECT_EQ(ax.timeout(windows[1]), 0.2f);
}

TEST_F(BridgeFixture, FrontmostStateIsOnlyABoolean) {
    const AXElement application = FakeAccessibility::app(pid);
    ax.value(application, "AXFrontmost", true);
    EXPECT_EQ(Bridge::applicationFrontmostState(ax, pid), true);
    EXPECT_EQ(ax.timeout(application), 0.2f);
    ax.value(application, "AXFrontmost", false);
    EXPECT_EQ(Bridge::applicationFrontmostState(ax, pid), false);
    ax.value(application, "AXFrontmost", 1.0);
    EXPECT_EQ(Bridge::applicationFrontmostState(ax, pid), std::nullopt);
    ax.value(application, "AXFrontmost", std::string("yes"));
    EXPECT_EQ(Bridge::applicationFrontmostState(ax, pid), std::nullopt);
    ax.fail(application, "AXFrontmost", AXErrorCode::noValue);
    EXPECT_EQ(Bridge::applicationFrontmostState(ax, pid), std::nullopt);
}

TEST_F(BridgeFixture, PreparationMakesMainRestoresOnlyAMinimisedWindowAndFocuses) {
    const AXElement window = ax.addWindow(pid, 5);
    ax.value(window, "AXMinimized", false);
    EXPECT_EQ(Bridge::selectWindowForActivation(ax, RegistryAXElement(window), std::nullopt, always),
              (RegistryWindowPreparationResult{.restoredMinimized = false, .madeMain = true, .raised = false, .setFocused = true}));
    EXPECT_EQ(ax.calls(), (std::vector<std::string>{"set 10/5 AXMain", "get 10/5 AXMinimized", "set 10/5 AXFocused"}));

    ax.clearCalls();
    ax.value(window, "AXMinimized", 1.0);
    ax.setFailures[window]["AXMain"] = AXErrorCode::cannotComplete;
    EXPECT_EQ(Bridge::selectWindowForActivation(ax, RegistryAXElement(window), std::nullopt, always),
              (RegistryWindowPreparationResult{.restoredMinimized = true, .madeMain = false, .raised = false, .setFocused = true}));
    EXPECT_EQ(ax.copyAttributeValue(window, "AXMinimized").value, AXValue(false));
}

TEST_F(BridgeFixture, CancellationBetweenPreparationStepsKeepsEarlierResults) {
    const AXElement window = ax.addWindow(pid, 5);
    ax.value(window, "AXMinimized", true);
    // The first step runs; the cancellation lands before the second.
    EXPECT_EQ(Bridge::selectWindowForActivation(ax, RegistryAXElement(window), std::nullopt, continuesFor(1)),
              (RegistryWindowPreparationResult{.restoredMinimized = false, .madeMain = true, .raised = false, .setFocused = false}));
    EXPECT_EQ(ax.calls(), std::vector<std::string>{"set 10/5 AXMain"});
    // Cancelled inside the restore step, after its read: nothing is written.
    ax.clearCalls();
    EXPECT_EQ(Bridge::selectWindowForActivation(ax, RegistryAXElement(window), std::nullopt, continuesFor(2)),
              (RegistryWindowPreparationResult{.restoredMinimized = false, .madeMain = true, .raised = false, .setFocused = false}));
    EXPECT_EQ(ax.calls(), (std::vector<std::string>{"set 10/5 AXMain", "get 10/5 AXMinimized"}));
}

TEST_F(BridgeFixture, PreparationStagesAreRecordedOnlyWithATraceWhileTracing) {
    const AXElement window = ax.addWindow(pid, 5);
    const RegistryActivationTraceSwitches on{true, false, false};
    const RegistryActivationTraceSwitches off{};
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
    Bridge::selectWindowForActivation(ax, RegistryAXElement(window), trace, continuesFor(2));
    const auto messages = capture.sink().messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0],
              "request=00000000-0000-0000-0000-000000000007 pid=10 window=5 stage=prepare.main elapsedMS=500.000000 "
              "durationMS=0.000000");
    EXPECT_NE(messages[1].find("stage=prepare.restore "), std::string::npos);
}

TEST_F(BridgeFixture, ResolveNeedsTheItemsWindowNumberEvenWithACachedElement) {
    auto cached = RegistryAXElement::make(ax.addWindow(pid, 5));
    EXPECT_EQ(Bridge::resolveElement(ax, item(std::nullopt), cached, numbers, always), nullptr);
    EXPECT_EQ(ax.callCount(), 0u);
}

TEST_F(BridgeFixture, ResolveReusesAValidPrimaryCachedElement) {
    const AXElement window = ax.addWindow(pid, 5);
    auto cached = RegistryAXElement::make(window);
    EXPECT_EQ(Bridge::resolveElement(ax, item(5), cached, numbers, always), cached);
    EXPECT_EQ(ax.timeout(window), 0.2f);
    EXPECT_EQ(ax.calls(), (std::vector<std::string>{"get 10/5 AXRole", "get 10/5 AXSubrole", "number 10/5"}));
    // Without a number lookup the kept element is trusted while it is primary and valid.
    EXPECT_EQ(Bridge::resolveElement(ax, item(5), cached, noNumbers, always), cached);
    ax.numbers[window] = {AXErrorCode::failure, 0};
    EXPECT_EQ(Bridge::resolveElement(ax, item(5), cached, numbers, always), cached);
}

TEST_F(BridgeFixture, ResolveSearchesTheWindowsWhenTheCachedElementCannotServe) {
    const AXElement sheet = ax.addWindow(pid, 7, "AXSheet", "");
    const AXElement other = ax.addWindow(pid, 6);
    // A dialog under the wanted number comes first and is passed over.
    const AXElement dialog = ax.addWindow(pid, 55, "AXWindow", "AXSystemDialog");
    ax.numbers[dialog] = {AXErrorCode::success, 5};
    const AXElement wanted = ax.addWindow(pid, 5);

    auto fromSheet = Bridge::resolveElement(ax, item(5), RegistryAXElement::make(sheet), numbers, always);
    ASSERT_NE(fromSheet, nullptr);
    EXPECT_EQ(fromSheet->value(), wanted);

    auto renumbered = RegistryAXElement::make(other);
    auto fresh = Bridge::resolveElement(ax, item(5), renumbered, numbers, always);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, renumbered);
    EXPECT_EQ(fresh->value(), wanted);

    auto invalidated = RegistryAXElement::make(wanted);
    invalidated->invalidate();
    fresh = Bridge::resolveElement(ax, item(5), invalidated, numbers, always);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, invalidated);
    EXPECT_FALSE(fresh->isInvalidated());
    // Without the lookup the fresh path finds nothing.
    EXPECT_EQ(Bridge::resolveElement(ax, item(5), invalidated, noNumbers, always), nullptr);
    EXPECT_EQ(Bridge::resolveElement(ax, item(9), nullptr, numbers, always), nullptr);
    ax.fail(FakeAccessibility::app(pid), "AXWindows", AXErrorCode::cannotComplete);
    EXPECT_EQ(Bridge::resolveElement(ax, item(5), nullptr, numbers, always), nullptr);
}

TEST_F(BridgeFixture, ResolveSkipsUnreadableWindowsAndStopsAtTheFirstMatch) {
    const AXElement unreadable = ax.addWindow(pid, 50);
    ax.numbers[unreadable] = {AXErrorCode::success, 5};
    ax.fail(unreadable, "AXSubrole", AXErrorCode::cannotComplete);
    const AXElement first = ax.addWindow(pid, 51);
    ax.numbers[first] = {AXErrorCode::success, 5};
    ax.addWindow(pid, 8);
    auto found = Bridge::resolveElement(ax, item(5), nullptr, numbers, always);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->value(), first);
    EXPECT_EQ(ax.callCount("number"), 2u);
    EXPECT_EQ(ax.callCount("get 10/8"), 0u);
}

TEST_F(BridgeFixture, ACachedElementInvalidatedMeanwhileGivesNone) {
    auto cached = RegistryAXElement::make(ax.addWindow(pid, 5));
    // The fourth question comes after the classification, just before the number lookup.
    auto asked = std::make_shared<int>(0);
    const RegistryAXShouldContinue invalidatesLate = [asked, cached] {
        if (++*asked == 4) cached->invalidate();
        return true;
    };
    EXPECT_EQ(Bridge::resolveElement(ax, item(5), cached, numbers, invalidatesLate), nullptr);
    EXPECT_EQ(ax.callCount("get 10/0 AXWindows"), 0u);
}

TEST_F(BridgeFixture, SelectionSnapshotReadsMainThenFocusedAndFailsOnRealErrors) {
    const AXElement target = ax.addWindow(pid, 5);
    const AXElement other = ax.addWindow(pid, 6);
    ax.makeMain(target);
    ax.focus(other);
    const auto snapshot = Bridge::selectionSnapshot(ax, item(5), RegistryAXElement(target), numbers, always);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->expectedWindowNumber, 5);
    EXPECT_TRUE(snapshot->targetAvailable);
    EXPECT_EQ(snapshot->mainWindow, (RegistryWindowFocusCandidate{5, true, true, false, false, false, true}));
    EXPECT_EQ(snapshot->focusedWindow, (RegistryWindowFocusCandidate{6, false, true, false, false, false, true}));
    EXPECT_FALSE(snapshot->hasCompleteWindowClassification);
    EXPECT_TRUE(snapshot->primaryWindows.empty());
    EXPECT_EQ(ax.calls().at(0), "get 10/0 AXMainWindow");
    EXPECT_EQ(ax.calls().at(1), "get 10/0 AXFocusedWindow");

    ax.fail(FakeAccessibility::app(pid), "AXFocusedWindow", AXErrorCode::noValue);
    const auto noFocus = Bridge::selectionSnapshot(ax, item(5), RegistryAXElement(target), numbers, always);
    ASSERT_TRUE(noFocus);
    EXPECT_FALSE(noFocus->focusedWindow);
    for (const AXError error : {AXErrorCode::cannotComplete, AXErrorCode::failure}) {
        ax.fail(FakeAccessibility::app(pid), "AXFocusedWindow", error);
        EXPECT_EQ(Bridge::selectionSnapshot(ax, item(5), RegistryAXElement(target), numbers, always), std::nullopt);
    }
    ax.answer(FakeAccessibility::app(pid), "AXFocusedWindow", {AXErrorCode::success, std::nullopt});
    EXPECT_EQ(Bridge::selectionSnapshot(ax, item(5), RegistryAXElement(target), numbers, always), std::nullopt);
}
