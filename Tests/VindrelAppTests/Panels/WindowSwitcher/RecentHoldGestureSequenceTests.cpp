#include <gtest/gtest.h>

#include "VindrelApp/Panels/WindowSwitcher/RecentHoldGestureSequence.hpp"

using namespace vindrel;

namespace {

using Scope = RecentPanelScope;
using Result = RecentHoldGestureSequence::AppendResult;
const std::vector<HotkeyModifier> command{HotkeyModifier::command};

// A press at `time` after `commandReleases` releases of Command (and one of Shift, which is never held).
GlobalHotkeyEventContext press(double time, std::uint64_t commandReleases = 0) {
    return {ModifierReleaseSnapshot{commandReleases, 0, 0, 1}, time, true};
}

RecentHoldGestureSequence sequence() { return RecentHoldGestureSequence(sequentialUuidGenerator(1)); }

}  // namespace

TEST(RecentHoldGestureSequenceTests, StartsAdvancesAndQueuesByReleaseCounters) {
    auto gestures = sequence();
    EXPECT_EQ(gestures.append(1, Scope::allWindows(1), press(1.0), 1, command), Result::started);
    ASSERT_EQ(gestures.gestures().size(), 1u);
    const auto first = gestures.gestures().front();
    EXPECT_EQ(first->id, Uuid::fromInteger(1));
    EXPECT_EQ(first->deltas, (std::vector<std::int64_t>{1}));
    EXPECT_EQ(first->firstEventContext, press(1.0));
    EXPECT_EQ(first->latestEventContext, press(1.0));
    EXPECT_FALSE(first->released);

    // Held throughout; the press on another display continues the hold, and a Shift release does not count.
    GlobalHotkeyEventContext shiftReleased = press(1.1);
    shiftReleased.releaseSnapshot.shift = 5;
    EXPECT_EQ(gestures.append(-1, Scope::allWindows(2), shiftReleased, 2, command), Result::advanced);
    EXPECT_EQ(first->deltas, (std::vector<std::int64_t>{1, -1}));
    EXPECT_EQ(first->latestEventContext, shiftReleased);
    EXPECT_EQ(first->firstEventContext, press(1.0));
    EXPECT_EQ(first->scope, Scope::allWindows(1));

    // Let go and pressed again: a new gesture behind the released one, its scope on the given display.
    EXPECT_EQ(gestures.append(1, Scope::allWindows(2), press(1.5, 1), 3, command), Result::queued);
    ASSERT_EQ(gestures.gestures().size(), 2u);
    EXPECT_TRUE(first->released);
    const auto second = gestures.gestures().back();
    EXPECT_EQ(second->scope, Scope::allWindows(3));
    EXPECT_EQ(second->deltas, (std::vector<std::int64_t>{1}));

    // Held again: the press advances the queued gesture, which is not the first.
    EXPECT_EQ(gestures.append(1, Scope::allWindows(std::nullopt), press(1.6, 1), std::nullopt, command), Result::queued);
    EXPECT_EQ(second->deltas, (std::vector<std::int64_t>{1, 1}));
    EXPECT_EQ(first->deltas, (std::vector<std::int64_t>{1, -1}));
}

TEST(RecentHoldGestureSequenceTests, TheScopeIsCheckedFirstAndRebuiltWithTheGivenDisplay) {
    auto gestures = sequence();
    gestures.append(1, Scope::frontmostApplication(7, "Mail", 1), press(1.0), 1, command);
    // Another process is a mismatch even after a release; nothing changes.
    EXPECT_EQ(gestures.append(1, Scope::frontmostApplication(8, "Mail", 1), press(1.2, 1), 1, command),
              Result::scopeMismatch);
    EXPECT_EQ(gestures.append(1, Scope::allWindows(1), press(1.2), 1, command), Result::scopeMismatch);
    EXPECT_EQ(gestures.append(1, Scope::currentApplicationUnavailable(1), press(1.2), 1, command), Result::scopeMismatch);
    ASSERT_EQ(gestures.gestures().size(), 1u);
    EXPECT_FALSE(gestures.gestures()[0]->released);
    EXPECT_EQ(gestures.gestures()[0]->deltas.size(), 1u);

    // Same process under another name and display matches; the queued gesture takes the pressed scope's
    // process and name with the current display.
    EXPECT_EQ(gestures.append(1, Scope::frontmostApplication(7, "Mail Beta", 4), press(1.3, 1), 5, command),
              Result::queued);
    EXPECT_EQ(gestures.gestures()[1]->scope, Scope::frontmostApplication(7, "Mail Beta", 5));

    auto unavailable = sequence();
    unavailable.append(1, Scope::currentApplicationUnavailable(1), press(1.0), 1, command);
    EXPECT_EQ(unavailable.append(1, Scope::currentApplicationUnavailable(2), press(1.1, 1), std::nullopt, command),
              Result::queued);
    EXPECT_EQ(unavailable.gestures()[1]->scope, Scope::currentApplicationUnavailable(std::nullopt));
}

TEST(RecentHoldGestureSequenceTests, CompletesOnlyTheFirstGestureAndStepsOnlyAHeldNewestOne) {
    auto gestures = sequence();
    gestures.appendNavigationDelta(1);
    EXPECT_TRUE(gestures.gestures().empty());

    gestures.append(1, Scope::allWindows(1), press(1.0), 1, command);
    gestures.appendNavigationDelta(-1);
    EXPECT_EQ(gestures.gestures()[0]->deltas, (std::vector<std::int64_t>{1, -1}));
    gestures.append(1, Scope::allWindows(1), press(1.5, 1), 1, command);
    gestures.gestures()[1]->released = true;
    gestures.appendNavigationDelta(1);
    EXPECT_EQ(gestures.gestures()[1]->deltas, (std::vector<std::int64_t>{1}));

    const Uuid firstID = gestures.gestures()[0]->id;
    const Uuid secondID = gestures.gestures()[1]->id;
    EXPECT_FALSE(gestures.completeFirst(secondID));
    EXPECT_EQ(gestures.gestures().size(), 2u);
    EXPECT_TRUE(gestures.completeFirst(firstID));
    ASSERT_EQ(gestures.gestures().size(), 1u);
    EXPECT_EQ(gestures.gestures()[0]->id, secondID);

    const auto kept = gestures.gestures()[0];
    gestures.reset();
    EXPECT_TRUE(gestures.gestures().empty());
    EXPECT_FALSE(gestures.completeFirst(secondID));
    EXPECT_EQ(kept->id, secondID);
}
