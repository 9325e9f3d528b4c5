/*
 * Tracks whether a sidebar panel rests in a mode or is moving to another, and answers whether it
 * may collapse on its own. Events update one phase variant and a few flags; pointerExitAction
 * combines those with the caller's hit test and hands them to the stateless exit policy. Work that
 * has to wait is parked in two flags, which the caller collects through the consume functions.
 */
#include "VindrelCore/Domain/Sidebar/SidebarPresentationStateMachine.hpp"

#include <limits>
#include <utility>

namespace vindrel {

SidebarPointerExitAction SidebarPointerExitPolicy::action(bool pointerIsAtRevealEdge, bool pointerIsInsidePanel,
                                                          bool transitionIsAnimating,
                                                          bool transientInteractionIsActive) {
    // The holding conditions come first, so a pointer inside the panel during an animation gives
    // ignore, not deferCollapse.
    if (pointerIsAtRevealEdge || pointerIsInsidePanel || transientInteractionIsActive)
        return SidebarPointerExitAction::ignore;
    if (transitionIsAnimating) return SidebarPointerExitAction::deferCollapse;
    return SidebarPointerExitAction::collapse;
}

SidebarPresentationStateMachine::Mode SidebarPresentationStateMachine::mode() const {
    if (const auto* transitioning = std::get_if<Transitioning>(&phase_)) return transitioning->to;
    return std::get<Settled>(phase_).mode;
}

bool SidebarPresentationStateMachine::isTransitioning() const {
    return std::holds_alternative<Transitioning>(phase_);
}

bool SidebarPresentationStateMachine::canAutomaticallyCollapse() const {
    // mode() reports a transition's target, so a panel still moving from icons to expanded already
    // qualifies, and one moving from expanded to icons does not.
    return mode() == Mode::expanded && transientInteractionDepth_ <= 0 && !suppressesAutomaticCollapse_;
}

void SidebarPresentationStateMachine::configurePresentation(Source source, bool suppressesAutomaticCollapse) {
    source_ = source;
    suppressesAutomaticCollapse_ = suppressesAutomaticCollapse;
    pointerIsAtRevealEdge_ = false;
    pointerHasEnteredPanel_ = false;
    hasDeferredPointerExitCollapse_ = false;
}

void SidebarPresentationStateMachine::settle(Mode mode) { phase_ = Settled{mode}; }

// mode() is read before phase_ is replaced. Interrupting hidden to expanded with icons stores
// expanded to icons, so a later cancel settles on expanded, not hidden.
void SidebarPresentationStateMachine::beginTransition(Mode to) { phase_ = Transitioning{mode(), to}; }

void SidebarPresentationStateMachine::completeTransition() {
    // The target is copied into the new Settled before the assignment destroys the alternative
    // this pointer refers to. When already settled, the call changes nothing.
    if (const auto* transitioning = std::get_if<Transitioning>(&phase_)) phase_ = Settled{transitioning->to};
}

void SidebarPresentationStateMachine::cancelTransition() {
    if (const auto* transitioning = std::get_if<Transitioning>(&phase_)) phase_ = Settled{transitioning->from};
}

void SidebarPresentationStateMachine::setAutomaticCollapseSuppressed(bool suppressed) {
    suppressesAutomaticCollapse_ = suppressed;
}

void SidebarPresentationStateMachine::updatePointerAtRevealEdge(bool isAtRevealEdge) {
    pointerIsAtRevealEdge_ = isAtRevealEdge;
}

void SidebarPresentationStateMachine::recordPointerEnteredPanel() {
    pointerHasEnteredPanel_ = true;
    hasDeferredPointerExitCollapse_ = false;
}

void SidebarPresentationStateMachine::beginTransientInteraction() {
    // Saturate rather than overflow; no real sequence of context menus gets near this.
    if (transientInteractionDepth_ < std::numeric_limits<int>::max()) ++transientInteractionDepth_;
    // Starting an interaction drops a parked collapse, and ending it does not bring the collapse
    // back; a new pointer exit has to be reported.
    hasDeferredPointerExitCollapse_ = false;
}

void SidebarPresentationStateMachine::endTransientInteraction() {
    // Stopping at zero keeps an unmatched end from making the depth negative, which would hide the
    // next begin.
    transientInteractionDepth_ = transientInteractionDepth_ > 0 ? transientInteractionDepth_ - 1 : 0;
}

SidebarPointerExitAction SidebarPresentationStateMachine::pointerExitAction(bool pointerIsInsidePanel) {
    // The reveal edge only holds a sidebar that the edge revealed.
    const bool atRevealEdge = source_ == Source::edgeReveal && pointerIsAtRevealEdge_;
    const auto action = SidebarPointerExitPolicy::action(atRevealEdge, pointerIsInsidePanel, isTransitioning(),
                                                         transientInteractionDepth_ > 0);
    // Written on each call, so a later ignore or collapse answer also clears an earlier deferral.
    hasDeferredPointerExitCollapse_ = action == SidebarPointerExitAction::deferCollapse;
    return action;
}

void SidebarPresentationStateMachine::deferContentSizeUpdate() { hasDeferredContentSizeUpdate_ = true; }

bool SidebarPresentationStateMachine::consumeDeferredContentSizeUpdate() {
    // Reads and clears in one step; several deferrals before this call are reported once.
    return std::exchange(hasDeferredContentSizeUpdate_, false);
}

bool SidebarPresentationStateMachine::consumeDeferredPointerExitCollapse() {
    return std::exchange(hasDeferredPointerExitCollapse_, false);
}

void SidebarPresentationStateMachine::resetTransientPresentationContext() {
    source_ = Source::direct;
    pointerIsAtRevealEdge_ = false;
    pointerHasEnteredPanel_ = false;
    transientInteractionDepth_ = 0;
    hasDeferredPointerExitCollapse_ = false;
}

}  // namespace vindrel
