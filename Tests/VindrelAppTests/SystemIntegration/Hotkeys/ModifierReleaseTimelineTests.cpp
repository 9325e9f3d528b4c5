/*
 * Checks how modifier changes become release counts that can be asked for at a given time. Each
 * recorded change is compared with the previous flags, and a modifier that drops out adds a
 * timestamped release to its own history. A history is a ring of limited size: overwritten
 * releases stay in the total, but times before the last overwritten one can no longer be answered.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "VindrelApp/SystemIntegration/Hotkeys/ModifierReleaseTimeline.hpp"
#include "VindrelCore/Domain/Shortcuts/KeyboardModifierFlags.hpp"

using namespace vindrel;
namespace Flags = KeyboardModifierFlags;

TEST(ModifierReleaseTimelineTests, TheFirstChangeOnlySeedsThePreviousFlags) {
    ModifierReleaseTimeline timeline;
    // Releases everything, but nothing was known before it.
    timeline.record(0, 5);
    EXPECT_EQ(timeline.context(100).releaseSnapshot, ModifierReleaseSnapshot{});

    timeline.record(Flags::command | Flags::shift, 6);
    // Command is missing compared with the flags at 6, which is its one release; Shift follows at
    // 8.
    timeline.record(Flags::shift, 7);
    timeline.record(0, 8);
    const auto context = timeline.context(100);
    EXPECT_TRUE(context.isValid);
    EXPECT_EQ(context.eventTime, 100);
    // The outer parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(context.releaseSnapshot, (ModifierReleaseSnapshot{.command = 1, .control = 0, .option = 0, .shift = 1}));
}

TEST(ModifierReleaseTimelineTests, EachModifierCountsInItsOwnCounter) {
    // The snapshot orders its counters command, control, option, shift; the modifiers are listed otherwise.
    for (auto modifier : allHotkeyModifiers) {
        ModifierReleaseTimeline timeline;
        // Caps Lock stays set before and after, so the modifier under test is the only flag that
        // drops.
        timeline.resetPreviousFlags(Flags::eventFlag(modifier) | Flags::capsLock);
        timeline.record(Flags::capsLock, 1);
        const auto snapshot = timeline.context(2).releaseSnapshot;
        for (auto other : allHotkeyModifiers)
            EXPECT_EQ(snapshot.count(other), other == modifier ? 1u : 0u) << toString(modifier) << " " << toString(other);
    }
}

TEST(ModifierReleaseTimelineTests, ResettingThePreviousFlagsRecordsNothing) {
    ModifierReleaseTimeline timeline;
    timeline.resetPreviousFlags(Flags::command);
    // Command goes from held to not held here, which would count as a release if it came through
    // record().
    timeline.resetPreviousFlags(0);
    timeline.record(Flags::command, 1);
    EXPECT_EQ(timeline.context(10).releaseSnapshot.command, 0u);
    timeline.record(0, 2);
    EXPECT_EQ(timeline.context(10).releaseSnapshot.command, 1u);
}

TEST(ModifierReleaseTimelineTests, AReleaseAtExactlyTheMomentCountsAsBeforeIt) {
    ModifierReleaseTimeline timeline;
    timeline.resetPreviousFlags(Flags::command);
    timeline.record(0, 10.0);
    EXPECT_EQ(timeline.context(10.0).releaseSnapshot.command, 1u);
    EXPECT_EQ(timeline.context(9.999).releaseSnapshot.command, 0u);
    // Finding no release is still a valid answer, because nothing has been discarded from the
    // ring.
    EXPECT_TRUE(timeline.context(9.999).isValid);
    EXPECT_EQ(timeline.context(std::numeric_limits<double>::max()).releaseSnapshot.command, 1u);
}

TEST(ModifierReleaseTimelineTests, AFullRingDiscardsTheOldestAndCannotAnswerForEarlierTimes) {
    ModifierReleaseTimeline timeline;
    timeline.resetPreviousFlags(0);
    timeline.record(Flags::shift, 0.5);
    timeline.record(0, 0.75);  // one shift release, long before the ring fills
    // One release more than the ring holds, so exactly the first Command release is overwritten.
    // Shift has its own ring and keeps its answer.
    for (int index = 0; index < 4097; ++index) {
        timeline.record(Flags::command, 1.0 + index);
        timeline.record(0, 1.5 + index);  // release number index + 1 at 1.5 + index
    }

    // The first release (1.5) was overwritten: it is the oldest time still answerable.
    const auto beforeOldest = timeline.context(1.4);
    EXPECT_FALSE(beforeOldest.isValid);
    EXPECT_EQ(beforeOldest.releaseSnapshot.command, 0u);
    EXPECT_EQ(beforeOldest.releaseSnapshot.shift, 1u);

    const auto atOldest = timeline.context(1.5);
    EXPECT_TRUE(atOldest.isValid);
    EXPECT_EQ(atOldest.releaseSnapshot.command, 1u);

    // The overwritten release plus the stored ones up to that time.
    EXPECT_EQ(timeline.context(2.5).releaseSnapshot.command, 2u);
    // Releases fall at 1.5 + index, so index 0 to 98 lie at or before 100.0: one overwritten and
    // 98 stored make 99.
    EXPECT_EQ(timeline.context(100.0).releaseSnapshot.command, 99u);
    EXPECT_EQ(timeline.context(1.5 + 4096).releaseSnapshot.command, 4097u);
    EXPECT_EQ(timeline.context(1e9).releaseSnapshot.command, 4097u);
}

TEST(ModifierReleaseHistoryTests, TheRingKeepsChronologicalOrderAcrossItsWrap) {
    ModifierReleaseHistory history;
    history.capacity = 4;
    for (double time : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}) history.append(time);
    EXPECT_EQ(history.discardedCount, 2u);
    EXPECT_EQ(history.oldestSupportedTime, 2.0);
    // Times 5 and 6 replaced 1 and 2 in slots 0 and 1, so the oldest stored time, 3, sits in slot
    // 2.
    EXPECT_EQ(history.head, 2u);

    // The answer is the discarded count plus the stored times up to the moment: 4.5 gives 2 + 2
    // (3.0 and 4.0). At 1.5 it is unknown whether one or both discarded releases came earlier, so
    // there is no value rather than 0.
    const std::pair<double, std::optional<std::uint64_t>> cases[] = {
        {1.5, std::nullopt}, {2.0, 2}, {2.5, 2}, {3.0, 3}, {4.5, 4}, {5.0, 5}, {6.0, 6}, {60.0, 6},
    };
    for (const auto& [time, expected] : cases) EXPECT_EQ(history.releases(time), expected) << time;

    ModifierReleaseHistory empty;
    // With nothing discarded there is no lower limit, so even a very early time gets a definite 0.
    EXPECT_EQ(empty.releases(-1e300), 0u);
}
