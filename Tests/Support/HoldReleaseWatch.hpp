#pragma once

#include <memory>
#include <string>
#include <utility>

#include "VindrelApp/Panels/WindowSwitcher/RecentHoldSwitchCoordinator.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/HoldModifierReleaseMonitor.hpp"

namespace vindrel::test_support {

// The hold's real release watch for a router without a tap: capture counts as available, so releases come
// from the tap events and the timeline the test plays, through the given hand-off.
inline RecentHoldSwitchCoordinator::MakeReleaseMonitor releaseWatchWithoutTap(
    MainExecutor& executor, std::shared_ptr<GlobalHotkeyInputDelivery> delivery) {
    return [&executor, delivery = std::move(delivery)](
               const std::string& description, const std::string& fallback,
               std::shared_ptr<GlobalKeyboardEventRouter> router, const GlobalHotkeyEventContext& context,
               std::function<void()> release) -> std::shared_ptr<RecentHoldReleaseMonitoring> {
        HoldModifierReleaseMonitor::Configuration configuration;
        configuration.hotkeyDescription = description;
        configuration.fallbackHotkeyDescription = fallback;
        configuration.router = std::move(router);
        configuration.eventContext = context;
        configuration.isCaptureAvailable = [] { return true; };
        configuration.delivery = delivery;
        configuration.release = std::move(release);
        return HoldModifierReleaseMonitor::create(std::move(configuration), executor);
    };
}

}  // namespace vindrel::test_support
