#pragma once

#include "VindrelApp/Panels/Sidebar/SidebarPanelControlling.hpp"

namespace vindrel {

// A sidebar that is never on screen and does nothing, for tests and benchmarks of what drives one.
class InertSidebarPanel : public SidebarPanelControlling {
public:
    void showSidebar(bool, bool, bool, SidebarPresentationStateMachine::Source, bool) override {}
    void showSidebarFromEdgeReveal() override {}
    void showSidebarIcons(bool) override {}
    void collapseSidebar() override {}
    void hidePanel(bool) override {}
    void settingsDidChange(bool) override {}
    void sidebarPointerDidMove(bool, ScreenPoint) override {}
    void prepareForEdgeReveal() override {}
    void historyDidChange() override {}
    void settleTransientPresentation() override {}
    void returnToInactiveMode() override {}
    void screenParametersDidChange() override {}
    bool isPanelVisible() const override { return false; }
};

}  // namespace vindrel
