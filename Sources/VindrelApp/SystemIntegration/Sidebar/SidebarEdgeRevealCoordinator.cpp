/*
 * Rebuilds the pointer watch each time settings are applied and puts the shared trigger between
 * the watch and the reveal. The monitor's check asks whether reveals are suppressed, then lets the
 * trigger decide. The coordinator owns the monitor and the monitor owns that check, so the check
 * holds the coordinator weakly to avoid a cycle.
 */
#include "VindrelApp/SystemIntegration/Sidebar/SidebarEdgeRevealCoordinator.hpp"

#include <utility>

namespace vindrel {

std::shared_ptr<SidebarEdgeRevealCoordinator> SidebarEdgeRevealCoordinator::create(
    SidebarEdgeRevealMonitor::Environment environment) {
    // The constructor is private, so std::make_shared cannot reach it; shared ownership is still
    // needed for weak_from_this() in configure().
    return std::shared_ptr<SidebarEdgeRevealCoordinator>(new SidebarEdgeRevealCoordinator(std::move(environment)));
}

SidebarEdgeRevealCoordinator::SidebarEdgeRevealCoordinator(SidebarEdgeRevealMonitor::Environment environment)
    : environment_(std::move(environment)) {}

void SidebarEdgeRevealCoordinator::configure(const AppSettings& settings, const std::function<void()>& prepareSidebar,
                                             SidebarEdgeRevealMonitor::PointerStateDidChange pointerStateDidChange,
                                             std::function<bool()> isSuppressed, SidebarEdgeRevealMonitor::Reveal reveal) {
    if (monitor_) monitor_->stop();
    monitor_.reset();
    if (!settings.sidebarEdgeRevealEnabled) return;
    if (prepareSidebar) prepareSidebar();
    auto shouldReveal = [weak = weak_from_this(), isSuppressed = std::move(isSuppressed)](bool isAtEdge,
                                                                                            bool isMouseButtonPressed) {
        const auto self = weak.lock();
        if (!self) return false;
        // Suppression is handed to the trigger instead of returning early, so the trigger also
        // follows contacts made while suppressed.
        const bool suppressed = isSuppressed ? isSuppressed() : false;
        return self->trigger_.update(isAtEdge, isMouseButtonPressed, suppressed);
    };
    auto monitor = SidebarEdgeRevealMonitor::create(revealWidth, settings.sidebarScreenEdge, std::move(pointerStateDidChange),
                                                    std::move(shouldReveal), std::move(reveal), environment_);
    monitor->start();
    monitor_ = std::move(monitor);
}

}  // namespace vindrel
