#pragma once

#include "VindrelApp/Panels/Sidebar/SidebarPanelControlling.hpp"
#include "VindrelCore/Support/Logger.hpp"

namespace vindrel {

// Stands in for the sidebar panel in a build without one: every request does nothing, and the first one says
// so in the log, once. Main thread.
class UnavailableSidebarPanel final : public SidebarPanelControlling {
public:
    static constexpr const char* message = "The sidebar is not available in this build.";

    void showSidebar(bool, bool, bool, SidebarPresentationStateMachine::Source, bool) override { noteUnavailable(); }
    void showSidebarFromEdgeReveal() override { noteUnavailable(); }
    void showSidebarIcons(bool) override { noteUnavailable(); }
    void collapseSidebar() override {}
    void hidePanel(bool) override {}
    void settingsDidChange(bool) override {}
    void sidebarPointerDidMove(bool, ScreenPoint) override {}
    void prepareForEdgeReveal() override { noteUnavailable(); }
    void historyDidChange() override {}
    void settleTransientPresentation() override {}
    bool isPanelVisible() const override { return false; }

    bool hasLogged() const { return hasLogged_; }

private:
    void noteUnavailable() {
        if (hasLogged_) return;
        hasLogged_ = true;
        Logger("Sidebar").notice(message);
    }

    bool hasLogged_ = false;
};

}  // namespace vindrel
