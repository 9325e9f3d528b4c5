#pragma once

#include <variant>

namespace vindrel {

enum class SidebarPointerExitAction { ignore, deferCollapse, collapse };

// Whether a pointer leaving the sidebar should collapse it.
namespace SidebarPointerExitPolicy {
SidebarPointerExitAction action(bool pointerIsAtRevealEdge, bool pointerIsInsidePanel, bool transitionIsAnimating,
                                bool transientInteractionIsActive);
}

// The sidebar panel's presentation state: which mode it rests in or animates towards, how it was opened, and the
// pointer and interaction facts that decide whether it may collapse on its own. It schedules nothing; the panel
// controller owns one value, feeds it events and acts on the answers.
class SidebarPresentationStateMachine {
public:
    enum class Mode { hidden, icons, expanded };
    enum class Source { direct, edgeReveal };

    struct Settled {
        Mode mode;
        bool operator==(const Settled&) const = default;
    };
    struct Transitioning {
        Mode from;
        Mode to;
        bool operator==(const Transitioning&) const = default;
    };
    using Phase = std::variant<Settled, Transitioning>;

    SidebarPresentationStateMachine() = default;

    const Phase& phase() const { return phase_; }
    Source source() const { return source_; }
    bool suppressesAutomaticCollapse() const { return suppressesAutomaticCollapse_; }
    bool pointerIsAtRevealEdge() const { return pointerIsAtRevealEdge_; }
    bool pointerHasEnteredPanel() const { return pointerHasEnteredPanel_; }
    int transientInteractionDepth() const { return transientInteractionDepth_; }
    bool hasDeferredContentSizeUpdate() const { return hasDeferredContentSizeUpdate_; }
    bool hasDeferredPointerExitCollapse() const { return hasDeferredPointerExitCollapse_; }

    // The mode at rest, or the mode being entered.
    Mode mode() const;
    bool isTransitioning() const;
    bool hasTransientInteraction() const { return transientInteractionDepth_ > 0; }
    bool canAutomaticallyCollapse() const;

    // Starts a presentation: forgets the pointer history and any collapse deferred by the previous one.
    void configurePresentation(Source source, bool suppressesAutomaticCollapse);
    void settle(Mode mode);
    // A transition begun while another runs starts from the running one's target.
    void beginTransition(Mode to);
    void completeTransition();
    void cancelTransition();
    void setAutomaticCollapseSuppressed(bool suppressed);
    void updatePointerAtRevealEdge(bool isAtRevealEdge);
    void recordPointerEnteredPanel();
    void beginTransientInteraction();
    void endTransientInteraction();
    // Remembers a deferred collapse exactly when the answer is `deferCollapse`.
    SidebarPointerExitAction pointerExitAction(bool pointerIsInsidePanel);
    void deferContentSizeUpdate();
    bool consumeDeferredContentSizeUpdate();
    bool consumeDeferredPointerExitCollapse();
    // The panel was hidden: drops the pointer and interaction context but keeps the phase, the suppression and a
    // parked size update.
    void resetTransientPresentationContext();

    bool operator==(const SidebarPresentationStateMachine&) const = default;

private:
    Phase phase_ = Settled{Mode::hidden};
    Source source_ = Source::direct;
    bool suppressesAutomaticCollapse_ = false;
    bool pointerIsAtRevealEdge_ = false;
    bool pointerHasEnteredPanel_ = false;
    int transientInteractionDepth_ = 0;
    bool hasDeferredContentSizeUpdate_ = false;
    bool hasDeferredPointerExitCollapse_ = false;
};

}  // namespace vindrel
