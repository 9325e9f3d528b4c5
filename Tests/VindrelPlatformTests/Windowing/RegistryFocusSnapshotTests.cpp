#include <gtest/gtest.h>

#include "VindrelCore/Support/Logger.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/Windowing/RegistryAccessibilityBridge.hpp"
#include "VindrelPlatform/Windowing/RegistryBlockingAXExecutor.hpp"
#include "VindrelPlatformTests/Support/FakeAccessibility.hpp"
#include "VindrelPlatformTests/Support/FakeWindowList.hpp"

using namespace vindrel;
using test_support::FakeAccessibility;
using test_support::FakeWindowList;
using Bridge = RegistryAccessibilityBridge;
using Candidate = RegistryWindowFocusCandidate;

namespace {

constexpr std::int32_t pid = 10;

WindowItem item(std::optional<std::int64_t> number) {
    WindowItem window;
    window.identity.processIdentifier = pid;
    window.identity.windowNumber = number;
    return window;
}

// A classified window: number, matches the target, primary, blocking modal.
Candidate candidate(std::optional<std::int64_t> number, bool target, bool primary, bool modal) {
    return Candidate{number, target, primary, modal, false, false, true};
}

Task<std::optional<std::optional<RegistryWindowFocusRead>>> readOn(RegistryBlockingAXExecutor* executor,
                                                                  FakeAccessibility* ax, FakeWindowList* list,
                                                                  NativeWindowIDProvider provider) {
    auto read = co_await executor->run(pid, [ax, list, provider](RegistryAXCancellation& cancellation) {
        return Bridge::readFocusSnapshot(*ax, *list, pid, std::nullopt, nullptr, provider,
                                         [&cancellation] { return cancellation.shouldContinue(); });
    });
    co_return read;
}

struct FocusReadFixture : ::testing::Test {
    FakeAccessibility ax;
    FakeWindowList list;
    NativeWindowIDProvider numbers{{}, false, ax};

    std::optional<RegistryWindowFocusRead> read(std::optional<WindowItem> requested = std::nullopt,
                                                std::shared_ptr<RegistryAXElement> target = nullptr) {
        return Bridge::readFocusSnapshot(ax, list, pid, requested, std::move(target), numbers, [] { return true; });
    }
};

}  // namespace

TEST_F(FocusReadFixture, FastPathCostsTheFocusedWindowsClassificationAndOneOnScreenList) {
    const AXElement focused = ax.addWindow(pid, 5);
    ax.addWindow(pid, 6);
    ax.focus(focused);
    list.onScreen(pid, {5, 6});
    const auto result = read();
    ASSERT_TRUE(result);
    EXPECT_EQ(ax.calls(), (std::vector<std::string>{"get 10/0 AXFocusedWindow", "get 10/5 AXRole", "get 10/5 AXSubrole",
                                                    "number 10/5", "get 10/5 AXModal"}));
    EXPECT_EQ(list.options, std::vector<std::uint32_t>{0x11});
    RegistryWindowFocusSnapshot expected;
    expected.focusedWindow = candidate(5, false, true, false);
    expected.hasCompleteWindowClassification = true;
    // The focused-window worker's read: no item, no target.
    EXPECT_EQ(result->snapshot, expected);
    ASSERT_NE(result->focusedElement, nullptr);
    EXPECT_EQ(result->focusedElement->value(), focused);
    EXPECT_FALSE(result->focusedElement->isInvalidated());
}

TEST_F(FocusReadFixture, AFocusedSheetOrAnEmptyScreenDecidesAlone) {
    const AXElement sheet = ax.addWindow(pid, 7, "AXSheet", "AXUnknown");
    ax.addWindow(pid, 5);
    ax.focus(sheet);
    list.onScreen(pid, {5, 7});
    auto result = read(item(5), RegistryAXElement::make(FakeAccessibility::window(pid, 5)));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->snapshot.focusedWindow, candidate(7, false, false, true));
    EXPECT_FALSE(result->snapshot.mainWindow);
    EXPECT_TRUE(result->snapshot.primaryWindows.empty());
    EXPECT_TRUE(result->snapshot.targetAvailable);
    EXPECT_EQ(result->snapshot.expectedWindowNumber, 5);

    ax.focus(FakeAccessibility::window(pid, 5));
    list.onScreen(pid + 1, {5});
    result = read();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->snapshot.focusedWindow, candidate(5, false, true, false));
    EXPECT_EQ(list.options.size(), 2u);
    EXPECT_EQ(ax.callCount("get 10/0 AXMainWindow"), 0u);
}

TEST_F(FocusReadFixture, AFocusedWindowBehindAnotherForcesTheFullReadAndLogsTheConflict) {
    const AXElement focused = ax.addWindow(pid, 5);
    const AXElement front = ax.addWindow(pid, 6);
    ax.focus(focused);
    ax.makeMain(focused);
    list.onScreen(pid, {6, 5});
    ScopedLogCapture capture;
    const auto result = read(item(5), nullptr);
    ASSERT_TRUE(result);
    const auto& snapshot = result->snapshot;
    EXPECT_EQ(snapshot.focusedWindow, candidate(5, true, true, false));
    EXPECT_EQ(snapshot.mainWindow, candidate(5, true, true, false));
    EXPECT_EQ(snapshot.primaryWindows,
              (std::vector<Candidate>{candidate(5, true, true, false), candidate(6, false, true, false)}));
    EXPECT_EQ(snapshot.frontToBackOnScreenWindowNumbers, (std::vector<std::int64_t>{6, 5}));
    EXPECT_TRUE(snapshot.targetAvailable);
    EXPECT_TRUE(snapshot.hasCompleteWindowClassification);
    EXPECT_EQ(list.options.size(), 2u);
    EXPECT_EQ(result->focusedElement->value(), focused);
    (void)front;
    EXPECT_EQ(capture.sink().messages(),
              std::vector<std::string>{"Focus evidence conflict pid=10 focusedAX=5 frontPrimaryCG=6 requested=5"});
    EXPECT_EQ(capture.sink().entries().at(0).category, "WindowFocusProbe");
}

TEST_F(FocusReadFixture, BlockingModalsCountOnScreenAndNotMinimised) {
    ax.focus(ax.addWindow(pid, 5));
    ax.addWindow(pid, 6);
    const AXElement minimisedModal = ax.addWindow(pid, 8);
    ax.value(minimisedModal, "AXModal", true);
    ax.value(minimisedModal, "AXMinimized", true);
    const AXElement offScreenSheet = ax.addWindow(pid, 11, "AXSheet", "");
    const AXElement unreadableSheet = ax.addWindow(pid, 9, "AXSheet", "");
    ax.fail(unreadableSheet, "AXMinimized", AXErrorCode::cannotComplete);
    list.onScreen(pid, {6, 5, 8, 9});
    auto result = read();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->snapshot.blockingModalWindow, candidate(9, false, false, true));
    EXPECT_EQ(ax.callCount("get 10/8 AXMinimized"), 1u);
    EXPECT_EQ(ax.callCount("get 10/11 AXMinimized"), 0u);
    (void)offScreenSheet;

    // A modal without a number counts only as the focused or the main window.
    const AXElement numberless = ax.addWindow(pid, 12, "AXWindow", "AXSystemDialog");
    ax.numbers[numberless] = {AXErrorCode::success, 0};
    ax.value(unreadableSheet, "AXMinimized", true);
    result = read();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->snapshot.blockingModalWindow);
    ax.makeMain(numberless);
    result = read();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->snapshot.blockingModalWindow, candidate(std::nullopt, false, false, true));
}

TEST_F(FocusReadFixture, PrimaryWindowsReportTheirOwnFocusOnlyWhenNoneIsOnScreen) {
    ax.fail(FakeAccessibility::app(pid), "AXFocusedWindow", AXErrorCode::noValue);
    const AXElement first = ax.addWindow(pid, 5);
    const AXElement second = ax.addWindow(pid, 6);
    ax.addWindow(pid, 7, "AXWindow", "AXDialog");
    ax.value(first, "AXFocused", true);
    ax.value(second, "AXMain", 1.0);
    list.onScreen(pid, {7});
    auto result = read();
    ASSERT_TRUE(result);
    Candidate focusedFirst = candidate(5, false, true, false);
    focusedFirst.reportsFocused = true;
    Candidate mainSecond = candidate(6, false, true, false);
    mainSecond.reportsMain = true;
    EXPECT_EQ(result->snapshot.primaryWindows, (std::vector<Candidate>{focusedFirst, mainSecond}));
    EXPECT_EQ(ax.callCount("get 10/7 AXFocused"), 0u);
    // The worker's read on the full path.
    EXPECT_FALSE(result->snapshot.targetAvailable);
    EXPECT_EQ(result->snapshot.expectedWindowNumber, std::nullopt);
    EXPECT_EQ(result->focusedElement, nullptr);

    list.onScreen(pid, {6});
    ax.clearCalls();
    result = read();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->snapshot.primaryWindows,
              (std::vector<Candidate>{candidate(5, false, true, false), candidate(6, false, true, false)}));
    EXPECT_EQ(ax.callCount("get 10/5 AXFocused"), 0u);
    EXPECT_EQ(ax.callCount("get 10/6 AXMain"), 0u);
}

TEST_F(FocusReadFixture, TheTargetElementComesFromTheNumberedWindowOrAListThatHoldsIt) {
    ax.fail(FakeAccessibility::app(pid), "AXFocusedWindow", AXErrorCode::noValue);
    const AXElement five = ax.addWindow(pid, 5);
    ax.addWindow(pid, 6);
    list.onScreen(pid, {5, 6});
    const auto unlisted = RegistryAXElement::make(FakeAccessibility::window(pid, 99));

    auto result = read(item(6), unlisted);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->snapshot.targetAvailable);
    EXPECT_TRUE(result->snapshot.primaryWindows.at(1).matchesTargetElement);
    EXPECT_FALSE(result->snapshot.primaryWindows.at(0).matchesTargetElement);

    result = read(item(std::nullopt), RegistryAXElement::make(five));
    EXPECT_TRUE(result->snapshot.targetAvailable);
    EXPECT_TRUE(result->snapshot.primaryWindows.at(0).matchesTargetElement);
    result = read(item(std::nullopt), unlisted);
    EXPECT_FALSE(result->snapshot.targetAvailable);
    result = read(item(42), unlisted);
    EXPECT_FALSE(result->snapshot.targetAvailable);

    // An unread list keeps the given element and leaves the classification incomplete.
    ax.fail(FakeAccessibility::app(pid), "AXWindows", AXErrorCode::cannotComplete);
    result = read(item(6), unlisted);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->snapshot.targetAvailable);
    EXPECT_TRUE(result->snapshot.primaryWindows.empty());
    EXPECT_FALSE(result->snapshot.hasCompleteWindowClassification);
}

TEST_F(FocusReadFixture, UnavailableEvidenceIsLoggedWithMinusOneForWhatIsAbsent) {
    ax.fail(FakeAccessibility::app(pid), "AXFocusedWindow", AXErrorCode::invalidUIElement);
    ax.answer(FakeAccessibility::app(pid), "AXMainWindow", {AXErrorCode::success, std::nullopt});
    const AXElement five = ax.addWindow(pid, 5);
    ax.addWindow(pid, 6);
    ax.addWindow(pid, 7, "AXWindow", "AXFloatingWindow");
    ScopedLogCapture capture;
    list.onScreen(pid, {});
    read(item(5));
    list.onScreen(pid, {7});
    read(item(std::nullopt), RegistryAXElement::make(five));
    EXPECT_EQ(capture.sink().messages(),
              (std::vector<std::string>{
                  "Focus evidence unavailable window=5 focusedAX=-25202 mainAX=-25200 primary=2 frontCG=-1",
                  "Focus evidence unavailable window=-1 focusedAX=-25202 mainAX=-25200 primary=2 frontCG=7"}));
}

TEST_F(FocusReadFixture, CancellationAtACheckpointGivesNone) {
    ax.focus(ax.addWindow(pid, 5));
    ax.addWindow(pid, 6);
    list.onScreen(pid, {6, 5});
    for (int answers = 0; answers < 8; ++answers) {
        auto left = std::make_shared<int>(answers);
        EXPECT_EQ(Bridge::readFocusSnapshot(ax, list, pid, std::nullopt, nullptr, numbers, [left] { return (*left)-- > 0; }),
                  std::nullopt)
            << answers;
    }
}

TEST(FocusReadCostTests, ASlowApplicationCostsTheTimeoutPerCallAndNoMore) {
    FakeAccessibility ax;
    FakeWindowList list;
    ax.focus(ax.addWindow(pid, 5));
    ax.latency[pid] = 1.0;
    ManualExecutor main;
    auto executor = RegistryBlockingAXExecutor::make(RegistryAXExecutors::focus, RegistryBlockingAXExecutor::Mode::manual, &main);
    auto handle = spawn(main, readOn(executor.get(), &ax, &list, NativeWindowIDProvider({}, false, ax)));
    main.runUntilIdle();
    executor->runReady();
    // Three calls to the application element, each cut off at 0.2 s: focused window, main window, windows.
    EXPECT_EQ(ax.calls(), (std::vector<std::string>{"get 10/0 AXFocusedWindow", "get 10/0 AXMainWindow",
                                                    "get 10/0 AXWindows"}));
    main.advance(0.599);
    EXPECT_FALSE(handle.isFinished());
    main.advance(0.002);
    ASSERT_TRUE(handle.isFinished());
    const auto read = handle.value();
    ASSERT_TRUE(read && *read && **read);
    EXPECT_FALSE((**read)->snapshot.focusedWindow);
    EXPECT_FALSE((**read)->snapshot.hasCompleteWindowClassification);
}
