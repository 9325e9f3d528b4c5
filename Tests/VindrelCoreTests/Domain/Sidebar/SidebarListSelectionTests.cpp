/*
 * Small row lists with headers in awkward places are used to check which row SidebarListSelection
 * picks. A row index goes in, possibly absent, on a header or far out of range, and a selectable
 * row or nothing comes out. The tests cover plain lookup, keyboard navigation, the wrapping search
 * for a selectable row, and finding the selection again after the list was rebuilt. Throughout,
 * headers are never a valid result, and a list of headers alone gives no row.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "VindrelCore/Domain/Sidebar/SidebarListSelection.hpp"
#include "VindrelCoreTests/Domain/Sidebar/SidebarTestFixtures.hpp"

using namespace vindrel;
using namespace vindrel::test_support::sidebar;
namespace nav = vindrel::window_list_navigation;

namespace {

using Row = std::optional<std::int64_t>;
using Indices = std::vector<std::int64_t>;
// The two extremes show that row arithmetic must not overflow, which is undefined for signed
// integers. The smallest value also has no positive counterpart, so it cannot simply be negated.
constexpr std::int64_t huge = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t tiny = std::numeric_limits<std::int64_t>::min();

// [header, window, window, header, application]
std::vector<SidebarListRow> mixedRows() {
    return {SidebarListRow::header("Windows"), SidebarListRow::window(window(1).number(11).title("a")),
            SidebarListRow::window(window(2).number(22).title("b")), SidebarListRow::header("Apps"),
            SidebarListRow::application(app(3, "Idle"))};
}

}  // namespace

// In the mixed list, rows 1 and 2 are windows, 4 is an application, and 0 and 3 are headers. The
// item functions accept windows and applications; the window functions accept windows only.
TEST(SidebarListSelectionTests, SelectableRowsAndSelectedIdentities) {
    const auto rows = mixedRows();
    EXPECT_EQ(SidebarListSelection::selectableItemRows(rows), (Indices{1, 2, 4}));
    EXPECT_EQ(SidebarListSelection::selectableWindowRows(rows), (Indices{1, 2}));

    EXPECT_EQ(SidebarListSelection::selectedItemIdentity(rows, 4),
              SidebarListIdentity::application("org.example.Idle", 3));
    // An application has an item identity but no window identity, so the same row gives a value
    // above and nothing here.
    EXPECT_EQ(SidebarListSelection::selectedIdentity(rows, 4), std::nullopt);
    EXPECT_EQ(SidebarListSelection::selectedIdentity(rows, 2), rows[2].windowItem()->identity);
    EXPECT_EQ(SidebarListSelection::selectedItemIdentity(rows, 2),
              SidebarListIdentity::window(rows[2].windowItem()->identity));
    // These are an absent row, both headers, the first index past the end, a negative index and
    // the largest one. None may be used to index the list.
    for (const Row row : {Row{}, Row{0}, Row{3}, Row{5}, Row{-1}, Row{huge}}) {
        EXPECT_EQ(SidebarListSelection::selectedItemIdentity(rows, row), std::nullopt);
        EXPECT_EQ(SidebarListSelection::selectedIdentity(rows, row), std::nullopt);
    }

    EXPECT_EQ(SidebarListSelection::selectedOrFirstWindowRow(rows, 2), 2);
    // Row 4 is an application, so the window form falls back to the first window, while the item
    // form on the next line keeps it.
    EXPECT_EQ(SidebarListSelection::selectedOrFirstWindowRow(rows, 4), 1);
    EXPECT_EQ(SidebarListSelection::selectedOrFirstItemRow(rows, 4), 4);
    EXPECT_EQ(SidebarListSelection::selectedOrFirstItemRow(rows, 0), 1);
    EXPECT_EQ(SidebarListSelection::selectedOrFirstItemRow(rows, 9), 1);  // beyond a shortened list

    // With nothing selectable, each search must end with no row instead of circling forever or
    // returning a header.
    const std::vector<SidebarListRow> headers = {SidebarListRow::header("Apps"), SidebarListRow::header("Windows")};
    EXPECT_TRUE(SidebarListSelection::selectableItemRows(headers).empty());
    EXPECT_EQ(SidebarListSelection::selectedOrFirstItemRow(headers, 0), std::nullopt);
    EXPECT_EQ(SidebarListSelection::selectedOrFirstWindowRow(headers, std::nullopt), std::nullopt);
    EXPECT_EQ(SidebarListSelection::firstSelectableRow(headers, 0, 1), std::nullopt);
    EXPECT_EQ(SidebarListSelection::rowToSelect(headers, Row{}, nav::First{}, 10), std::nullopt);
    EXPECT_EQ(SidebarListSelection::rowToSelect(headers, std::optional<SidebarListIdentity>{}, Row{1}), std::nullopt);
}

// A move counts raw rows, headers included, modulo the row count, then steps on in its own
// direction past a header. The long move shows it: 1 + 6 = 7, and 7 modulo 5 is row 2. Counting
// only selectable rows would give 1.
TEST(SidebarListSelectionTests, NavigationMovesWrapAndPagesClamp) {
    const auto rows = mixedRows();
    struct Case {
        const char* name;
        Row current;
        WindowListNavigationAction action;
        std::int64_t pageSize;
        Row expected;
    };
    // Pages count selectable rows and stop at the ends. From header 3 going up, the start becomes
    // row 2 and one step leads to row 1; from 9, beyond the list, it becomes row 4 and one step
    // leads to row 2. A page size below 1 counts as 1, and the product of page count and size must
    // not overflow in the extreme cases.
    const Case cases[] = {
        {"down from the last wraps", 4, nav::Move{1}, 5, 1},
        {"up from the first wraps", 1, nav::Move{-1}, 5, 4},
        {"down skips a header", 2, nav::Move{1}, 5, 4},
        {"down without a current row", {}, nav::Move{1}, 5, 1},
        {"up without a current row", {}, nav::Move{-1}, 5, 4},
        {"zero move stays", 2, nav::Move{0}, 5, 2},
        {"zero move from a header goes down", 3, nav::Move{0}, 5, 4},
        {"long move wraps around", 1, nav::Move{6}, 5, 2},
        {"extreme move down", 4, nav::Move{huge}, 5, 1},
        {"extreme move up", 1, nav::Move{tiny}, 5, 2},
        {"extreme current row", huge, nav::Move{huge}, 5, 4},
        {"page size 0 moves one row", 1, nav::Page{1}, 0, 2},
        {"negative page size moves one row", 2, nav::Page{-1}, -3, 1},
        {"page clamps at the end", 1, nav::Page{10}, 1, 4},
        {"page clamps at the start", 4, nav::Page{-10}, 1, 1},
        {"page up without a current row", {}, nav::Page{-1}, 3, 4},
        {"page down without a current row", {}, nav::Page{1}, 3, 1},
        {"page zero without a current row", {}, nav::Page{0}, 3, 1},
        {"page from the header down", 3, nav::Page{1}, 1, 4},
        {"page from the header up steps toward the movement", 3, nav::Page{-1}, 1, 1},
        {"page from before the list, up", -5, nav::Page{-1}, 1, 1},
        {"page from beyond the list, down", 9, nav::Page{1}, 1, 4},
        {"page from beyond the list, up", 9, nav::Page{-1}, 1, 2},
        {"extreme page down", 1, nav::Page{huge}, huge, 4},
        {"extreme page up", 4, nav::Page{tiny}, huge, 1},
        {"first ignores the current row", 4, nav::First{}, 5, 1},
        {"last ignores the current row", 1, nav::Last{}, 5, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SidebarListSelection::rowToSelect(rows, c.current, c.action, c.pageSize), c.expected) << c.name;
}

// The start is wrapped into the list before the search, and the second number gives the direction,
// with 0 searching downward. From 0 going up, the header is skipped and the search continues at
// the last row, 4.
TEST(SidebarListSelectionTests, FirstSelectableRowWrapsInBothDirections) {
    const auto rows = mixedRows();
    EXPECT_EQ(SidebarListSelection::firstSelectableRow(rows, -1, 1), 4);   // -1 is the last row
    EXPECT_EQ(SidebarListSelection::firstSelectableRow(rows, 3, -1), 2);
    EXPECT_EQ(SidebarListSelection::firstSelectableRow(rows, 0, -1), 4);
    EXPECT_EQ(SidebarListSelection::firstSelectableRow(rows, 3, 0), 4);
    EXPECT_EQ(SidebarListSelection::firstSelectableRow(rows, tiny, 1), 2);  // the remainder -3 wraps to 2
    // An empty list has to be handled before wrapping, since a remainder by zero is undefined.
    EXPECT_EQ(SidebarListSelection::firstSelectableRow({}, 0, 1), std::nullopt);
}

TEST(SidebarListSelectionTests, ReselectionAfterARebuild) {
    // The identity is held by value because the rows it comes from are destroyed at the end of
    // this statement.
    const WindowIdentity gone = mixedRows()[1].windowItem()->identity;
    WindowItem keptItem = window(2).number(22).title("b");
    keptItem.identity.nodeID = WindowNodeID{Uuid::fromInteger(22)};
    const WindowIdentity kept = keptItem.identity;

    // The kept window moved into another section and was renamed; the reselection rule still finds it.
    auto moved = keptItem;
    // The title is also changed inside the identity, so the old and new identities are no longer
    // equal although number and node still match.
    moved.title = moved.identity.fallbackTitle = "b renamed";
    const std::vector<SidebarListRow> after = {
        SidebarListRow::header("Apps"), SidebarListRow::application(app(3, "Idle")), SidebarListRow::header("Desktop 2"),
        SidebarListRow::window(window(5).number(50).title("new")), SidebarListRow::header("Desktop 1"),
        SidebarListRow::window(moved)};

    using WindowPreserved = std::optional<WindowIdentity>;
    using ItemPreserved = std::optional<SidebarListIdentity>;
    // The type of the first argument selects the rule: a window identity is matched tolerantly, an
    // item identity exactly. A match wins over the old row, so the result is 5 although row 2 was
    // passed.
    EXPECT_EQ(SidebarListSelection::rowToSelect(after, WindowPreserved{kept}, Row{2}), 5);
    EXPECT_EQ(SidebarListSelection::rowToSelect(after, WindowPreserved{gone}, Row{2}), 3);  // at or after the old row
    EXPECT_EQ(SidebarListSelection::rowToSelect(after, WindowPreserved{gone}, Row{4}), 5);
    // Row 0 is a header, so the search moves on to row 1.
    EXPECT_EQ(SidebarListSelection::rowToSelect(after, WindowPreserved{gone}, Row{0}), 1);
    EXPECT_EQ(SidebarListSelection::rowToSelect(after, WindowPreserved{gone}, Row{}), 1);
    EXPECT_EQ(SidebarListSelection::rowToSelect(after, WindowPreserved{}, Row{}), 1);

    // The exact form needs equal identities: the renamed window's fallback title differs.
    EXPECT_EQ(SidebarListSelection::rowToSelect(after, ItemPreserved{SidebarListIdentity::window(kept)}, Row{}), 1);
    EXPECT_EQ(SidebarListSelection::rowToSelect(after, ItemPreserved{SidebarListIdentity::window(moved.identity)},
                                                Row{}),
              5);
    // The application is found at row 1 although the old row was 4. With process 4 in the next
    // check nothing matches, and the search from row 4 passes the header and ends at 5.
    EXPECT_EQ(SidebarListSelection::rowToSelect(
                  after, ItemPreserved{SidebarListIdentity::application("org.example.Idle", 3)}, Row{4}),
              1);
    EXPECT_EQ(SidebarListSelection::rowToSelect(
                  after, ItemPreserved{SidebarListIdentity::application("org.example.Idle", 4)}, Row{4}),
              5);

    // Fallback beyond the end: nearest selectable row before it.
    const std::vector<SidebarListRow> trailingHeader = {SidebarListRow::application(app(3, "Idle")),
                                                        SidebarListRow::header("Windows")};
    EXPECT_EQ(SidebarListSelection::rowToSelect(trailingHeader, WindowPreserved{gone}, Row{7}), 0);
    // An old row far below zero acts like the start of the list.
    EXPECT_EQ(SidebarListSelection::rowToSelect(trailingHeader, WindowPreserved{gone}, Row{tiny}), 0);
}
