/*
 * Checks how windows are ranked by past use. orderedItems has to sort by focus sequence, then
 * focus date, then last-seen date, with an optional current window in front and an optional
 * stacking order for windows without activity; recencyBoost has to turn the age of the last focus
 * into points. The ordering tests compare titles alone, so titles must differ within a list.
 */
#include <gtest/gtest.h>

#include "Support/WindowItemTitles.hpp"

#include "VindrelCore/Domain/Windowing/WindowActivityOrdering.hpp"

using namespace vindrel;
using test_support::titles;

namespace {

WindowItem item(std::string title, std::optional<std::uint64_t> sequence, std::optional<double> focusedAt,
                double lastSeen = 0, std::optional<std::uint64_t> node = std::nullopt) {
    WindowItem result;
    result.identity.bundleIdentifier = "com.example.App";
    // Copies title before it is moved into result.title below; the other way round the identity
    // would get a moved-from string.
    result.identity.fallbackTitle = title;
    if (node) result.identity.nodeID = WindowNodeID{Uuid::fromInteger(*node)};
    result.title = std::move(title);
    result.focusSequence = sequence;
    if (focusedAt) result.lastFocusedAt = Date{*focusedAt};
    result.lastSeenAt = Date{lastSeen};
    return result;
}

}  // namespace

TEST(WindowActivityOrderingTests, OrdersByRecencyWithTheCurrentWindowFirst) {
    const std::vector<WindowItem> items{
        item("never", std::nullopt, std::nullopt, 5, 1),
        item("seq-zero-late-focus", 0, 900, 0, 2),
        item("seq-3", 3, 10, 0, 3),
        item("seq-7", 7, 5, 0, 4),
        item("unsequenced-late-focus", std::nullopt, 1000, 0, 5),
        item("seen-later", std::nullopt, std::nullopt, 9, 6),
        item("b-tie", std::nullopt, std::nullopt, 5, 7),
        item("a-tie", std::nullopt, std::nullopt, 5, 8),
    };
    // seq-7 beats seq-3 although its focus date is older (5 against 10). Sequence 0 counts as
    // none, so date 900 falls behind the unsequenced 1000. The three windows last seen at 5 tie
    // and fall back to title, not to node number, which would put "never" first.
    const std::vector<std::string> recency{"seq-7", "seq-3", "unsequenced-late-focus", "seq-zero-late-focus",
                                           "seen-later", "a-tie", "b-tie", "never"};
    using WindowActivityOrdering::orderedItems;
    EXPECT_EQ(titles(orderedItems(items, std::nullopt)), recency);
    EXPECT_EQ(titles(orderedItems(items, WindowNodeID{Uuid::fromInteger(99)})), recency);
    EXPECT_EQ(titles(orderedItems(items, WindowNodeID{Uuid::fromInteger(4)})), recency);
    // Node 6 jumps from fifth place to the front while the others keep their former order.
    EXPECT_EQ(titles(orderedItems(items, WindowNodeID{Uuid::fromInteger(6)})),
              (std::vector<std::string>{"seen-later", "seq-7", "seq-3", "unsequenced-late-focus", "seq-zero-late-focus",
                                        "a-tie", "b-tie", "never"}));
    EXPECT_TRUE(orderedItems({}, WindowNodeID{Uuid::fromInteger(1)}).empty());
}

TEST(WindowActivityOrderingTests, WindowsWithoutActivityFollowTheStackingOrder) {
    const auto numbered = [](WindowItem window, std::int64_t number) {
        window.identity.windowNumber = number;
        return window;
    };
    const std::vector<WindowItem> items{
        numbered(item("a-never", std::nullopt, std::nullopt, 5, 1), 11),
        numbered(item("seq-3", 3, 10, 0, 2), 12),
        numbered(item("b-never", std::nullopt, std::nullopt, 5, 3), 13),
        numbered(item("seen-later-unstacked", std::nullopt, std::nullopt, 9, 4), 14),
        numbered(item("c-seq-zero", 0, std::nullopt, 5, 5), 15),
        item("unnumbered", std::nullopt, std::nullopt, 9, 6),
        numbered(item("seq-7", 7, 5, 0, 7), 17),
    };
    using WindowActivityOrdering::orderedItems;
    // Topmost first; windows with activity keep their recency whatever their place in the stack.
    const std::vector<std::int64_t> stack{17, 15, 99, 13, 12, 11};
    // Numbers 15, 13 and 11 order the idle windows; 99 matches no item. Number 14 is not in the
    // stack, so its window follows the stacked ones despite its later last-seen date.
    EXPECT_EQ(titles(orderedItems(items, std::nullopt, stack)),
              (std::vector<std::string>{"seq-7", "seq-3", "c-seq-zero", "b-never", "a-never", "seen-later-unstacked",
                                        "unnumbered"}));
    EXPECT_EQ(titles(orderedItems(items, WindowNodeID{Uuid::fromInteger(1)}, stack)),
              (std::vector<std::string>{"a-never", "seq-7", "seq-3", "c-seq-zero", "b-never", "seen-later-unstacked",
                                        "unnumbered"}));
    EXPECT_EQ(titles(orderedItems(items, std::nullopt, {})), titles(orderedItems(items, std::nullopt)))
        << "no stacking order: the recency order alone";
}

TEST(WindowActivityOrderingTests, RecencyBoostFallsFourPointsAMinute) {
    const Date now{1'700'000'000};
    struct Case {
        std::optional<double> secondsAgo;
        double boost;
    };
    // The boost is 260 minus one point per 15 seconds, held between 0 and 260: 150 seconds cost 10
    // points, a focus 30 seconds ahead of now still gives 260, and 3900 seconds use up everything.
    const std::vector<Case> cases{{std::nullopt, 0}, {0, 260},   {-30, 260}, {60, 256},
                                  {150, 250},        {3899, 260 - 3899.0 / 15}, {3900, 0}, {86'400, 0}};
    for (const auto& c : cases) {
        const WindowItem focused = item("w", std::nullopt, c.secondsAgo ? std::optional<double>(now.secondsSince1970 - *c.secondsAgo) : std::nullopt);
        EXPECT_DOUBLE_EQ(WindowActivityOrdering::recencyBoost(focused, now), c.boost) << (c.secondsAgo ? *c.secondsAgo : -1);
    }
    // A NaN date would carry through the arithmetic into the score, so it has to count as no
    // focus.
    EXPECT_EQ(WindowActivityOrdering::recencyBoost(item("w", std::nullopt, std::nan("")), now), 0);
}
