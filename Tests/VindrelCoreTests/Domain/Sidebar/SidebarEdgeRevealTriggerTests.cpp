#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "VindrelCore/Domain/Sidebar/SidebarEdgeRevealTrigger.hpp"

using namespace vindrel;

namespace {

// One sample per letter: 'e' at the edge, 'o' off it, 'p' at the edge with a button pressed, 'q' off the edge with
// a button pressed, 's' at the edge but suppressed. Returns '1' for each sample that reveals, '.' otherwise.
std::string run(SidebarEdgeRevealTrigger& trigger, const std::string& samples) {
    std::string reveals;
    for (char sample : samples) {
        const bool atEdge = sample == 'e' || sample == 'p' || sample == 's';
        const bool pressed = sample == 'p' || sample == 'q';
        reveals += trigger.update(atEdge, pressed, sample == 's') ? '1' : '.';
    }
    return reveals;
}

}  // namespace

TEST(SidebarEdgeRevealTriggerTests, OneRevealPerContact) {
    struct Case {
        int required;
        const char* samples;
        const char* reveals;
    };
    const Case cases[] = {
        {1, "eeeoee", "1...1."},
        {3, "eeeeoeee", "..1....1"},
        {3, "eeoeee", ".....1"},
        {0, "ee", "1."},
        {-5, "oe", ".1"},
        // Dragging onto the edge and releasing there: the contact is spoilt until the pointer leaves.
        {1, "ppeeoe", ".....1"},
        {1, "qe", ".."},
        {1, "qoe", "..1"},
        // A suppressed sample spoils the rest of the contact as well.
        {1, "seeoe", "....1"},
        {2, "esee", "...."},
    };
    for (const auto& c : cases) {
        SidebarEdgeRevealTrigger trigger(c.required);
        EXPECT_EQ(run(trigger, c.samples), c.reveals)
            << c.required << " " << c.samples;
    }
}

TEST(SidebarEdgeRevealTriggerTests, RequirementIsAtLeastOneAndTheCountIsCapped) {
    EXPECT_EQ(SidebarEdgeRevealTrigger(0).requiredConsecutiveEdgeTicks(), 1);
    EXPECT_EQ(SidebarEdgeRevealTrigger(INT_MIN).requiredConsecutiveEdgeTicks(), 1);

    SidebarEdgeRevealTrigger trigger(2);
    run(trigger, "eeeee");
    EXPECT_EQ(trigger.consecutiveEdgeTicks(), 2);
    EXPECT_TRUE(trigger.hasRevealedDuringCurrentEdgeContact());

    SidebarEdgeRevealTrigger huge(INT_MAX);
    EXPECT_FALSE(huge.update(true, false, false));
    EXPECT_EQ(huge.consecutiveEdgeTicks(), 1);
}

TEST(SidebarEdgeRevealTriggerTests, PressedButtonAndSuppressionKeepTheRevealMarkOfTheContact) {
    SidebarEdgeRevealTrigger trigger(1);
    ASSERT_TRUE(trigger.update(true, false, false));
    trigger.update(true, true, false);
    EXPECT_TRUE(trigger.requiresFreshEdgeEntry());
    EXPECT_EQ(trigger.consecutiveEdgeTicks(), 0);
    EXPECT_TRUE(trigger.hasRevealedDuringCurrentEdgeContact());

    trigger.update(false, false, false);
    EXPECT_EQ(trigger, SidebarEdgeRevealTrigger(1));
}

TEST(SidebarEdgeRevealTriggerTests, SuppressingTheCurrentContactNeedsAFreshEntry) {
    SidebarEdgeRevealTrigger trigger(1);
    trigger.suppressCurrentContact();
    EXPECT_EQ(run(trigger, "eeoe"), "...1");

    SidebarEdgeRevealTrigger waiting(3);
    EXPECT_EQ(run(waiting, "ee"), "..");
    waiting.suppressCurrentContact();
    EXPECT_EQ(run(waiting, "eeeoeee"), "......1");
}
