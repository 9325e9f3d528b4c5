#pragma once

#include "VindrelCore/Domain/Models/ScreenSpace.hpp"
#include "VindrelCore/Domain/Sidebar/SidebarPresentationStateMachine.hpp"

namespace vindrel {

// The sidebar panel as the application shell drives it: launch surfaces, edge reveal, settings and history
// changes, and other windows coming forward. `SidebarPanelController` is the one real conformer; the shell's
// tests use a fake. Main thread.
class SidebarPanelControlling {
public:
    virtual ~SidebarPanelControlling() = default;

    virtual void showSidebar(bool activate, bool collapseOnPointerExit, bool animated,
                             SidebarPresentationStateMachine::Source source, bool suppressesAutomaticCollapse) = 0;
    virtual void showSidebarFromEdgeReveal() = 0;
    virtual void showSidebarIcons(bool suppressesAutomaticCollapse) = 0;
    virtual void collapseSidebar() = 0;
    virtual void hidePanel(bool animated) = 0;
    virtual void settingsDidChange(bool reconcilesPresentation) = 0;
    // Pointer report of the edge-reveal coordinator, in screen space (y up).
    virtual void sidebarPointerDidMove(bool isAtEdge, ScreenPoint mouseLocation) = 0;
    virtual void prepareForEdgeReveal() = 0;
    virtual void historyDidChange() = 0;
    // Before another window of the application comes forward.
    virtual void settleTransientPresentation() = 0;
    // Before the switcher shows, and when the sidebar is dismissed: it goes back to what the settings show while
    // it is not expanded. An icon strip the settings keep stays on screen; anything else is hidden.
    virtual void returnToInactiveMode() = 0;
    // The screens changed (a monitor, or the space panels and trays reserve): a shown panel takes its frame anew.
    virtual void screenParametersDidChange() = 0;
    // Whether the panel is on screen (the icon strip counts).
    virtual bool isPanelVisible() const = 0;
};

}  // namespace vindrel
