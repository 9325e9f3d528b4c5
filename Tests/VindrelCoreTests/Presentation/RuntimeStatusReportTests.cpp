/*
 * Checks how a runtime status report is derived from a window snapshot and a set of service
 * values. The constructor counts windows and displays from the snapshot and passes the remaining
 * arguments through. The helper window sets just the properties that are counted, and reportOf
 * fills the service arguments with empty values, so the first two tests deal with the snapshot
 * alone. The last test does the reverse, with an empty snapshot and every service value present.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Presentation/RuntimeStatusReport.hpp"

using namespace vindrel;

namespace {

WindowItem window(std::string title, bool minimized, bool hidden, bool onScreen, bool withDisplay) {
    WindowItem item;
    item.applicationName = "Mail";
    item.title = std::move(title);
    item.isMinimized = minimized;
    item.isHidden = hidden;
    item.isOnScreen = onScreen;
    if (withDisplay) item.display = DisplayInfo{1, {}, true};
    return item;
}

RuntimeStatusReport reportOf(const WindowIndexSnapshot& snapshot, std::int64_t recent = 0) {
    return RuntimeStatusReport(snapshot, recent, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                               std::nullopt, std::nullopt, false, std::nullopt, std::nullopt);
}

}  // namespace

TEST(RuntimeStatusReportTests, EmptySnapshotKeepsTimeTrustAndEngine) {
    WindowIndexSnapshot snapshot;
    snapshot.generatedAt = Date{1700000000};
    snapshot.accessibilityTrusted = true;
    snapshot.windowEngineStatus = WindowEngineStatus::unavailable(WindowEngineUnavailableReason::inventoryFailed);
    const auto report = reportOf(snapshot);
    EXPECT_EQ(report.generatedAt, snapshot.generatedAt);
    EXPECT_TRUE(report.accessibilityTrusted);
    EXPECT_EQ(report.windowEngineStatus, snapshot.windowEngineStatus);
    // The braced list compiles only if all the counts have the same type, so changing the type of
    // one field breaks this loop.
    for (auto count : {report.totalWindows, report.windowsWithTitles, report.windowsWithoutTitles,
                       report.minimizedWindows, report.hiddenApplicationWindows, report.offScreenWindows,
                       report.displayCount, report.windowsWithDisplay, report.windowsWithoutDisplay})
        EXPECT_EQ(count, 0);
    // For these optional fields the check means that no value is present, which is not the same as
    // a stored false or 0.
    EXPECT_FALSE(report.registryGeneration);
    EXPECT_FALSE(report.nativeWindowIdentityAvailable);
    EXPECT_FALSE(report.currentApplication);
    EXPECT_FALSE(report.focusedWindow);
}

TEST(RuntimeStatusReportTests, CountsEachWindowOnceInTotalAndIndependentlyInStates) {
    WindowIndexSnapshot snapshot;
    snapshot.displays = {DisplayInfo{1, {}, true}, DisplayInfo{2, {}, false}, DisplayInfo{3, {}, false}};
    // One window can add to several counts. The first is titled, minimized, hidden and off screen
    // without a display; the third is hidden yet on screen. That makes hidden 2 and off screen 1,
    // while each pair, titled with untitled and assigned with unassigned, still adds up to the
    // total of 3.
    snapshot.windows = {
        window("   ", true, true, false, false),  // blanks count as a title
        window("", false, false, true, true),
        window("Inbox", false, true, true, true),
    };
    const auto report = reportOf(snapshot, 42);
    EXPECT_EQ(report.totalWindows, 3);
    EXPECT_EQ(report.windowsWithTitles, 2);
    EXPECT_EQ(report.windowsWithoutTitles, 1);
    EXPECT_EQ(report.minimizedWindows, 1);
    EXPECT_EQ(report.hiddenApplicationWindows, 2);
    EXPECT_EQ(report.offScreenWindows, 1);
    // Comes from the snapshot's display list, not from the windows: the two windows that have a
    // display both name the same one.
    EXPECT_EQ(report.displayCount, 3);
    EXPECT_EQ(report.windowsWithDisplay, 2);
    EXPECT_EQ(report.windowsWithoutDisplay, 1);
    EXPECT_EQ(report.recentWindowCount, 42);
}

TEST(RuntimeStatusReportTests, TakesTheServiceValuesUnchanged) {
    const FrontmostApplicationInfo frontmost{12, "Mail"};
    const auto focused = window("Inbox", false, false, true, true);
    // The three engine numbers differ from each other, as do the two dates, so arguments stored in
    // the wrong field would be noticed.
    const RuntimeStatusReport report(WindowIndexSnapshot{}, 3, frontmost, focused, 99u, false, 40, 7, 14, true,
                                     Date{10}, Date{20});
    EXPECT_EQ(report.currentApplication, frontmost);
    EXPECT_EQ(report.focusedWindow, focused);
    EXPECT_EQ(report.registryGeneration, 99u);
    // Compares with false on purpose: an empty optional would not equal it, so this shows that a
    // reported false is kept apart from no report.
    EXPECT_EQ(report.nativeWindowIdentityAvailable, false);
    EXPECT_EQ(report.windowEngineResolvedSymbolCount, 40);
    EXPECT_EQ(report.windowEngineSubscribedWindowCount, 7);
    EXPECT_EQ(report.windowEngineEventProfileMajorVersion, 14);
    EXPECT_TRUE(report.windowEngineUsesRuntimeEventProbe);
    EXPECT_EQ(report.windowEngineLastSuccessfulInventoryAt, Date{10});
    EXPECT_EQ(report.windowEngineLastEventAt, Date{20});
}
