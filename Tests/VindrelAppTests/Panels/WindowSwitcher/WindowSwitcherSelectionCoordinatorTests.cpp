/*
 * Checks how the selection coordinator turns navigation into a table row, and which row it picks
 * when the list changes under the selection. The fixture fills a results model, gives the
 * coordinator a mode and a recording table, and the tests read back the selected row. The
 * coordinator remembers the direction of the last step and, in a hold, the session's anchor, so
 * the order of calls within a test matters. Some tests detach the table to look at the remembered
 * direction alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Support/SwitcherFixtures.hpp"
#include "VindrelAppTests/Panels/WindowSwitcher/SwitcherActivationHarness.hpp"

#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherSelectionCoordinator.hpp"
#include "VindrelCore/Support/Logger.hpp"

using namespace vindrel;
using test_support::switcherWindow;

namespace {

using Scope = RecentPanelScope;
namespace nav = window_list_navigation;

using FakeTable = test_support::RecordingSelectionTable;

// Windows "W0" ... "W<count-1>" listed in that order.
std::vector<WindowItem> windows(int count) {
    std::vector<WindowItem> result;
    for (int i = 0; i < count; ++i)
        result.push_back(switcherWindow(static_cast<std::uint64_t>(i + 1), "W" + std::to_string(i),
                                        static_cast<std::uint64_t>(100 - i)));
    return result;
}

// Wraps the windows by hand, all with the score 1, so a test can pass lists from before and after
// an update that the model never produced.
std::vector<SearchResult> resultsOf(const std::vector<WindowItem>& items) {
    std::vector<SearchResult> results;
    for (const WindowItem& item : items) results.push_back(SearchResult{item, 1, {}, {}, item.applicationName, {}});
    return results;
}

struct Fixture {
    explicit Fixture(int count, WindowSwitcherMode mode = WindowSwitcherMode::recentHold(Scope::allWindows(1))) {
        model->apply({AppSettings::defaults(), test_support::readySnapshot(windows(count)), SearchMemory::empty()});
        model->updateResults("", WindowSwitcherMode::recent(Scope::allWindows(std::nullopt)), std::nullopt, std::nullopt,
                             std::nullopt);
        state->mode = std::move(mode);
        coordinator.setState(state);
        coordinator.setHost(&table);
    }
    std::shared_ptr<WindowSwitcherResultsModel> model = std::make_shared<WindowSwitcherResultsModel>();
    std::shared_ptr<WindowSwitcherState> state = std::make_shared<WindowSwitcherState>();
    // Members are initialised in the order they are declared, so this has to stay below `model`;
    // above it, the coordinator would be built from a pointer that is not set yet.
    WindowSwitcherSelectionCoordinator coordinator{model};
    FakeTable table;
};

}  // namespace

TEST(WindowSwitcherSelectionCoordinatorTests, MovesWrapPagesClampAndNoSelectionGoesToAnEnd) {
    // Steps wrap and pages stop at the ends. From row 1 a step of -12 reaches -11, which wraps to
    // 4 in five rows. The page of 10 rows is limited to 5, so from row 2 it overshoots either end
    // and stops at 0 or 4. A selection of -1 or beyond the rows counts as none: forward starts at
    // row 0 and backward at the last row.
    struct Case {
        const char* name;
        std::int64_t selected;
        WindowListNavigationAction action;
        std::int64_t expected;
    };
    // Five rows; a page is 300 / 28 = 10 rows.
    const Case cases[] = {
        {"wrap forward", 4, nav::Move{1}, 0},
        {"wrap backward", 0, nav::Move{-1}, 4},
        {"long step", 1, nav::Move{-12}, 4},
        {"page back from 2", 2, nav::Page{-1}, 0},
        {"page forward", 2, nav::Page{1}, 4},
        {"none, forward", -1, nav::Move{1}, 0},
        {"none, backward", -1, nav::Move{-1}, 4},
        {"none, page forward", -1, nav::Page{1}, 0},
        {"none, page backward", -1, nav::Page{-1}, 4},
        {"first", 3, nav::First{}, 0},
        {"last", 1, nav::Last{}, 4},
        {"selection beyond the rows", 9, nav::Move{1}, 0},
    };
    for (const auto& c : cases) {
        Fixture f(5, WindowSwitcherMode::search());
        f.table.selected = c.selected;
        f.coordinator.navigateSelection(c.action);
        EXPECT_EQ(f.table.selected, c.expected) << c.name;
        // Each navigation scrolls exactly once, so the new row is brought into view whichever
        // action led there.
        EXPECT_EQ(f.table.scrolledTo.size(), 1u) << c.name;
    }
}

TEST(WindowSwitcherSelectionCoordinatorTests, PageStepIsAtLeastOneAndAtMostTheRowCount) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double visible;
        double rowHeight;
        std::int64_t rows;
        std::int64_t step;
    };
    // Rows that fit only in part do not count: 300 / 28 gives 10, and 55 / 28 gives 1. A height
    // that is zero, negative, infinite or not a number gives 1, as does a visible height that is
    // not a number. An infinite visible height, or a quotient that overflows as in 1e300 / 1e-300,
    // gives the row count. With no rows the step is still 1.
    const Case cases[] = {
        {300, 28, 50, 10}, {300, 28, 5, 5},  {55, 28, 50, 1},    {56, 28, 50, 2},  {10, 28, 50, 1},
        {300, 0, 50, 1},   {300, -28, 50, 1}, {300, nan, 50, 1},  {300, inf, 50, 1}, {nan, 28, 50, 1},
        {inf, 28, 50, 50}, {-300, 28, 50, 1}, {1e300, 1e-300, 7, 7}, {300, 28, 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowSwitcherSelectionCoordinator::pageNavigationStep(c.visible, c.rowHeight, c.rows), c.step)
            << c.visible << " / " << c.rowHeight << " over " << c.rows;

    // A table whose rows report no height pages one row at a time.
    Fixture f(5, WindowSwitcherMode::search());
    f.table.height = 0;
    f.table.selected = 1;
    f.coordinator.navigateSelection(nav::Page{1});
    EXPECT_EQ(f.table.selected, 2);
}

TEST(WindowSwitcherSelectionCoordinatorTests, TheFirstHoldStepStartsFromTheListedAnchor) {
    struct Case {
        const char* name;
        std::optional<int> anchor;  // index into the listed windows; 99 = a window that is not listed
        std::int64_t selected;
        std::int64_t delta;
        std::int64_t expected;
        bool stillArmed;
    };
    // With no listed anchor the first step ignores the selection and enters at an end: row 2 with
    // a step of 1 goes to 0, not 3. A step of 0 is not a first step, so the rule stays armed; it
    // keeps the selected row, or takes row 0 if there is none.
    const Case cases[] = {
        {"anchor listed, forward", 0, 0, 1, 1, false},
        {"anchor listed, backward", 0, 0, -1, 4, false},
        {"anchor not listed, forward", 99, 0, 1, 0, false},
        {"anchor not listed, backward", 99, 0, -1, 4, false},
        {"no anchor, forward", std::nullopt, 2, 1, 0, false},
        {"delta 0 keeps the row and the rule", 0, 2, 0, 2, true},
        {"delta 0 without a selection", 99, -1, 0, 0, true},
    };
    for (const auto& c : cases) {
        Fixture f(5);
        std::optional<WindowIdentity> anchor;
        // 99 is tested before the indexing, since it lies far outside the five windows. As a
        // window number it matches none of the listed ones, which are 1 to 5.
        if (c.anchor) anchor = (*c.anchor == 99 ? switcherWindow(99, "Gone", 1) : windows(5)[*c.anchor]).identity;
        f.coordinator.beginSession(anchor);
        f.table.selected = c.selected;
        f.coordinator.moveSelection(c.delta);
        EXPECT_EQ(f.table.selected, c.expected) << c.name;
        EXPECT_EQ(f.coordinator.awaitsInitialHoldNavigation(), c.stillArmed) << c.name;
    }

    // Once the first step is taken, a step counts from the selection again.
    Fixture f(5);
    // The unlisted anchor makes the two rules distinguishable. The step of 0 leaves row 3 and the
    // rule alone, the next step enters at row 0 instead of going to 4, and the one after that
    // counts from row 0.
    f.coordinator.beginSession(switcherWindow(99, "Gone", 1).identity);
    f.table.selected = 3;
    f.coordinator.moveSelection(0);
    EXPECT_EQ(f.table.selected, 3);
    f.coordinator.moveSelection(1);
    EXPECT_EQ(f.table.selected, 0);
    f.coordinator.moveSelection(1);
    EXPECT_EQ(f.table.selected, 1);

    // Outside a hold the anchor plays no part.
    Fixture recent(5, WindowSwitcherMode::recent(Scope::allWindows(1)));
    recent.coordinator.beginSession(switcherWindow(99, "Gone", 1).identity);
    recent.table.selected = 2;
    recent.coordinator.moveSelection(1);
    EXPECT_EQ(recent.table.selected, 3);
}

TEST(WindowSwitcherSelectionCoordinatorTests, DirectionFollowsTheLastNavigation) {
    Fixture f(5);
    // The direction is kept by the coordinator itself, so it must follow the navigation even with
    // no table to select in.
    f.coordinator.setHost(nullptr);
    EXPECT_EQ(f.coordinator.navigationDirection(), 1);
    f.coordinator.navigateSelection(nav::First{});
    EXPECT_EQ(f.coordinator.navigationDirection(), -1);
    // A step of 0 has no direction and leaves the last one in force, here the backward one from
    // going to the first row.
    f.coordinator.navigateSelection(nav::Move{0});
    EXPECT_EQ(f.coordinator.navigationDirection(), -1);
    f.coordinator.navigateSelection(nav::Last{});
    EXPECT_EQ(f.coordinator.navigationDirection(), 1);
    f.coordinator.navigateSelection(nav::Page{-2});
    EXPECT_EQ(f.coordinator.navigationDirection(), -1);
    // A new session starts forward again, whatever the previous one ended with.
    f.coordinator.beginSession(std::nullopt);
    EXPECT_EQ(f.coordinator.navigationDirection(), 1);
    EXPECT_TRUE(f.table.scrolledTo.empty());
}

TEST(WindowSwitcherSelectionCoordinatorTests, AVanishedSelectionGoesToItsNeighbourInTheDirectionOfTravel) {
    // The hold list A, B, C, D with C selected.
    const std::vector<WindowItem> listed = windows(4);
    const auto previous = resultsOf(listed);
    const WindowIdentity c = listed[2].identity;
    // The indices refer to the full list of four, so {2, 3} removes C and D, not whatever has
    // moved up after the first removal.
    const auto without = [&](std::vector<int> gone) {
        std::vector<WindowItem> kept;
        for (int i = 0; i < 4; ++i)
            if (std::find(gone.begin(), gone.end(), i) == gone.end()) kept.push_back(listed[static_cast<std::size_t>(i)]);
        return resultsOf(kept);
    };
    struct Case {
        const char* name;
        WindowSwitcherMode mode;
        WindowListNavigationAction lastStep;
        std::vector<int> gone;
        // The row the standard choice would use. It is limited to the rows that exist, so 7
        // becomes 2 in a list of three.
        std::optional<std::int64_t> fallbackRow;
        std::optional<std::int64_t> expected;
    };
    const auto hold = WindowSwitcherMode::recentHold(Scope::allWindows(1));
    // With C gone the list is A, B, D: forward finds D, now in row 2, and backward finds B in row
    // 1. With D gone as well the search goes round to A. An empty list gives no row even with a
    // fallback of 5. While C is still listed its new row wins, whatever the direction.
    const Case cases[] = {
        {"forward: D", hold, nav::Move{1}, {2}, 2, 2},
        {"backward: B", hold, nav::Move{-1}, {2}, 2, 1},
        {"first turns backward", hold, nav::First{}, {2}, 2, 1},
        {"forward wraps past the end to A", hold, nav::Move{1}, {2, 3}, std::nullopt, 0},
        {"every other gone too: standard", hold, nav::Move{1}, {0, 1, 2, 3}, 5, std::nullopt},
        {"only C gone, outside a hold: fallback", WindowSwitcherMode::recent(Scope::allWindows(1)), nav::Move{1}, {2},
         7, 2},
        {"still listed", hold, nav::Move{-1}, {0}, 0, 1},
    };
    for (const auto& cs : cases) {
        Fixture f(4, cs.mode);
        // Without a table the step below changes nothing but the remembered direction.
        f.coordinator.setHost(nullptr);
        f.coordinator.navigateSelection(cs.lastStep);
        EXPECT_EQ(f.coordinator.rowToSelectAfterUpdate(without(cs.gone), c, previous, cs.fallbackRow), cs.expected)
            << cs.name;
    }

    Fixture f(4);
    const auto afterUpdate = without({2});
    // Without a preserved identity, or when it was never listed, or from a one-entry list: the standard answer.
    EXPECT_EQ(f.coordinator.rowToSelectAfterUpdate(afterUpdate, std::nullopt, previous, 2), 2);
    EXPECT_EQ(f.coordinator.rowToSelectAfterUpdate(afterUpdate, switcherWindow(99, "X", 1).identity, previous, 1), 1);
    // The old list had C alone, so there is no neighbour to look for, and without a fallback row
    // the choice is row 0.
    EXPECT_EQ(f.coordinator.rowToSelectAfterUpdate(afterUpdate, c, resultsOf({listed[2]}), std::nullopt), 0);
}

TEST(WindowSwitcherSelectionCoordinatorTests, HoldMovesAreLoggedWithBundleIdentifiersOnly) {
    ScopedLogCapture log;
    Fixture f(3);
    f.coordinator.beginSession(windows(3)[0].identity);
    f.table.selected = 0;
    f.coordinator.moveSelection(1);

    // Neither a move outside a hold nor a move in an empty hold list may write a line, which is
    // why one entry is expected from three moves.
    Fixture recent(3, WindowSwitcherMode::recent(Scope::allWindows(1)));
    recent.coordinator.moveSelection(1);
    Fixture empty(0);
    empty.coordinator.moveSelection(1);

    const auto entries = log.sink().entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, "SwitcherHold");
    EXPECT_EQ(entries[0].level, LogLevel::info);
    // Row 1 is window 2, since window numbers start at 1. The line identifies both windows by
    // bundle identifier and number, and their titles W1 and W0 do not appear in it.
    EXPECT_EQ(entries[0].message,
              "Moved delta=1 row=1 count=3 app=org.example.app100 window=2 firstApp=org.example.app100 firstWindow=1");
}
