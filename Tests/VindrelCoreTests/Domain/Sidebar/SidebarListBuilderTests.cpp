/*
 * Fixed application and window records go through SidebarListBuilder and SidebarItemOrdering, and
 * the results are compared as short strings, identifiers or whole row lists. Data takes two steps:
 * applicationGroups filters, sorts and splits the applications into those with windows and those
 * without, then rows flattens the two lists into headed sections. The tests cover the filters
 * first, then the two comparison functions the sort depends on, and last the flattening. Because
 * sorting needs a strict weak order, one test checks that property directly over a grid of absent
 * and extreme values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "VindrelCore/Domain/Sidebar/SidebarItemOrdering.hpp"
#include "VindrelCore/Domain/Sidebar/SidebarListBuilder.hpp"
#include "VindrelCoreTests/Domain/Sidebar/SidebarTestFixtures.hpp"

using namespace vindrel;
using namespace vindrel::test_support::sidebar;

namespace {

// Each group becomes one line, its name followed by its window titles, so one comparison covers
// group order, membership and window order. Alpha with windows a1 and a2 gives "Alpha a1 a2"; a
// group without windows gives just its name.
std::vector<std::string> names(const std::vector<SidebarApplicationGroup>& groups) {
    std::vector<std::string> result;
    for (const auto& group : groups) {
        std::string line = group.application.localizedName;
        for (const auto& item : group.windows) line += " " + item.title;
        result.push_back(line);
    }
    return result;
}

using Names = std::vector<std::string>;

}  // namespace

// Filtering by display takes windows away without turning their owner into an idle application.
// With display 1 current and the narrow scope, Beta and Delta are in neither list, because both
// own a window that was filtered out; only Gamma, which owns none, counts as windowless.
TEST(SidebarListBuilderTests, DisplayScope) {
    const std::vector<ApplicationRecord> apps = {app(1, "Alpha"), app(2, "Beta"), app(3, "Gamma"), app(4, "Delta")};
    const std::vector<WindowItem> windows = {
        window(1).number(10).display(1).title("a1"),
        window(1).number(11).display(2).title("a2"),
        window(2).number(20).display(2).title("b1"),  // Beta lies only on display 2
        window(4).number(40).title("d1"),                // Delta's window is on no display
    };
    struct Case {
        const char* name;
        std::optional<std::uint32_t> currentDisplay;
        SidebarDisplayScope scope;
        Names withWindows;
        Names withoutWindows;
    };
    // Without a current display the narrow scope has nothing to compare against and lists every
    // window, Delta's included. A display that holds no windows, 7 here, is different: it filters
    // all of them out and leaves only Gamma.
    const Case cases[] = {
        {"current display only", 1u, SidebarDisplayScope::currentDisplayOnly, {"Alpha a1"}, {"Gamma"}},
        {"all displays", 1u, SidebarDisplayScope::allDisplays, {"Alpha a1 a2", "Beta b1", "Delta d1"}, {"Gamma"}},
        {"no current display", std::nullopt, SidebarDisplayScope::currentDisplayOnly,
         {"Alpha a1 a2", "Beta b1", "Delta d1"}, {"Gamma"}},
        {"display without windows", 7u, SidebarDisplayScope::currentDisplayOnly, {}, {"Gamma"}},
    };
    for (const auto& c : cases) {
        const auto groups = SidebarListBuilder::applicationGroups(apps, windows, c.currentDisplay, c.scope, {});
        EXPECT_EQ(names(groups.withWindows), c.withWindows) << c.name;
        EXPECT_EQ(names(groups.withoutWindows), c.withoutWindows) << c.name;
        // Windows given up are moved into the groups, with the same result.
        std::vector<WindowItem> given = windows;
        // Only the copy is handed over, since the next case reads windows again.
        const auto moved =
            SidebarListBuilder::applicationGroups(apps, std::move(given), c.currentDisplay, c.scope, {});
        EXPECT_EQ(SidebarListBuilder::rows(moved), SidebarListBuilder::rows(groups)) << c.name;
    }
}

// Each record but Listed and Idle is left out for its own reason: a false last argument for 2, a
// bundle identifier matched regardless of letter case for 3, and the exclusion set for 4 and 5.
// Window 99 belongs to no record and must not create a group.
TEST(SidebarListBuilderTests, ApplicationsThatAreNotListed) {
    const std::vector<ApplicationRecord> apps = {
        app(1, "Listed"),
        app(2, "Agent", "org.example.agent", false),
        app(3, "Events", "COM.APPLE.SYSTEMEVENTS"),
        app(4, "Excluded"),
        app(5, "ExcludedIdle"),
        app(6, "Idle"),
        app(1, "Listed"),  // the same record twice is one application
    };
    const std::vector<WindowItem> windows = {
        window(1).title("l"), window(2).title("g"), window(3).title("e"),
        window(4).title("x"), window(99).title("orphan"),
    };
    // Of the excluded pair, 4 has a window and 5 has none, so the exclusion is checked for both
    // result lists.
    const auto groups =
        SidebarListBuilder::applicationGroups(apps, windows, std::nullopt, SidebarDisplayScope::allDisplays, {4, 5});
    EXPECT_EQ(names(groups.withWindows), (Names{"Listed l"}));
    EXPECT_EQ(names(groups.withoutWindows), (Names{"Idle"}));
}

TEST(SidebarListBuilderTests, NoApplicationsGiveNoRows) {
    const auto groups = SidebarListBuilder::applicationGroups({}, {window(1)}, std::nullopt,
                                                              SidebarDisplayScope::allDisplays, {});
    EXPECT_EQ(groups, SidebarApplicationGroups{});
    EXPECT_TRUE(SidebarListBuilder::rows(groups).empty());
}

// The three spellings of Safari tie on name. Bundle org.a then puts process 8 first, and within
// org.b process 2 comes before 9, which gives 8, 2, 9.
TEST(SidebarListBuilderTests, ApplicationsOrderByNameThenBundleThenProcess) {
    const std::vector<ApplicationRecord> apps = {
        app(9, "safari", "org.b"), app(3, "Zed", "org.z"),   app(8, "Safari", "org.a"),
        app(2, "SAFARI", "org.b"), app(5, "Écrit", "org.e"), app(4, "emacs", "org.e"),
    };
    std::vector<WindowItem> windows;
    // One window for each application puts them all in withWindows, so a single list shows the
    // complete order.
    for (const auto& record : apps) windows.push_back(window(record.processIdentifier));
    const auto groups =
        SidebarListBuilder::applicationGroups(apps, windows, std::nullopt, SidebarDisplayScope::allDisplays, {});
    std::vector<std::int32_t> pids;
    for (const auto& group : groups.withWindows) pids.push_back(group.application.processIdentifier);
    // Letter case does not separate names, and an accent does not send "Écrit" after "emacs".
    EXPECT_EQ(pids, (std::vector<std::int32_t>{5, 4, 8, 2, 9, 3}));
    // A comparison used for sorting must be false for an element against itself.
    EXPECT_FALSE(SidebarItemOrdering::applicationComesBefore(apps[0], apps[0]));
}

// The keys are the discovery sequence, then the window number, then tie-breaks that include the
// title and the node. A later key counts only when the earlier ones tie.
TEST(SidebarListBuilderTests, WindowOrderFollowsTheKeysInTurn) {
    struct Case {
        const char* name;
        WindowItem a;
        WindowItem b;
        bool aFirst;
        bool bFirst;
    };
    const std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    // Both directions are stated for each pair, so a tie is false twice. In the third case an
    // absent sequence equals 0, so numbers 5 and 4 decide and b comes first.
    const Case cases[] = {
        {"earlier discovery first", window().discovery(3), window().discovery(7), true, false},
        {"absent discovery counts as 0", window(), window().discovery(1), true, false},
        {"absent and 0 discovery tie, number decides", window().number(5), window().number(4).discovery(0), false,
         true},
        {"numbered before unnumbered", window().number(12).discovery(2), window().discovery(2), true, false},
        // The two tie on the number; the shared last-resort order then puts the present number first.
        {"absent number ties with the largest", window().number(largest), window(), true, false},
        {"equal keys, tie-break by title", window().number(1).title("a"), window().number(1).title("b"), true, false},
        {"everything equal", window().number(1).title("a"), window().number(1).title("a"), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SidebarItemOrdering::windowComesBefore(c.a, c.b), c.aFirst) << c.name;
        EXPECT_EQ(SidebarItemOrdering::windowComesBefore(c.b, c.a), c.bFirst) << c.name;
    }

    // These three differ in nothing but the node, so no earlier key can settle the comparison.
    WindowItem withNode = window().number(1);
    WindowItem otherNode = window().number(1);
    const WindowItem withoutNode = window().number(1);
    withNode.identity.nodeID = WindowNodeID{Uuid::fromInteger(0xB)};
    otherNode.identity.nodeID = WindowNodeID{Uuid::fromInteger(0xA0)};
    EXPECT_TRUE(SidebarItemOrdering::windowComesBefore(withoutNode, withNode));  // absent reads as ""
    EXPECT_TRUE(SidebarItemOrdering::windowComesBefore(withNode, otherNode));    // "...000B" < "...00A0"
    EXPECT_FALSE(SidebarItemOrdering::windowComesBefore(otherNode, withNode));
}

// Absent discovery sequences against 0, and absent window numbers against the largest number, must still give a
// strict weak order, or the sort's behaviour is undefined.
TEST(SidebarListBuilderTests, WindowOrderIsAStrictWeakOrderWithAbsentValues) {
    const std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    std::vector<WindowItem> items;
    // Three sequences, three numbers and two titles give 18 windows, covering each mix of absent,
    // boundary and ordinary values.
    for (const auto discovery : {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{0},
                                 std::optional<std::uint64_t>{1}})
        for (const auto number : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{largest},
                                  std::optional<std::int64_t>{0}})
            for (const char* title : {"x", "y"})
                items.push_back(window(1).number(number).discovery(discovery).title(title));
    // One node is set so that the comparison by node takes part as well.
    items.back().identity.nodeID = WindowNodeID{Uuid::fromInteger(1)};

    const auto less = SidebarItemOrdering::windowComesBefore;
    const auto equivalent = [&](const WindowItem& a, const WindowItem& b) { return !less(a, b) && !less(b, a); };
    for (const auto& a : items) {
        EXPECT_FALSE(less(a, a));
        for (const auto& b : items) {
            EXPECT_FALSE(less(a, b) && less(b, a));
            for (const auto& c : items) {
                // The implication "if a before b and b before c, then a before c" is written as
                // "not the premise, or the conclusion".
                EXPECT_TRUE(!(less(a, b) && less(b, c)) || less(a, c));
                // Ties must carry over too. If an absent sequence tied with every value, 0 and 1
                // would both tie with it and yet not with each other, and this line would fail.
                EXPECT_TRUE(!(equivalent(a, b) && equivalent(b, c)) || equivalent(a, c));
            }
        }
    }

    // The builder sorts such windows in either input order. Equivalent windows (an absent and a 0 sequence) keep
    // their input order, so only sortedness is expected.
    const auto app1 = app(1, "One");
    auto reversed = items;
    std::reverse(reversed.begin(), reversed.end());
    for (const auto& input : {items, reversed}) {
        const auto groups =
            SidebarListBuilder::applicationGroups({app1}, input, std::nullopt, SidebarDisplayScope::allDisplays, {});
        // The check has to stop the test here, because the next line indexes the first group.
        ASSERT_EQ(groups.withWindows.size(), 1u);
        const auto& sorted = groups.withWindows[0].windows;
        // An empty or shortened list can also be sorted, so the size is compared separately.
        EXPECT_EQ(sorted.size(), items.size());
        EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), less));
    }
}

// A section gets its header only when it has rows. The borders between applications disappear in
// the flat list: o1, o2 and t1 share one Windows header although they come from two groups.
TEST(SidebarListBuilderTests, RowsPutAppsBeforeWindows) {
    const auto one = app(1, "One");
    const auto two = app(2, "Two");
    const auto idle = app(3, "Idle");
    const SidebarApplicationGroup oneGroup{one, {window(1).title("o1"), window(1).title("o2")}};
    const SidebarApplicationGroup twoGroup{two, {window(2).title("t1")}};
    const SidebarApplicationGroup idleGroup{idle, {}};

    // The first inner list holds the groups with windows, the second those without, the reverse of
    // the order in which the rows show them.
    EXPECT_EQ(describe(SidebarListBuilder::rows({{oneGroup, twoGroup}, {}})),
              (Names{"# Windows", "w o1", "w o2", "w t1"}));
    EXPECT_EQ(describe(SidebarListBuilder::rows({{}, {idleGroup}})), (Names{"# Apps", "a Idle"}));
    EXPECT_EQ(describe(SidebarListBuilder::rows({{twoGroup}, {idleGroup}})),
              (Names{"# Apps", "a Idle", "# Windows", "w t1"}));
}
