/*
 * Checks index movement through a circular list, where any step wraps around the ends and an empty
 * or negative count gives no index.
 */
#include <gtest/gtest.h>

#include <limits>

#include "VindrelCore/Domain/Models/CircularSelection.hpp"

using namespace vindrel;

TEST(CircularSelectionTests, MovesWrapAroundBothEnds) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::optional<std::int64_t> current;
        std::int64_t count;
        std::int64_t delta;
        std::optional<std::int64_t> expected;
    };
    // Columns are current, count, step and expected. Without a current index, a negative step
    // starts at the last item and any other at the first. An index outside the list is clamped
    // before moving: 7 of 3 becomes 2, and one step on wraps to 0.
    const std::vector<Case> cases{
        {2, 0, 1, std::nullopt},
        {std::nullopt, -4, -1, std::nullopt},
        {std::nullopt, 3, -1, 2},
        {std::nullopt, 3, 1, 0},
        {std::nullopt, 3, 0, 0},
        {2, 3, 1, 0},
        {0, 3, -1, 2},
        {0, 3, -7, 2},
        {1, 3, 0, 1},
        {7, 3, 0, 2},
        {-4, 3, 0, 0},
        {7, 3, 1, 0},
        {0, 3, 7, 1},
        // Extreme steps and sizes give the exact modular result without overflow.
        {max - 1, max, 1, 0},
        {max - 1, max, max, max - 1},
        {max - 2, max, 3, 1},
        {0, max, min, max - 1},
        {max, 2, min, 1},
        {min, 5, max, 2},
        {std::nullopt, max, min, max - 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CircularSelection::movedIndex(c.current, c.count, c.delta), c.expected)
            << (c.current ? std::to_string(*c.current) : "none") << " of " << c.count << " by " << c.delta;
    }
}
