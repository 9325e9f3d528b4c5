/*
 * Exercises the decisions around letting go of the modifier keys that hold a panel open. Snapshots
 * of per-modifier release counters tell whether a key was released between two moments.
 * Separately, a shortcut text is reduced to its hold modifiers, the current key states are tested
 * against those, and a final step picks the outcome. These are calls on plain values, so no
 * keyboard or panel is involved.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Domain/History/ModifierReleaseSnapshot.hpp"
#include "VindrelCore/Domain/History/RecentHoldRelease.hpp"

using namespace vindrel;

namespace {
constexpr auto command = HotkeyModifier::command;
constexpr auto option = HotkeyModifier::option;
constexpr auto control = HotkeyModifier::control;
constexpr auto shift = HotkeyModifier::shift;
using Modifiers = std::vector<HotkeyModifier>;
}  // namespace

TEST(RecentHoldReleaseTests, SnapshotsTellWhetherAListedModifierWasReleased) {
    const ModifierReleaseSnapshot earlier{5, 6, 7, 8};
    const ModifierReleaseSnapshot optionLater{5, 6, 8, 8};
    const ModifierReleaseSnapshot allLater{6, 7, 8, 9};
    // With no modifiers listed there is nothing to match, even though all four counters rose.
    EXPECT_FALSE(allLater.containsRelease(earlier, {}));
    EXPECT_FALSE(optionLater.containsRelease(earlier, {command}));
    // One listed modifier is enough: command stayed at 5, but option went from 7 to 8.
    EXPECT_TRUE(optionLater.containsRelease(earlier, {command, option}));
    EXPECT_FALSE(earlier.containsRelease(earlier, {command, option, control, shift}));
    // Field order is command, control, option, shift; each counter answers for its own modifier.
    EXPECT_TRUE((ModifierReleaseSnapshot{0, 1, 0, 0}).containsRelease({}, {control}));
    EXPECT_FALSE((ModifierReleaseSnapshot{0, 1, 0, 0}).containsRelease({}, {option}));
    // The comparison still holds at the top of the counter's range.
    EXPECT_TRUE((ModifierReleaseSnapshot{0, 0, 0, UINT64_MAX}).containsRelease({0, 0, 0, UINT64_MAX - 1}, {shift}));
    // An earlier snapshot never reports a release of the later one.
    EXPECT_FALSE(earlier.containsRelease(allLater, {command, option, control, shift}));
}

// The fallback is parsed only when the first text is not a shortcut, and if neither parses the
// list is empty. Command-Option-Tab gives just option, while Command-Tab keeps command because
// nothing else could be held.
TEST(RecentHoldReleaseTests, HoldModifiersDropCommandUnlessItIsAlone) {
    struct Case {
        std::string text, fallback;
        Modifiers expected;
    };
    const std::vector<Case> cases = {
        {"Command-Tab", "", {command}},
        {"cmd+tab", "Option-Tab", {command}},
        {"garbage", "Command-Tab", {command}},
        {"Option-Tab", "Command-Tab", {option}},
        {"Command-Option-Tab", "", {option}},
        {"Command-Shift-Space", "", {shift}},
        {"Control-Shift-Tab", "", {control, shift}},
        {"garbage", "also garbage", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RecentHoldRelease::holdModifiers(c.text, c.fallback), c.expected);
    }
}

TEST(RecentHoldReleaseTests, ReleaseTriggersWhenAnyHoldModifierIsUp) {
    struct Case {
        std::string text;
        bool commandDown, controlDown, optionDown, shiftDown;
        bool expected;
    };
    // Flags run command, control, option, shift. Only hold modifiers matter: Command-Option-Tab
    // does not trigger with command up and option down, but does the other way round.
    // Control-Shift-Tab triggers as soon as shift alone is up. Unparsable texts leave no hold
    // modifiers, so they do not trigger whatever the keys do.
    const std::vector<Case> cases = {
        {"Command-Tab", false, false, false, true, true},
        {"Command-Tab", true, false, false, false, false},
        {"Command-Option-Tab", false, false, true, false, false},
        {"Command-Option-Tab", true, false, false, false, true},
        {"Control-Shift-Tab", false, true, false, true, false},
        {"Control-Shift-Tab", false, true, false, false, true},
        {"garbage", false, false, false, false, false},
        {"garbage", true, true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RecentHoldRelease::shouldTriggerRelease(c.text, "also garbage", c.commandDown, c.controlDown,
                                                          c.optionDown, c.shiftDown),
                  c.expected);
    }
}

// A false first argument leads to ignore whatever the count. Otherwise a positive count activates
// the selection, and zero or a negative count closes the panel.
TEST(RecentHoldReleaseTests, ReleaseOutcome) {
    EXPECT_EQ(RecentHoldRelease::action(true, 0), RecentHoldReleaseAction::closePanel);
    EXPECT_EQ(RecentHoldRelease::action(true, -3), RecentHoldReleaseAction::closePanel);
    EXPECT_EQ(RecentHoldRelease::action(true, 1), RecentHoldReleaseAction::activateSelection);
    EXPECT_EQ(RecentHoldRelease::action(false, 5), RecentHoldReleaseAction::ignore);
    EXPECT_EQ(RecentHoldRelease::action(false, 0), RecentHoldReleaseAction::ignore);
}
