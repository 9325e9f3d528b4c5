#pragma once

#include <functional>

#include "VindrelCore/Presentation/LaunchAtLoginPresentation.hpp"

namespace vindrel {

// The settings window's hold on the login-item service: the registration's state, and registering (true) or
// unregistering (false) this application, which throws the service's error. The shell builds it over the
// application's login-item service; tests pass their own.
struct SettingsLoginItemAccess {
    std::function<LaunchAtLoginSystemStatus()> status;
    std::function<void(bool)> setEnabled;

    // The state, unknown when no service was given.
    LaunchAtLoginSystemStatus currentStatus() const {
        return status ? status() : LaunchAtLoginSystemStatus::unknown;
    }
};

}  // namespace vindrel
