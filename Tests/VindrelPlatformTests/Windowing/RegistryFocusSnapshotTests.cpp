/*
 * Checks how the focused window of one process is read from a simulated desktop, by comparing both
 * the resulting snapshot and the calls it took. Each test opens and places windows, bends single
 * replies where needed, and then reads. When the application names a focused window, that window
 * decides alone after a few calls; otherwise the read goes on to the main window, the window list
 * and the on-screen list. Most tests call the read directly with a check that lets it continue,
 * while the slow-application test sends it through an executor in virtual time.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Domain/Windowing/RegistryWindowFocusVerificationPolicy.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/Windowing/RegistryAccessibilityBridge.hpp"
#include "VindrelPlatform/Windowing/RegistryBlockingAXExecutor.hpp"
#include "VindrelPlatformTests/Support/AccessibilityDesktopFixture.hpp"

using namespace vindrel;
using test_support::AccessibilityDesktopFixture;
using test_support::SimulatedFault;
using Bridge = RegistryAccessibilityBridge;
using Candidate = RegistryWindowFocusCandidate;

namespace {

constexpr std::int32_t pid = AccessibilityDesktopFixture::pid;

// An empty number stands for a requested window whose number is unknown, so that only its element
// can identify it.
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

using FocusRead = std::optional<RegistryWindowFocusRead>;

// The focused-window worker's read of the process, on an executor.
Task<std::optional<FocusRead>> readOn(RegistryBlockingAXExecutor* executor, SystemInterfaces system,
                                      NativeWindowIDProvider provider) {
    // A named work value: g++ 12 destroys a lambda temporary inside a co_await expression twice.
    std::function<FocusRead(RegistryAXCancellation&)> work = [system, provider](RegistryAXCancellation& cancellation) {
        return Bridge::readFocusSnapshot(*system.accessibility, *system.windowList, pid, std::nullopt, nullptr, provider,
                                         [&cancellation] { return cancellation.shouldContinue(); });
    };
    auto read = co_await executor->run(pid, work);
    co_return read;
}

struct FocusReadTests : AccessibilityDesktopFixture {
    // The defaults ask for no particular window, and the check lets the read run to its end.
    FocusRead read(std::optional<WindowItem> requested = std::nullopt, std::shared_ptr<RegistryAXElement> target = nullptr) {
        return Bridge::readFocusSnapshot(ax, windowList, pid, requested, std::move(target), numbers, [] { return true; });
    }
    // Puts the window in front without touching focus.
    void raise(std::uint32_t number) { ASSERT_EQ(ax.performAction(AXElement{pid, number}, "AXRaise"), AXErrorCode::success); }
    // Goes through the same accessibility interface that the read uses, so the desktop's own state
    // changes and no reply is bent.
    void makeMain(std::uint32_t number) {
        ASSERT_EQ(ax.setAttributeValue(AXElement{pid, number}, "AXMain", AXValue(true)), AXErrorCode::success);
    }
};

}  // namespace

TEST_F(FocusReadTests, FastPathCostsTheFocusedWindowsClassificationAndOneOnScreenList) {
    open(6);
    const AXElement focused = open(5);
    desktop.focus(5);
    // Drops the calls made by the setup, so the list below holds those of the read alone.
    clearLog();
    const auto result = read();
    ASSERT_TRUE(result);
    // Window 6 is not asked for anything, and neither the main window nor the window list is read,
    // because the focused window settled the question.
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           "copyAttributeValue pid=10 element=0 AXFocusedWindow", "copyAttributeValue pid=10 element=5 AXRole",
                           "copyAttributeValue pid=10 element=5 AXSubrole", "getWindowNumber pid=10 element=5",
                           "copyAttributeValue pid=10 element=5 AXModal", "copyWindowInfo options=17 relativeTo=0"}));
    RegistryWindowFocusSnapshot expected;
    // The target flag is false because no element was given to compare with.
    expected.focusedWindow = candidate(5, false, true, false);
    expected.hasCompleteWindowClassification = true;
    // The focused-window worker's read: no item, no target.
    EXPECT_EQ(result->snapshot, expected);
    ASSERT_NE(result->focusedElement, nullptr);
    EXPECT_EQ(result->focusedElement->value(), focused);
    EXPECT_FALSE(result->focusedElement->isInvalidated());
}

TEST_F(FocusReadTests, AFocusedSheetOrAnEmptyScreenDecidesAlone) {
    open(5);
    open(7, "AXSheet", "AXUnknown");
    desktop.focus(7);
    // Window 5 is now stacked above the sheet, so the result must come from the focus and not from
    // the stacking.
    raise(5);
    auto result = read(item(5), RegistryAXElement::make(AXElement{pid, 5}));
    ASSERT_TRUE(result);
    // The requested window 5 is available, yet the evidence is the sheet: a blocking modal that is
    // neither the target nor primary.
    EXPECT_EQ(result->snapshot.focusedWindow, candidate(7, false, false, true));
    EXPECT_FALSE(result->snapshot.mainWindow);
    EXPECT_TRUE(result->snapshot.primaryWindows.empty());
    EXPECT_TRUE(result->snapshot.targetAvailable);
    EXPECT_EQ(result->snapshot.expectedWindowNumber, 5);

    desktop.focus(5);
    // With both windows on another space the on-screen list has neither of them, and the focused
    // window still decides without a fall back to the main window.
    desktop.moveToSpace(5, 2);
    desktop.moveToSpace(7, 2);
    clearLog();
    result = read();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->snapshot.focusedWindow, candidate(5, false, true, false));
    EXPECT_EQ(count("copyWindowInfo"), 1u);
    EXPECT_EQ(count("copyAttributeValue pid=10 element=0 AXMainWindow"), 0u);
}

TEST_F(FocusReadTests, AFocusedWindowStackedBelowAnotherOfItsApplicationStillDecidesAlone) {
    // Some window managers keep a window stacked above the one with the input focus; the focus is the evidence.
    open(5);
    open(6);
    desktop.focus(5);
    raise(6);
    ScopedLogCapture capture;
    clearLog();
    // Requesting by number without an element fills the expected number but does not mark the
    // focused window as the target.
    const auto result = read(item(5), nullptr);
    ASSERT_TRUE(result);
    RegistryWindowFocusSnapshot expected;
    expected.expectedWindowNumber = 5;
    expected.focusedWindow = candidate(5, false, true, false);
    expected.hasCompleteWindowClassification = true;
    EXPECT_EQ(result->snapshot, expected);
    EXPECT_EQ(count("copyWindowInfo"), 1u);
    EXPECT_EQ(count("copyAttributeValue pid=10 element=0 AXMainWindow"), 0u);
    EXPECT_TRUE(capture.sink().messages().empty());
    // The policy accepts this snapshot as it is and reports window 5, although window 6 is in
    // front.
    const auto observed = RegistryWindowFocusVerificationPolicy::observedFocus(result->snapshot);
    ASSERT_TRUE(observed);
    EXPECT_EQ(observed->windowNumber, 5);
}

TEST_F(FocusReadTests, BlockingModalsCountOnScreenAndNotMinimised) {
    open(9, "AXSheet", "");
    open(11, "AXSheet", "");
    // Window 11 is a sheet like window 9 but off screen, which alone must rule it out.
    desktop.moveToSpace(11, 2);
    open(8, "AXWindow", "AXStandardWindow", true);
    open(6);
    open(5);
    // No focused window to decide alone: the full read.
    bendRead("AXFocusedWindow", std::nullopt, AXErrorCode::noValue);
    // Window 8 reads as minimised, window 9's state cannot be read.
    bendRead("AXMinimized", 8, std::nullopt, AXValue(true));
    bendRead("AXMinimized", 9, AXErrorCode::cannotComplete, std::nullopt, 1);
    clearLog();
    auto result = read();
    ASSERT_TRUE(result);
    // A minimised state that cannot be read counts as not minimised, so window 9 still blocks.
    EXPECT_EQ(result->snapshot.blockingModalWindow, candidate(9, false, false, true));
    // Window 8 is ruled out by its minimised state, so it has to be asked. Window 11 is dropped
    // for being off screen before that question comes up.
    EXPECT_EQ(count("copyAttributeValue pid=10 element=8 AXMinimized"), 1u);
    EXPECT_EQ(count("copyAttributeValue pid=10 element=11 AXMinimized"), 0u);

    // A modal without a number counts only as the focused or the main window.
    bendRead("AXMinimized", 9, std::nullopt, AXValue(1.0));
    open(12, "AXWindow", "AXSystemDialog");
    // The lookup reports success but leaves the window without a number, so it cannot be matched
    // with the on-screen list.
    bendNumber(12, AXErrorCode::success);
    result = read();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->snapshot.blockingModalWindow);
    // Being the main window is enough for it to count, and the candidate keeps its empty number.
    makeMain(12);
    result = read();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->snapshot.blockingModalWindow, candidate(std::nullopt, false, false, true));
}

TEST_F(FocusReadTests, PrimaryWindowsReportTheirOwnFocusOnlyWhenNoneIsOnScreen) {
    open(7, "AXWindow", "AXDialog");
    open(6);
    open(5);
    desktop.focus(5);
    makeMain(6);
    // Windows 5 and 6 are the primary ones; the dialog 7 stays on screen but does not count as
    // primary. With no primary window visible, the read asks 5 and 6 themselves about focus and
    // main state.
    desktop.moveToSpace(5, 2);
    desktop.moveToSpace(6, 2);
    bendRead("AXFocusedWindow", std::nullopt, AXErrorCode::noValue);
    clearLog();
    auto result = read();
    ASSERT_TRUE(result);
    Candidate focusedFirst = candidate(5, false, true, false);
    focusedFirst.reportsFocused = true;
    Candidate mainSecond = candidate(6, false, true, false);
    mainSecond.reportsMain = true;
    // The order is front to back, with the window opened last in front.
    EXPECT_EQ(result->snapshot.primaryWindows, (std::vector<Candidate>{focusedFirst, mainSecond}));
    EXPECT_EQ(count("copyAttributeValue pid=10 element=7 AXFocused"), 0u);
    // The worker's read on the full path.
    EXPECT_FALSE(result->snapshot.targetAvailable);
    EXPECT_EQ(result->snapshot.expectedWindowNumber, std::nullopt);
    EXPECT_EQ(result->focusedElement, nullptr);

    // One visible primary window is enough to stop these questions. Both windows are still listed,
    // but their reports stay false even though 5 has the focus and 6 is main.
    desktop.moveToSpace(6, 1);
    clearLog();
    result = read();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->snapshot.primaryWindows,
              (std::vector<Candidate>{candidate(5, false, true, false), candidate(6, false, true, false)}));
    EXPECT_EQ(count("copyAttributeValue pid=10 element=5 AXFocused"), 0u);
    EXPECT_EQ(count("copyAttributeValue pid=10 element=6 AXMain"), 0u);
}

TEST_F(FocusReadTests, TheTargetElementComesFromTheNumberedWindowOrAListThatHoldsIt) {
    open(6);
    const AXElement five = open(5);
    bendRead("AXFocusedWindow", std::nullopt, AXErrorCode::noValue);
    // Element 99 belongs to no open window, so a match in this test can only come from the number.
    const auto unlisted = RegistryAXElement::make(AXElement{pid, 99});

    // Number 6 picks the second window in the list, although the element passed along is not in
    // it.
    auto result = read(item(6), unlisted);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->snapshot.targetAvailable);
    EXPECT_FALSE(result->snapshot.primaryWindows.at(0).matchesTargetElement);
    EXPECT_TRUE(result->snapshot.primaryWindows.at(1).matchesTargetElement);

    // Without a number the element itself has to be found in the list.
    result = read(item(std::nullopt), RegistryAXElement::make(five));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->snapshot.targetAvailable);
    EXPECT_TRUE(result->snapshot.primaryWindows.at(0).matchesTargetElement);
    // No number, or the unknown number 42, together with an unlisted element leaves nothing to
    // match.
    for (const auto& requested : {item(std::nullopt), item(42)}) {
        result = read(requested, unlisted);
        ASSERT_TRUE(result);
        EXPECT_FALSE(result->snapshot.targetAvailable);
    }

    // An unread list keeps the given element and leaves the classification incomplete.
    bendRead("AXWindows", std::nullopt, AXErrorCode::cannotComplete);
    result = read(item(6), unlisted);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->snapshot.targetAvailable);
    EXPECT_TRUE(result->snapshot.primaryWindows.empty());
    EXPECT_FALSE(result->snapshot.hasCompleteWindowClassification);
}

TEST_F(FocusReadTests, UnavailableEvidenceIsLoggedWithMinusOneForWhatIsAbsent) {
    open(7, "AXWindow", "AXFloatingWindow");
    open(6);
    const AXElement five = open(5);
    for (const std::uint32_t number : {5u, 6u, 7u}) desktop.moveToSpace(number, 2);
    bendRead("AXFocusedWindow", std::nullopt, AXErrorCode::invalidUIElement);
    // Success without a value is logged as -25200, the general accessibility failure, so a missing
    // window does not look like a good read.
    bendRead("AXMainWindow", std::nullopt, AXErrorCode::success);
    ScopedLogCapture capture;
    // The result is ignored here because the log line is what gets compared.
    read(item(5));
    // Window 7 is now the front window on screen, so frontCG changes from -1 to 7. It is a
    // floating window and not primary, so the primary count stays at 2.
    desktop.moveToSpace(7, 1);
    read(item(std::nullopt), RegistryAXElement::make(five));
    EXPECT_EQ(capture.sink().messages(),
              (std::vector<std::string>{
                  "Focus evidence unavailable window=5 focusedAX=-25202 mainAX=-25200 primary=2 frontCG=-1",
                  "Focus evidence unavailable window=-1 focusedAX=-25202 mainAX=-25200 primary=2 frontCG=7"}));
}

TEST_F(FocusReadTests, CancellationAtACheckpointGivesNone) {
    open(5);
    open(6);
    desktop.focus(5);
    raise(6);
    // With answers at 2 the check says yes twice and then no. Each count from 0 to 7 must end in
    // none, so the read has to ask at least eight times on this path.
    for (int answers = 0; answers < 8; ++answers) {
        // Shared so that copies of the callable count down together; once at zero the check keeps
        // refusing.
        auto left = std::make_shared<int>(answers);
        EXPECT_EQ(Bridge::readFocusSnapshot(ax, windowList, pid, std::nullopt, nullptr, numbers, [left] { return (*left)-- > 0; }),
                  std::nullopt)
            << answers;
    }
}

TEST_F(FocusReadTests, ASlowApplicationCostsTheTimeoutPerCallAndNoMore) {
    open(5);
    desktop.focus(5);
    SimulatedFault slow;
    slow.call = "copyAttributeValue";
    slow.processIdentifier = pid;
    // Far above the 0.2 s cut-off, so each matching call ends by timeout and not by a reply.
    slow.latency = 1.0;
    desktop.addFault(slow);
    clearLog();
    auto handle = spawn(world.executor(), readOn(&world.axExecutor("Vindrel.AXFocus"), system, numbers));
    // The calls are logged before any time is advanced: the work runs at once and its cost only
    // delays the answer.
    world.settle();
    // Three calls to the application element, each cut off at 0.2 s: focused window, main window, windows.
    EXPECT_EQ(calls({"copyAttributeValue"}),
              (std::vector<std::string>{"copyAttributeValue pid=10 element=0 AXFocusedWindow",
                                        "copyAttributeValue pid=10 element=0 AXMainWindow",
                                        "copyAttributeValue pid=10 element=0 AXWindows"}));
    // Three cut-offs of 0.2 s make 0.6 s. At 0.599 s the answer is still due, and at 0.601 s it
    // has arrived.
    world.advance(0.599);
    EXPECT_FALSE(handle.isFinished());
    world.advance(0.002);
    ASSERT_TRUE(handle.isFinished());
    const auto outcome = handle.value();
    // In turn: the task finished, the executor answered, and the read was not cancelled.
    ASSERT_TRUE(outcome && *outcome && **outcome);
    // Timeouts are not cancellation, so a snapshot does come back, without a focused window and
    // marked as incomplete.
    EXPECT_FALSE((**outcome)->snapshot.focusedWindow);
    EXPECT_FALSE((**outcome)->snapshot.hasCompleteWindowClassification);
}
