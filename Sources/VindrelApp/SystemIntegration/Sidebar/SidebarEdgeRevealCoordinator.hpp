#pragma once

#include <functional>
#include <memory>

#include "VindrelApp/SystemIntegration/Sidebar/SidebarEdgeRevealMonitor.hpp"
#include "VindrelCore/Domain/Settings/AppSettings.hpp"
#include "VindrelCore/Domain/Sidebar/SidebarEdgeRevealTrigger.hpp"

namespace vindrel {

// Runs the screen-edge watch that the settings ask for, rebuilt on every configuration, with one trigger kept
// across rebuilds so that a contact in progress keeps its state. Main thread.
class SidebarEdgeRevealCoordinator : public std::enable_shared_from_this<SidebarEdgeRevealCoordinator> {
public:
    static constexpr double revealWidth = 4;

    static std::shared_ptr<SidebarEdgeRevealCoordinator> create(SidebarEdgeRevealMonitor::Environment environment);
    SidebarEdgeRevealCoordinator(const SidebarEdgeRevealCoordinator&) = delete;
    SidebarEdgeRevealCoordinator& operator=(const SidebarEdgeRevealCoordinator&) = delete;

    // Stops the running watch, then starts one for these settings when edge reveal is on.
    void configure(const AppSettings& settings, const std::function<void()>& prepareSidebar,
                   SidebarEdgeRevealMonitor::PointerStateDidChange pointerStateDidChange,
                   std::function<bool()> isSuppressed, SidebarEdgeRevealMonitor::Reveal reveal);

    // The switcher panels call suppressCurrentContact() on it, so a pointer resting at the edge waits for a
    // fresh entry.
    SidebarEdgeRevealTrigger& trigger() { return trigger_; }
    const std::shared_ptr<SidebarEdgeRevealMonitor>& monitor() const { return monitor_; }

private:
    explicit SidebarEdgeRevealCoordinator(SidebarEdgeRevealMonitor::Environment environment);

    SidebarEdgeRevealMonitor::Environment environment_;
    std::shared_ptr<SidebarEdgeRevealMonitor> monitor_;
    SidebarEdgeRevealTrigger trigger_{1};
};

}  // namespace vindrel
