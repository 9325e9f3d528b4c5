/*
 * Checks that stableTieBreak is fit to be a sort comparator and that its keys decide as intended.
 * The first test draws random items from small pools of awkward values, so that ties and near ties
 * are frequent, and tests the laws of a strict weak order on all pairs and triples before sorting.
 * The second test sets up pairs in which a known key must decide, and asks in both directions. A
 * new key in the comparator needs a pool in the first test and a case in the second.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "VindrelCore/Domain/Windowing/WindowItemOrdering.hpp"

using namespace vindrel;
using WindowItemOrdering::stableTieBreak;

namespace {

WindowItem item(std::string bundle, std::int32_t pid = 1, std::optional<std::int64_t> number = std::nullopt) {
    WindowItem result;
    result.identity.bundleIdentifier = std::move(bundle);
    result.identity.processIdentifier = pid;
    result.identity.windowNumber = number;
    return result;
}

// Needs a non-empty list: with none, size() - 1 wraps around to the largest size_t and the index
// runs out of range. The result refers into values, which therefore has to outlive it.
template <class T>
const T& pick(std::mt19937& random, const std::vector<T>& values) {
    return values[std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(random)];
}

}  // namespace

TEST(WindowItemOrderingTests, TieBreakIsAStrictWeakOrderOverRandomItems) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double largest = std::numeric_limits<double>::max();
    // The fixed seed repeats the same items on each run with a given standard library; the
    // distributions may draw differently in another one.
    std::mt19937 random(20261216);
    // "alpha" and "Alpha" differ in case alone and should tie as text, while the accented entry
    // brings in bytes above the ASCII range.
    const std::vector<std::string> texts{"", "alpha", "Alpha", "Zeta", "\xC3\xA9t\xC3\xA9", "beta"};
    // The largest value stands beside "none" here and in the next two pools, because a comparator
    // that replaced an absent value by the maximum would mix the two up.
    const std::vector<std::optional<std::int64_t>> numbers{std::nullopt, -1, 12, std::numeric_limits<std::int64_t>::max()};
    const std::vector<std::optional<std::uint64_t>> tokens{std::nullopt, 0, 7, std::numeric_limits<std::uint64_t>::max()};
    const std::vector<std::optional<std::uint32_t>> displays{std::nullopt, 1, std::numeric_limits<std::uint32_t>::max()};
    // NaN is the hard case: with a plain < it ties with all numbers, so 1 ties with NaN and NaN
    // with 2 although 1 is less than 2, which breaks the transitivity of ties. The second and
    // third frames have the same area, and -0.0 equals 0 in C++ while its bits differ.
    const std::vector<std::optional<WindowFrame>> frames{std::nullopt,
                                                         WindowFrame{0, 0, 100, 100},
                                                         WindowFrame{0, 0, 50, 200},
                                                         WindowFrame{nan, 0, 1, 1},
                                                         WindowFrame{0, nan, 1, 1},
                                                         WindowFrame{largest, 0, 1, 1},
                                                         WindowFrame{-0.0, 0, 100, 100}};
    const std::vector<WindowItemSource> sources{WindowItemSource::unknown, WindowItemSource::coreGraphics,
                                                WindowItemSource::accessibility, WindowItemSource::windowServer,
                                                WindowItemSource::merged};
    std::vector<WindowItem> items;
    for (int i = 0; i < 90; ++i) {
        WindowItem candidate = item(pick(random, texts), std::uniform_int_distribution<int>(1, 2)(random), pick(random, numbers));
        candidate.identity.accessibilityElementToken = pick(random, tokens);
        candidate.identity.fallbackTitle = pick(random, texts);
        if (const auto id = pick(random, displays)) candidate.display = DisplayInfo{*id, WindowFrame{}, false};
        candidate.source = pick(random, sources);
        candidate.frame = pick(random, frames);
        items.push_back(candidate);
    }
    const std::size_t n = items.size();
    // Stores the 8100 pair results once, so that the 729,000 triples below read a table and do not
    // call the comparator again.
    std::vector<std::vector<bool>> less(n, std::vector<bool>(n));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) less[i][j] = stableTieBreak(items[i], items[j]);

    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_FALSE(less[i][i]) << "irreflexive at " << i;
        for (std::size_t j = 0; j < n; ++j) {
            ASSERT_FALSE(less[i][j] && less[j][i]) << "asymmetric at " << i << "," << j;
            for (std::size_t k = 0; k < n; ++k) {
                if (less[i][j] && less[j][k]) {
                    ASSERT_TRUE(less[i][k]) << "transitive at " << i << "," << j << "," << k;
                }
                const bool ij = !less[i][j] && !less[j][i];
                const bool jk = !less[j][k] && !less[k][j];
                const bool ik = !less[i][k] && !less[k][i];
                // Ties must carry over as well. Without this the relation would be just a partial
                // order, and std::stable_sort requires a strict weak one.
                if (ij && jk) {
                    ASSERT_TRUE(ik) << "ties transitive at " << i << "," << j << "," << k;
                }
            }
        }
    }
    // Sorting such a list is well defined and independent of the input order.
    std::vector<WindowItem> sorted = items;
    std::stable_sort(sorted.begin(), sorted.end(), stableTieBreak);
    std::vector<WindowItem> shuffled = items;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    std::stable_sort(shuffled.begin(), shuffled.end(), stableTieBreak);
    for (std::size_t i = 0; i + 1 < n; ++i) ASSERT_FALSE(stableTieBreak(sorted[i + 1], sorted[i]));
    // Equal positions need only tie, not hold identical items: windows that differ in letter case
    // alone keep their input order in a stable sort, and the shuffle has changed that order.
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_FALSE(stableTieBreak(sorted[i], shuffled[i]));
        ASSERT_FALSE(stableTieBreak(shuffled[i], sorted[i]));
    }
}

TEST(WindowItemOrderingTests, EachKeyDecidesInTurn) {
    struct Case {
        const char* name;
        WindowItem first;
        WindowItem second;
    };
    std::vector<Case> cases;
    {
        // In byte order "Zeta" comes first, as capitals precede small letters in ASCII, so this
        // pair shows that case is ignored. The higher pid, number and title of alpha show that the
        // bundle outranks those keys.
        WindowItem alpha = item("alpha", 9, 99);
        alpha.identity.fallbackTitle = "z";
        cases.push_back({"'alpha' before 'Zeta' whatever the other keys", alpha, item("Zeta", 1, 1)});
    }
    // The window numbers point the other way (50 against 1), so pid has to be compared first. The
    // later pairs each differ in one key alone.
    cases.push_back({"smaller pid", item("a", 1, 50), item("a", 2, 1)});
    cases.push_back({"window number before none", item("a", 1, 12), item("a", 1)});
    cases.push_back({"largest window number before none", item("a", 1, std::numeric_limits<std::int64_t>::max()), item("a", 1)});
    {
        WindowItem a = item("a"), b = item("a");
        a.identity.accessibilityElementToken = 3;
        b.identity.accessibilityElementToken = 4;
        cases.push_back({"smaller token when both have no number", a, b});
    }
    {
        WindowItem a = item("a"), b = item("a");
        a.identity.fallbackTitle = "apple";
        b.identity.fallbackTitle = "Banana";
        cases.push_back({"title case-insensitively", a, b});
    }
    {
        WindowItem a = item("a"), b = item("a");
        a.display = DisplayInfo{1, WindowFrame{}, false};
        cases.push_back({"display 1 before none", a, b});
    }
    {
        WindowItem a = item("a"), b = item("a");
        a.source = WindowItemSource::accessibility;
        b.source = WindowItemSource::coreGraphics;
        // push_back copies a and b, so they can be changed and used again for the next case.
        cases.push_back({"source by name", a, b});
        a.source = WindowItemSource::merged;
        b.source = WindowItemSource::unknown;
        cases.push_back({"merged before unknown", a, b});
    }
    {
        WindowItem a = item("a"), b = item("a");
        a.frame = WindowFrame{0, 0, 50, 200};
        b.frame = WindowFrame{0, 0, 100, 100};
        // x and y are equal, and the greater height of 200 does not matter once the width has
        // decided.
        cases.push_back({"smaller width", a, b});
        a.frame = WindowFrame{10, 0, 0, 0};
        b.frame = std::nullopt;
        cases.push_back({"present frame before absent", a, b});
        a.frame = std::nullopt;
        b.frame = WindowFrame{std::numeric_limits<double>::max(), 0, 0, 0};
        // An absent frame behaves like a key made of the largest double alone. It follows a frame
        // at x 10, but precedes one at the largest x, where the first parts are equal and the
        // shorter key wins.
        cases.push_back({"absent frame is a prefix of one at the largest x", a, b});
        a.frame = WindowFrame{5, 0, 0, 0};
        b.frame = WindowFrame{std::nan(""), 0, 0, 0};
        cases.push_back({"a number before NaN", a, b});
    }
    for (const auto& c : cases) {
        EXPECT_TRUE(stableTieBreak(c.first, c.second)) << c.name;
        EXPECT_FALSE(stableTieBreak(c.second, c.first)) << c.name;
    }
    const WindowItem same = item("a", 1, 5);
    EXPECT_FALSE(stableTieBreak(same, same));
    // Letter case is no last resort either: such items tie in both directions.
    EXPECT_FALSE(stableTieBreak(item("A", 1, 5), item("a", 1, 5)));
    EXPECT_FALSE(stableTieBreak(item("a", 1, 5), item("A", 1, 5)));
}
