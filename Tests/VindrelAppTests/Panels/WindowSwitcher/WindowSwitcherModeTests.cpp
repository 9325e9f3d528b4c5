/*
 * Checks the equality rules of the panel's scopes and modes, which decide whether two states count
 * as the same. A scope is one of several cases with its own payload, and a mode either wraps a
 * scope, held or not, or is the search mode without one. Equality needs the same case and an equal
 * payload, where application names are compared as Unicode text and not as bytes.
 */
#include <gtest/gtest.h>

#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherMode.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherState.hpp"

using namespace vindrel;

namespace {

using Scope = RecentPanelScope;
// Both spell the same word: the first uses a single code point for the last letter, the second an
// "e" followed by a combining accent. In UTF-8 they take 5 and 6 bytes, so a plain string
// comparison would call them different.
const std::string composed = "Caf\u00e9";
const std::string decomposed = "Cafe\u0301";

}  // namespace

TEST(RecentPanelScopeTests, EqualOnlyForTheSameCaseAndPayload) {
    struct Case {
        const char* name;
        Scope a;
        Scope b;
        bool equal;
    };
    // Apart from the spelling of the name, the unequal pairs differ in one respect each, so a
    // failure points to the part that was ignored. Two missing displays are equal, but a missing
    // one never matches a number.
    const Case cases[] = {
        {"absent displays", Scope::allWindows(std::nullopt), Scope::allWindows(std::nullopt), true},
        {"display against none", Scope::allWindows(1), Scope::allWindows(std::nullopt), false},
        {"other case, same display", Scope::allWindows(1), Scope::currentApplicationUnavailable(1), false},
        {"NFC and NFD names", Scope::frontmostApplication(7, composed, 2), Scope::frontmostApplication(7, decomposed, 2),
         true},
        {"other name", Scope::frontmostApplication(7, "Mail", 2), Scope::frontmostApplication(7, "Notes", 2), false},
        {"other pid", Scope::frontmostApplication(7, "Mail", 2), Scope::frontmostApplication(8, "Mail", 2), false},
        {"one display none", Scope::frontmostApplication(7, "Mail", 2),
         Scope::frontmostApplication(7, "Mail", std::nullopt), false},
        {"unavailable, absent displays", Scope::currentApplicationUnavailable(std::nullopt),
         Scope::currentApplicationUnavailable(std::nullopt), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
        // The comparison is repeated with the sides swapped, because equality must not depend on
        // the order.
        EXPECT_EQ(c.b == c.a, c.equal) << c.name;
    }
}

TEST(RecentPanelScopeTests, DisplayIsReadAndReplacedInEveryCase) {
    for (const Scope& scope : {Scope::allWindows(3), Scope::frontmostApplication(7, "Mail", 3),
                               Scope::currentApplicationUnavailable(3)}) {
        EXPECT_EQ(scope.displayID(), 3u);
        const Scope moved = scope.withDisplayID(std::nullopt);
        EXPECT_EQ(moved.displayID(), std::nullopt);
        // The index tells which case the variant holds; replacing the display must not turn one
        // case into another.
        EXPECT_EQ(moved.value.index(), scope.value.index());
        // Putting the display back must restore an equal scope, which shows that the pid and the
        // name came through both replacements.
        EXPECT_EQ(moved.withDisplayID(3), scope);
    }
}

TEST(WindowSwitcherModeTests, RecentNeverEqualsHeldAndSearchOnlySearch) {
    const Scope two = Scope::allWindows(2);
    EXPECT_EQ(WindowSwitcherMode::recentHold(two), WindowSwitcherMode::recentHold(Scope::allWindows(2)));
    // The scope is the same on both sides, so the held state alone has to make the modes differ.
    EXPECT_NE(WindowSwitcherMode::recentHold(two), WindowSwitcherMode::recent(two));
    EXPECT_NE(WindowSwitcherMode::recent(two), WindowSwitcherMode::recent(Scope::allWindows(3)));
    EXPECT_EQ(WindowSwitcherMode::recent(Scope::frontmostApplication(7, composed, 2)),
              WindowSwitcherMode::recent(Scope::frontmostApplication(7, decomposed, 2)));
    EXPECT_EQ(WindowSwitcherMode::search(), WindowSwitcherMode::search());
    EXPECT_NE(WindowSwitcherMode::search(), WindowSwitcherMode::recent(two));

    EXPECT_EQ(WindowSwitcherMode::recentHold(two).recentScope(), two);
    // Search has no scope, so callers must handle nullopt before they use the result.
    EXPECT_EQ(WindowSwitcherMode::search().recentScope(), std::nullopt);
    EXPECT_TRUE(WindowSwitcherMode::recentHold(two).isRecentHold());
    EXPECT_FALSE(WindowSwitcherMode::recent(two).isRecentHold());
}

TEST(WindowSwitcherStateTests, StartsInSearchMode) { EXPECT_EQ(WindowSwitcherState{}.mode, WindowSwitcherMode::search()); }
