/*
 * Sequences of events are sent to a SidebarPresentationStateMachine and its state is read back.
 * The phase is either settled in a mode or moving from one mode to another, and beside it the
 * machine keeps the presentation source, pointer facts, a depth of transient interactions and two
 * parked requests. When the pointer leaves, those facts decide whether to collapse, to defer until
 * the animation is over, or to ignore the exit. A deferred request stays until it is consumed or a
 * later event drops it, so the order of calls matters in most tests.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Domain/Sidebar/SidebarPresentationStateMachine.hpp"

using namespace vindrel;

namespace {
using Machine = SidebarPresentationStateMachine;
using Mode = Machine::Mode;
using Source = Machine::Source;
using Settled = Machine::Settled;
using Transitioning = Machine::Transitioning;
}  // namespace

// Automatic collapse is refused here because the machine is already hidden, with no suppression or
// interaction involved.
TEST(SidebarPresentationStateMachineTests, FreshMachineRestsHiddenAndCannotCollapse) {
    const Machine machine;
    EXPECT_EQ(machine.phase(), Machine::Phase{Settled{Mode::hidden}});
    EXPECT_EQ(machine.source(), Source::direct);
    EXPECT_EQ(machine.mode(), Mode::hidden);
    EXPECT_FALSE(machine.isTransitioning());
    EXPECT_FALSE(machine.canAutomaticallyCollapse());
    EXPECT_EQ(machine.transientInteractionDepth(), 0);
    EXPECT_FALSE(machine.hasDeferredContentSizeUpdate());
    EXPECT_FALSE(machine.hasDeferredPointerExitCollapse());
}

// Each case starts from a fresh machine, hidden and settled, and names the events and the phase
// they must lead to. The lambdas capture nothing, which lets them convert to plain function
// pointers.
TEST(SidebarPresentationStateMachineTests, PhaseTransitionTable) {
    struct Case {
        const char* name;
        void (*events)(Machine&);
        Machine::Phase expected;
    };
    const Case cases[] = {
        {"begin from settled", [](Machine& m) { m.beginTransition(Mode::expanded); },
         Transitioning{Mode::hidden, Mode::expanded}},
        {"begin during a transition starts from its target",
         [](Machine& m) {
             m.beginTransition(Mode::icons);
             // The first transition was never completed, yet its target, icons, becomes the origin
             // of the second. Hidden is forgotten, so a cancel from here could not return to it.
             m.beginTransition(Mode::expanded);
         },
         Transitioning{Mode::icons, Mode::expanded}},
        {"complete settles in the target",
         [](Machine& m) {
             m.beginTransition(Mode::icons);
             m.completeTransition();
         },
         Settled{Mode::icons}},
        {"cancel settles in the origin",
         [](Machine& m) {
             // Settling in icons first makes the origin differ from the initial mode. Otherwise a
             // cancel that always went back to hidden would pass as well.
             m.settle(Mode::icons);
             m.beginTransition(Mode::expanded);
             m.cancelTransition();
         },
         Settled{Mode::icons}},
        {"complete while settled does nothing",
         [](Machine& m) {
             // A mode other than the initial one shows that the stray call leaves the phase alone
             // and does not reset it.
             m.settle(Mode::expanded);
             m.completeTransition();
         },
         Settled{Mode::expanded}},
        {"cancel while settled does nothing",
         [](Machine& m) {
             m.settle(Mode::icons);
             m.cancelTransition();
         },
         Settled{Mode::icons}},
        {"settle ends a running transition",
         [](Machine& m) {
             m.beginTransition(Mode::expanded);
             m.settle(Mode::hidden);
         },
         Settled{Mode::hidden}},
    };
    for (const auto& c : cases) {
        Machine machine;
        c.events(machine);
        EXPECT_EQ(machine.phase(), c.expected) << c.name;
    }
}

// While moving, the mode is the target, so a sidebar on its way to expanded may already collapse
// automatically. An open interaction or the suppression flag each forbid it on their own.
TEST(SidebarPresentationStateMachineTests, TargetModeCountsWhileTransitioning) {
    Machine machine;
    machine.beginTransition(Mode::expanded);
    EXPECT_EQ(machine.mode(), Mode::expanded);
    EXPECT_TRUE(machine.canAutomaticallyCollapse());

    machine.beginTransientInteraction();
    EXPECT_FALSE(machine.canAutomaticallyCollapse());
    machine.endTransientInteraction();
    machine.setAutomaticCollapseSuppressed(true);
    EXPECT_FALSE(machine.canAutomaticallyCollapse());
    machine.setAutomaticCollapseSuppressed(false);
    // The origin is expanded now, but the target icons decides, and that mode does not collapse
    // automatically.
    machine.beginTransition(Mode::icons);
    EXPECT_FALSE(machine.canAutomaticallyCollapse());
}

TEST(SidebarPresentationStateMachineTests, TransientInteractionDepthNeverGoesNegative) {
    Machine machine;
    // An end without a begin must leave the depth at 0. At -1, the next begin would only bring it
    // back to 0 and a running interaction would go unnoticed.
    machine.endTransientInteraction();
    EXPECT_EQ(machine.transientInteractionDepth(), 0);
    machine.beginTransientInteraction();
    machine.beginTransientInteraction();
    EXPECT_TRUE(machine.hasTransientInteraction());
    // Three ends follow two begins, so the last one meets a depth of 0.
    for (int i = 0; i < 3; ++i) machine.endTransientInteraction();
    EXPECT_EQ(machine.transientInteractionDepth(), 0);
    EXPECT_FALSE(machine.hasTransientInteraction());
}

// The reasons to hold are the edge, the pointer being inside and a transient interaction; one is
// enough, even during an animation. Only when none applies does the animation choose between
// deferring and collapsing.
TEST(SidebarPointerExitPolicyTests, AnyHoldingReasonIgnoresThenAnimationDefers) {
    using A = SidebarPointerExitAction;
    struct Case {
        bool edge, inside, animating, transient;
        A expected;
    };
    const Case cases[] = {
        {false, false, false, false, A::collapse},     {false, false, true, false, A::deferCollapse},
        {true, false, true, false, A::ignore},         {false, true, true, false, A::ignore},
        {false, false, true, true, A::ignore},         {true, true, false, true, A::ignore},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SidebarPointerExitPolicy::action(c.edge, c.inside, c.animating, c.transient), c.expected)
            << c.edge << c.inside << c.animating << c.transient;
}

// Resting at the reveal edge holds the sidebar open only if the edge opened it. The direct machine
// gets the same pointer update and collapses anyway.
TEST(SidebarPresentationStateMachineTests, RevealEdgeHoldsOnlyAnEdgeRevealedSidebar) {
    Machine direct;
    direct.settle(Mode::expanded);
    direct.updatePointerAtRevealEdge(true);
    EXPECT_EQ(direct.pointerExitAction(false), SidebarPointerExitAction::collapse);
    direct.beginTransition(Mode::icons);
    EXPECT_EQ(direct.pointerExitAction(false), SidebarPointerExitAction::deferCollapse);

    Machine revealed;
    revealed.configurePresentation(Source::edgeReveal, false);
    revealed.beginTransition(Mode::expanded);
    revealed.updatePointerAtRevealEdge(true);
    // The transition is still running, so the edge outranks deferral here; once the pointer leaves
    // the edge, the same question gives deferCollapse.
    EXPECT_EQ(revealed.pointerExitAction(false), SidebarPointerExitAction::ignore);
    revealed.updatePointerAtRevealEdge(false);
    EXPECT_EQ(revealed.pointerExitAction(false), SidebarPointerExitAction::deferCollapse);
    EXPECT_EQ(revealed.pointerExitAction(true), SidebarPointerExitAction::ignore);
}

// Asking for the exit action is not a pure query: an answer of deferCollapse is also recorded in
// the machine. Consuming returns that record once and clears it.
TEST(SidebarPresentationStateMachineTests, DeferredCollapseIsReadOnceAndClearedByLaterEvents) {
    // The helper returns a value, so it uses EXPECT checks; the ASSERT forms return without a
    // value and would not compile here.
    const auto deferred = [] {
        Machine machine;
        machine.beginTransition(Mode::expanded);
        EXPECT_EQ(machine.pointerExitAction(false), SidebarPointerExitAction::deferCollapse);
        EXPECT_TRUE(machine.hasDeferredPointerExitCollapse());
        return machine;
    };

    auto consumed = deferred();
    EXPECT_TRUE(consumed.consumeDeferredPointerExitCollapse());
    EXPECT_FALSE(consumed.consumeDeferredPointerExitCollapse());

    struct Case {
        const char* name;
        void (*event)(Machine&);
    };
    // Each of these events makes the recorded exit out of date. The first is a later exit question
    // with the pointer inside, whose ignore answer replaces the earlier deferral.
    const Case clearing[] = {
        {"an ignore answer", [](Machine& m) { m.pointerExitAction(true); }},
        {"pointer entered", [](Machine& m) { m.recordPointerEnteredPanel(); }},
        {"transient interaction", [](Machine& m) { m.beginTransientInteraction(); }},
        {"new presentation", [](Machine& m) { m.configurePresentation(Source::direct, false); }},
        {"reset", [](Machine& m) { m.resetTransientPresentationContext(); }},
    };
    for (const auto& c : clearing) {
        auto machine = deferred();
        c.event(machine);
        EXPECT_FALSE(machine.hasDeferredPointerExitCollapse()) << c.name;
        EXPECT_FALSE(machine.consumeDeferredPointerExitCollapse()) << c.name;
    }
}

// Reset drops what belongs to the current presentation: source, pointer facts and open
// interactions. The phase, the suppression flag and the parked size update outlive it.
TEST(SidebarPresentationStateMachineTests, ResetKeepsPhaseSuppressionAndParkedSizeUpdate) {
    Machine machine;
    machine.configurePresentation(Source::edgeReveal, true);
    machine.beginTransition(Mode::expanded);
    machine.updatePointerAtRevealEdge(true);
    machine.recordPointerEnteredPanel();
    machine.beginTransientInteraction();
    // A depth of 2 tells a real reset from a single decrement, which would leave 1.
    machine.beginTransientInteraction();
    machine.deferContentSizeUpdate();

    machine.resetTransientPresentationContext();

    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    EXPECT_EQ(machine.phase(), (Machine::Phase{Transitioning{Mode::hidden, Mode::expanded}}));
    EXPECT_TRUE(machine.suppressesAutomaticCollapse());
    EXPECT_TRUE(machine.hasDeferredContentSizeUpdate());
    EXPECT_EQ(machine.source(), Source::direct);
    EXPECT_FALSE(machine.pointerIsAtRevealEdge());
    EXPECT_FALSE(machine.pointerHasEnteredPanel());
    EXPECT_EQ(machine.transientInteractionDepth(), 0);

    EXPECT_TRUE(machine.consumeDeferredContentSizeUpdate());
    EXPECT_FALSE(machine.consumeDeferredContentSizeUpdate());
}

// Unlike reset, a new configuration keeps the interaction depth, so an interaction begun before it
// still needs its matching end.
TEST(SidebarPresentationStateMachineTests, ConfigurePresentationForgetsPointerHistoryOnly) {
    Machine machine;
    machine.settle(Mode::icons);
    machine.updatePointerAtRevealEdge(true);
    machine.recordPointerEnteredPanel();
    machine.beginTransientInteraction();
    machine.deferContentSizeUpdate();

    machine.configurePresentation(Source::edgeReveal, true);

    EXPECT_EQ(machine.source(), Source::edgeReveal);
    EXPECT_TRUE(machine.suppressesAutomaticCollapse());
    EXPECT_FALSE(machine.pointerIsAtRevealEdge());
    EXPECT_FALSE(machine.pointerHasEnteredPanel());
    EXPECT_EQ(machine.transientInteractionDepth(), 1);
    EXPECT_TRUE(machine.hasDeferredContentSizeUpdate());
    EXPECT_EQ(machine.mode(), Mode::icons);
}
