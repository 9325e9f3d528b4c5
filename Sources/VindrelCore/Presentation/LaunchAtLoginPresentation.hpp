#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "VindrelCore/Presentation/HostPlatformDescription.hpp"

namespace vindrel {

// The login-item registration as the platform reports it.
enum class LaunchAtLoginSystemStatus {
    enabled,
    notRegistered,
    // Registered, waiting for the user's approval.
    requiresApproval,
    // This copy of the application cannot be registered.
    unavailable,
    unknown,
};

// What must be done to the registration to reach a wanted preference.
enum class LaunchAtLoginSystemChange {
    none,
    registerItem,
    unregisterItem,
};

// The check-box state the system status implies; absent when the status says nothing about it.
std::optional<bool> preferredControlValue(LaunchAtLoginSystemStatus status);

LaunchAtLoginSystemChange launchAtLoginSystemChangeNeeded(bool toSetEnabled, LaunchAtLoginSystemStatus currentStatus);

// The Launch at Login control's status line, help texts and flags, reconciling the saved preference,
// the check box's unsaved state and the system's registration.
struct LaunchAtLoginPresentation {
    std::string statusText;
    std::string statusAccessibilityLabel;
    std::string statusHelp;
    std::string controlHelp;
    std::string openSystemSettingsHelp;
    bool showsAttention = false;
    bool controlEnabled = true;
    bool showsSystemSettingsAction = false;

    static bool selectedPreference(bool savedPreferenceEnabled, LaunchAtLoginSystemStatus systemStatus);

    // `terms` name where the login item is registered.
    static LaunchAtLoginPresentation current(bool savedPreferenceEnabled, bool selectedPreferenceEnabled,
                                             LaunchAtLoginSystemStatus systemStatus, const LaunchAtLoginTerms& terms);
    // `operatingSystemName` is the system the texts name as holding the login items.
    static LaunchAtLoginPresentation current(bool savedPreferenceEnabled, bool selectedPreferenceEnabled,
                                             LaunchAtLoginSystemStatus systemStatus,
                                             std::string_view operatingSystemName);

    bool operator==(const LaunchAtLoginPresentation&) const = default;
};

}  // namespace vindrel
