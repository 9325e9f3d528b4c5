/*
 * Drives the window switcher controller through whole presentations against a scripted registry,
 * and checks what it lists, which registry sessions it opens and ends, and what size it asks for.
 * The usual path is to publish a snapshot, call refreshAndFocus with a mode, read the outcome from
 * the controller or the harness, and finish with prepareForDismissal. Dismissal matters before a
 * second presentation, because one still open keeps its frozen windows. Registry counters add up
 * over a test, so expected values count every earlier step. Where results depend on deferred work,
 * harness.settle() must come before the check.
 */
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>

#include "VindrelAppQtTests/Panels/WindowSwitcher/SwitcherControllerHarness.hpp"
#include "VindrelAppQtTests/Panels/WindowSwitcher/SwitcherViewFixtures.hpp"
#include "VindrelApp/Panels/Shared/PanelToolbarButtonControl.hpp"
#include "VindrelApp/Panels/Shared/WindowListEmptyStateView.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowResultTableView.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherTableAdapter.hpp"

namespace vindrel {
namespace {

using qt_test_support::numberedWindows;
using qt_test_support::SwitcherControllerHarness;
using test_support::readySnapshot;
using test_support::switcherWindow;

// Names no display; the tests about displays build their own scope with an identifier.
const RecentPanelScope allWindows = RecentPanelScope::allWindows(std::nullopt);

// The two references point into the harness, so it has to stay the first member: members are
// initialised in declaration order.
struct ViewControllerTests : ::testing::Test {
    SwitcherControllerHarness harness;
    WindowSwitcherViewController& controller = *harness.controller;
    test_support::ScriptedWindowListRegistry& registry = *harness.registry;
};

TEST_F(ViewControllerTests, SearchWhileTheEngineStartsListsTheLiveWindowsAndEndsNoRegistrySession) {
    WindowIndexSnapshot starting = readySnapshot(numberedWindows(2));
    // The snapshot holds two windows but says the engine is still starting. Listing them shows
    // that search does not wait for readiness, and that it reads them without opening a session.
    starting.windowEngineStatus = WindowEngineStatus::starting();
    registry.snapshot = starting;

    controller.refreshAndFocus(WindowSwitcherMode::search());
    EXPECT_EQ(controller.resultsModel().snapshot().windows.size(), 2U);
    EXPECT_EQ(registry.sessionsBegun, 0);
    controller.prepareForDismissal();
    // No session was begun, so dismissal must not end one; an unmatched end would upset the
    // registry's balance of open sessions.
    EXPECT_EQ(registry.count("endSession"), 0U);
}

// At start-up the engine reports ready before its windows are known: a panel opened earlier must fill in
// when they arrive instead of freezing the empty list, for search and for a hold alike.
TEST_F(ViewControllerTests, APanelOpenedWhileTheEngineStartsFillsInWhenTheFirstWindowsArrive) {
    for (const WindowSwitcherMode& mode : {WindowSwitcherMode::search(), WindowSwitcherMode::recentHold(allWindows)}) {
        SCOPED_TRACE(mode.isSearch() ? "search" : "recent hold");
        // Each mode gets its own harness, so the session counts and the windows of the first round
        // cannot leak into the second.
        SwitcherControllerHarness fixture;
        test_support::ScriptedWindowListRegistry& scripted = *fixture.registry;
        scripted.snapshot.windowEngineStatus = WindowEngineStatus::starting();
        // The window of the third application holds focus.
        RunningApplicationInfo frontmost;
        // Process 102 owns Window 3, which is why the order expected below is 3, 1, 2 and not the
        // published 1, 2, 3.
        frontmost.processIdentifier = 102;
        fixture.workspace->frontmost = frontmost;

        fixture.controller->refreshAndFocus(mode);
        EXPECT_TRUE(fixture.resultTitles().empty());
        // An empty publication comes first on purpose. If it were taken as the frozen content, the
        // three windows published next would not appear.
        fixture.publish({});
        EXPECT_TRUE(fixture.resultTitles().empty());
        fixture.publish(numberedWindows(3));
        EXPECT_EQ(fixture.resultTitles(), (std::vector<std::string>{"Window 3", "Window 1", "Window 2"}));
        // The table's own row count is checked beside the titles, since the results could be right
        // while the view still shows its empty state.
        EXPECT_EQ(fixture.view().tableView().model()->rowCount(), 3);
        EXPECT_TRUE(fixture.view().emptyStateView().isHidden());
        // Windows keep arriving while it is shown; no registry session was opened behind its back.
        fixture.publish(numberedWindows(4));
        EXPECT_EQ(fixture.resultTitles().size(), 4U);
        EXPECT_EQ(scripted.sessionsBegun, 0);

        // The next presentation opens a real session and freezes its windows.
        fixture.controller->prepareForDismissal();
        EXPECT_EQ(scripted.count("endSession"), 0U);
        fixture.controller->refreshAndFocus(mode);
        // The count goes from 0 to 1 only here. The session holds the four windows known when it
        // opened, so the fifth one published next is not added.
        EXPECT_EQ(scripted.sessionsBegun, 1);
        fixture.publish(numberedWindows(5));
        EXPECT_EQ(fixture.resultTitles().size(), 4U);
    }
}

// Walks one registry through four data sources in a fixed order: empty, shared, memory, frozen.
// Each step relies on the state left by the one before, so the presentations cannot be reordered.
TEST_F(ViewControllerTests, EachPresentationSaysWhereItsWindowDataCameFrom) {
    // Nothing published yet and no session: the engine is starting.
    registry.snapshot.windowEngineStatus = WindowEngineStatus::starting();
    controller.refreshAndFocus(WindowSwitcherMode::recentHold(allWindows));
    EXPECT_EQ(controller.lastDataSource(), SwitcherHoldContentSource::emptyCache);
    controller.prepareForDismissal();

    // A second presentation without dismissal keeps the frozen session, its order and its anchor.
    harness.publish(numberedWindows(3));
    WindowSwitcherViewController::Dependencies dependencies;
    dependencies.executor = harness.executor;
    dependencies.phoneticWorker = harness.phoneticWorker;
    // A second controller on the same registry and settings has never presented anything, so it
    // reports the shared cache. The fixture's controller has presented before and reports its
    // memory cache for the same three windows.
    WindowSwitcherViewController fresh(harness.settings, harness.registry, dependencies);
    fresh.refreshAndFocus(WindowSwitcherMode::recent(allWindows));
    EXPECT_EQ(fresh.lastDataSource(), SwitcherHoldContentSource::sharedCache);
    fresh.prepareForDismissal();

    controller.refreshAndFocus(WindowSwitcherMode::recent(allWindows));
    EXPECT_EQ(controller.lastDataSource(), SwitcherHoldContentSource::memoryCache);
    EXPECT_EQ(harness.resultTitles(), (std::vector<std::string>{"Window 1", "Window 2", "Window 3"}));
    // A newly opened session would now deliver one window. Still seeing three titles after the
    // next call proves that the open session was kept.
    registry.sessionSnapshot = readySnapshot(numberedWindows(1));
    controller.refreshAndFocus(WindowSwitcherMode::recentHold(allWindows));
    EXPECT_EQ(controller.lastDataSource(), SwitcherHoldContentSource::frozenCache);
    EXPECT_EQ(harness.resultTitles(), (std::vector<std::string>{"Window 1", "Window 2", "Window 3"}));
    // One session belongs to the fresh controller and one to the fixture's. The presentation
    // during start-up opened none, and the last call reused the open one, which gives 2.
    EXPECT_EQ(registry.sessionsBegun, 2);
}

TEST_F(ViewControllerTests, TheCurrentDisplayFollowsTheScopeElseThePointer) {
    WindowIndexSnapshot snapshot = readySnapshot(numberedWindows(2));
    snapshot.displays = {{1, {}, true}, {2, {}, false}};
    registry.publish(snapshot);
    // The pointer is on the second display listed, so falling back to the first entry would not
    // pass for following the pointer.
    harness.mouseDisplay = 2;

    controller.refreshAndFocus(WindowSwitcherMode::search());
    EXPECT_EQ(controller.currentDisplayID(), 2U);
    // Search has no recent scope to resolve, so its display comes from the pointer alone.
    EXPECT_FALSE(controller.resolvedRecentScope());
    controller.prepareForDismissal();

    controller.refreshAndFocus(WindowSwitcherMode::recent(RecentPanelScope::allWindows(1)));
    EXPECT_EQ(controller.currentDisplayID(), 1U);
    EXPECT_EQ(controller.resolvedRecentScope(), RecentPanelScope::allWindows(1));
    controller.prepareForDismissal();

    // An unknown display resolves to the one under the pointer.
    controller.refreshAndFocus(WindowSwitcherMode::recent(RecentPanelScope::allWindows(7)));
    EXPECT_EQ(controller.resolvedRecentScope(), RecentPanelScope::allWindows(2));
    // Only the resolved scope changes from 7 to 2. The mode in the state keeps the scope as it was
    // requested.
    EXPECT_EQ(controller.state().mode, WindowSwitcherMode::recent(RecentPanelScope::allWindows(7)));
}

TEST_F(ViewControllerTests, SettingsSavesApplyOnlyOutsideASession) {
    harness.publish(numberedWindows(2));
    controller.refreshAndFocus(WindowSwitcherMode::recent(allWindows));
    AppSettings ignoring = AppSettings::defaults();
    // The identifier belongs to the second of the two windows, so applying the setting must leave
    // just Window 1.
    ignoring.ignoredBundleIdentifiers = {"org.example.app101"};
    harness.settings->save(ignoring, false);

    controller.settingsDidChange();
    // During a session the change neither asks the registry for a refresh nor filters the list, so
    // rows do not disappear under the user's selection.
    EXPECT_TRUE(registry.refreshes.empty());
    EXPECT_EQ(harness.resultTitles().size(), 2U);

    controller.prepareForDismissal();
    // With the session over, the same call filters the windows already held and also requests one
    // refresh, whose reason and delay are checked below.
    controller.settingsDidChange();
    EXPECT_EQ(harness.resultTitles(), std::vector<std::string>{"Window 1"});
    ASSERT_EQ(registry.refreshes.size(), 1U);
    EXPECT_EQ(registry.refreshes[0].reason, WindowListRegistry::RefreshReason::manual);
    EXPECT_DOUBLE_EQ(registry.refreshes[0].delay, 0.25);
}

TEST_F(ViewControllerTests, SnapshotsAreFollowedOnlyWhileShownOrInASession) {
    harness.publish(numberedWindows(1));
    controller.refreshAndFocus(WindowSwitcherMode::recent(allWindows));
    controller.prepareForDismissal();
    harness.publish(numberedWindows(3));
    // Three windows were published after dismissal, yet the hidden controller still lists the one
    // it had.
    EXPECT_EQ(harness.resultTitles().size(), 1U);

    controller.refreshAndFocus(WindowSwitcherMode::recent(allWindows));
    harness.publish(numberedWindows(2));
    // A frozen list does not grow, but it does shrink: publishing two windows while the session is
    // open leaves two rows, so a closed window cannot stay selectable.
    EXPECT_EQ(harness.resultTitles().size(), 2U);

    // A stopped engine ends the registry's session as well.
    WindowIndexSnapshot stopped = readySnapshot({});
    stopped.windowEngineStatus = WindowEngineStatus::starting();
    registry.publish(stopped);
    // The registry and the coordinator each track the session, so both are checked; ending it on
    // one side only would leave the other believing it is still open.
    EXPECT_EQ(registry.openSessions, 0);
    EXPECT_FALSE(controller.sessionCoordinator().isActive());
}

TEST_F(ViewControllerTests, APreloadWhileHiddenFillsTheNextPresentation) {
    harness.publish(numberedWindows(2));
    controller.scheduleCacheRefresh();
    // The refresh is only scheduled by the call above. Nothing is presented in this test, so the
    // titles below can come from the preload alone.
    harness.settle();
    EXPECT_TRUE(controller.hasLoadedWindowData());
    EXPECT_EQ(harness.resultTitles().size(), 2U);
}

TEST_F(ViewControllerTests, PreferredHeightsAndResizeRequests) {
    std::vector<QSizeF> resizes;
    controller.requestResizeRecentPanel = [&](QSizeF size) { resizes.push_back(size); };
    // Publishes, presents, measures and dismisses. The height is read before dismissal, while the
    // mode is still in force, and dismissing lets the next call start from its own window count.
    const auto heightFor = [&](WindowSwitcherMode mode, int windows) {
        harness.publish(numberedWindows(windows, 1));
        controller.refreshAndFocus(mode);
        const double height = controller.preferredSwitcherContentHeight();
        controller.prepareForDismissal();
        return height;
    };
    EXPECT_EQ(heightFor(WindowSwitcherMode::recent(allWindows), 0), 68);
    // Each row adds 28: 3 rows give 16 + 84 = 100 and 5 rows give 16 + 140 = 156. An empty list
    // gets 68 instead of the bare 16, leaving room for the empty state.
    EXPECT_EQ(heightFor(WindowSwitcherMode::recent(allWindows), 3), 100);
    EXPECT_EQ(heightFor(WindowSwitcherMode::recent(allWindows), 5), 156);
    // Search is 55 taller than the recent list for the same rows: 100 + 55 = 155 and 156 + 55 =
    // 211.
    EXPECT_EQ(heightFor(WindowSwitcherMode::search(), 3), 155);
    EXPECT_EQ(heightFor(WindowSwitcherMode::search(), 5), 211);
    EXPECT_GE(heightFor(WindowSwitcherMode::search(), 0), 139);

    ASSERT_FALSE(resizes.empty());
    const double column = controller.tableAdapter().applicationColumnWidth();
    // The list itself takes 420. An application column adds its own width plus 6, so a column of
    // 80 would give 506; with no column nothing is added, not even the 6.
    EXPECT_EQ(resizes.back().width(), column > 0 ? 6 + column + 420 : 420);
    EXPECT_EQ(resizes.back().height(), controller.preferredSwitcherContentHeight());
}

TEST_F(ViewControllerTests, ThePermissionNoticeShowsOnlyUntrustedWithResults) {
    // Returns whether the notice shows and checks the action on the way. The action follows trust
    // alone, while the notice also needs results, so without trust and windows the action is
    // offered but the notice is not.
    const auto noticeWith = [&](bool trusted, int windows) {
        WindowIndexSnapshot snapshot = readySnapshot(numberedWindows(windows));
        snapshot.accessibilityTrusted = trusted;
        registry.publish(snapshot);
        controller.refreshAndFocus(WindowSwitcherMode::search());
        const bool shows = controller.showsPermissionNotice();
        EXPECT_EQ(controller.showsAccessibilityAction(), !trusted);
        controller.prepareForDismissal();
        return shows;
    };
    EXPECT_TRUE(noticeWith(false, 2));
    EXPECT_FALSE(noticeWith(false, 0));
    EXPECT_FALSE(noticeWith(true, 2));
}

TEST_F(ViewControllerTests, TheToolbarButtonExplainsWhenTheSettingsCannotOpen) {
    controller.openAccessibilitySettingsFromToolbar();
    // The opener succeeds at first, so no alert is expected. After openerResult turns false the
    // same call raises exactly one, and the opener has been tried both times.
    EXPECT_TRUE(harness.alerts->requests.empty());
    harness.openerResult = false;
    controller.openAccessibilitySettingsFromToolbar();
    ASSERT_EQ(harness.alerts->requests.size(), 1U);
    EXPECT_EQ(harness.alerts->requests[0].messageText, QStringLiteral("Could Not Open System Settings"));
    EXPECT_EQ(harness.alerts->requests[0].informativeText, QStringLiteral("Could not open Accessibility settings."));
    EXPECT_EQ(harness.openerCalls, 2);
}

TEST_F(ViewControllerTests, AHoldReleaseIsCommittedOnce) {
    harness.publish(numberedWindows(3));
    controller.refreshAndFocus(WindowSwitcherMode::search());
    int searchCompletions = 0;
    // A search is not a hold, so the release is refused with false. The completion still runs
    // once, without an outcome, so a caller waiting for it is not left hanging.
    EXPECT_FALSE(controller.activateSelectionAfterHoldRelease([&](auto outcome) {
        EXPECT_FALSE(outcome);
        ++searchCompletions;
    }));
    EXPECT_EQ(searchCompletions, 1);
    controller.prepareForDismissal();

    controller.refreshAndFocus(WindowSwitcherMode::recentHold(allWindows));
    EXPECT_TRUE(controller.activateSelectionAfterHoldRelease());
    int secondCompletions = 0;
    // The first release is still pending because nothing has been settled. The second is accepted
    // but completes at once without an outcome, and the single "begin" counted at the end shows
    // that only one activation went through.
    EXPECT_TRUE(controller.activateSelectionAfterHoldRelease([&](auto outcome) {
        EXPECT_FALSE(outcome);
        ++secondCompletions;
    }));
    EXPECT_EQ(secondCompletions, 1);
    harness.settle();
    EXPECT_EQ(registry.count("begin"), 1U);
}

TEST_F(ViewControllerTests, DismissalClearsTheQueryAndTheSession) {
    harness.publish(numberedWindows(3));
    controller.refreshAndFocus(WindowSwitcherMode::search());
    harness.type("win");
    EXPECT_EQ(controller.contentView().searchField().text(), QStringLiteral("win"));
    controller.prepareForDismissal();
    EXPECT_TRUE(controller.contentView().searchField().text().isEmpty());
    // The coordinator, the registry and the results model each have their own view of the session,
    // so all three must agree that it is over.
    EXPECT_FALSE(controller.sessionCoordinator().isActive());
    EXPECT_EQ(registry.openSessions, 0);
    EXPECT_FALSE(controller.resultsModel().isSessionActive());
    EXPECT_FALSE(controller.currentSwitcherWindowIdentity());
}

TEST_F(ViewControllerTests, ASearchTypedBeforeTheHoldWasPreparedListsTheRegistrysWindows) {
    harness.publish(numberedWindows(3));
    // No refreshAndFocus came before, so this call has to open the session and load the windows
    // itself.
    controller.beginInlineSearch();
    EXPECT_TRUE(controller.sessionCoordinator().isActive());
    EXPECT_EQ(harness.resultTitles().size(), 3U);
    EXPECT_TRUE(controller.contentView().searchField().text().isEmpty());
}

TEST_F(ViewControllerTests, TheSearchIndexIsBuiltOncePerTextsAndOnlyUsedInSearch) {
    harness.publish({switcherWindow(1, "北京", 1), switcherWindow(2, "Notes", 2)});
    controller.refreshAndFocus(WindowSwitcherMode::search());
    EXPECT_EQ(controller.searchIndexRequestCount(), 1U);
    controller.beginInlineSearch();
    // Entering search again with unchanged titles must reuse the index already requested.
    EXPECT_EQ(controller.searchIndexRequestCount(), 1U);
    // The index has to be finished before typing: the Latin letters "beijing" match the title 北京
    // only through its phonetic alias.
    harness.settle();
    harness.type("beijing");
    EXPECT_EQ(harness.resultTitles(), std::vector<std::string>{"北京"});

    // An index that finishes once the panel left search changes nothing.
    controller.prepareForDismissal();
    // A new title changes the indexed texts, so the next search raises the request count from 1 to
    // 2.
    harness.publish({switcherWindow(3, "上海", 3)});
    controller.refreshAndFocus(WindowSwitcherMode::search());
    EXPECT_EQ(controller.searchIndexRequestCount(), 2U);
    // Taken before settling, while the index for the new title is still pending. The switch to the
    // recent list happens before that index finishes, so the aliases must stay as they are here.
    const auto before = controller.resultsModel().phoneticIndex().aliases();
    controller.refreshAndFocus(WindowSwitcherMode::recent(allWindows));
    harness.settle();
    EXPECT_EQ(controller.resultsModel().phoneticIndex().aliases(), before);
    EXPECT_FALSE(controller.resultsModel().phoneticIndex().aliases().contains("上海"));
}

// The letters that turned a hold into a search are in the field, the caret after them, and the list is ranked by
// them, whether the hold had its windows yet or not.
TEST_F(ViewControllerTests, ASearchBegunWithTypedLettersShowsThemRanked) {
    for (const bool holdShown : {true, false}) {
        SCOPED_TRACE(holdShown ? "hold shown" : "hold not prepared");
        harness.publish({switcherWindow(1, "Mail", 3), switcherWindow(2, "Maps", 2), switcherWindow(3, "Notes", 1)});
        if (holdShown) {
            controller.refreshAndFocus(WindowSwitcherMode::recentHold(allWindows));
            harness.settle();
        }
        controller.beginInlineSearch("ma");
        const SearchCommandField& field = controller.contentView().searchField();
        EXPECT_EQ(field.text(), QStringLiteral("ma"));
        // The caret sits at 2, the length of "ma", and nothing is selected; selected text would be
        // replaced by the next key typed.
        EXPECT_EQ(field.cursorPosition(), 2);
        EXPECT_FALSE(field.hasSelectedText());
        EXPECT_EQ(harness.resultTitles(), (std::vector<std::string>{"Mail", "Maps"}));
        controller.prepareForDismissal();
    }
}

// A search begun from a hold starts on the first row of its own list, also when only a leading space was typed
// (swallowed, so the field stays empty) and the hold had moved its selection down.
TEST_F(ViewControllerTests, ASearchBegunFromAHoldSelectsTheFirstRowEvenWithNoText) {
    // Every title begins with "Window", so "w" keeps all four rows just as empty text does. The
    // selection therefore has to be reset by the start of the search, not by a shorter list.
    for (const std::string typed : {"", "w"}) {
        SCOPED_TRACE("typed '" + typed + "'");
        harness.publish(numberedWindows(4));
        controller.refreshAndFocus(WindowSwitcherMode::recentHold(allWindows));
        harness.settle();
        for (int step = 0; step < 3; ++step) controller.selectionCoordinator().moveSelection(1);
        // Guards the test itself: if the hold were still on row 0, the final check would pass
        // without any reset.
        ASSERT_GT(controller.contentView().tableView().selectedRow(), 0);
        controller.beginInlineSearch(typed);
        EXPECT_EQ(controller.contentView().searchField().text(), QString::fromStdString(typed));
        EXPECT_EQ(harness.resultTitles().size(), 4U);
        EXPECT_EQ(controller.contentView().tableView().selectedRow(), 0);
        controller.prepareForDismissal();
    }
}

// A hold of every window prepares what typing ranks while it is shown: the first letter and an index that brings no
// alias only match. A hold of one application takes no typing and prepares nothing.
TEST_F(ViewControllerTests, TheFirstLetterTypedIntoAHoldMakesNoCorpus) {
    harness.publish(numberedWindows(3));
    // This scope covers a single application, so settling must leave the corpus count at 0.
    controller.refreshAndFocus(WindowSwitcherMode::recentHold(RecentPanelScope::frontmostApplication(101, "App 1", std::nullopt)));
    harness.settle();
    EXPECT_EQ(controller.resultsModel().corpusBuilds(), 0U);
    controller.prepareForDismissal();

    controller.refreshAndFocus(WindowSwitcherMode::recentHold(allWindows));
    harness.settle();
    // The single build happens while the hold is shown. The count is kept so that typing can be
    // compared with it.
    const std::uint64_t prepared = controller.resultsModel().corpusBuilds();
    EXPECT_EQ(prepared, 1U);
    controller.beginInlineSearch();
    controller.appendInlineSearchText("w");
    EXPECT_EQ(harness.resultTitles().size(), 3U);
    // Lets the phonetic index arrive between the letters. Titles such as "Window 1" gain no alias
    // from it, so the text grows to "win" without a second build.
    harness.settle();
    harness.type("in");
    EXPECT_EQ(harness.resultTitles().size(), 3U);
    EXPECT_EQ(controller.resultsModel().corpusBuilds(), prepared);
}

TEST_F(ViewControllerTests, TypingSearchesAtEveryEditAndDoubleClickActivatesWithoutRecovery) {
    harness.publish({switcherWindow(1, "Mail", 3), switcherWindow(2, "Maps", 2), switcherWindow(3, "Notes", 1)});
    controller.refreshAndFocus(WindowSwitcherMode::search());
    harness.type("ma");
    EXPECT_EQ(harness.resultTitles().size(), 2U);
    // Typing appends, so the query is now "mail" and Maps drops out. The list is right after each
    // edit without settling in between.
    harness.type("il");
    EXPECT_EQ(harness.resultTitles(), std::vector<std::string>{"Mail"});
    controller.activateSelection();
    harness.settle();
    // The activation reaches the registry once; settling first gives any repeated attempt the
    // chance to show up in the count.
    EXPECT_EQ(registry.count("begin"), 1U);
}

}  // namespace
}  // namespace vindrel
