#pragma once

#include <cstdint>

#include "VindrelCore/Presentation/LaunchAtLoginPresentation.hpp"
#include "VindrelPlatform/System/LoginItemService.hpp"

namespace vindrel::LoginItemController {

// The service's raw state as the application reports it; a state the service adds later is unknown.
LaunchAtLoginSystemStatus systemStatus(std::int64_t serviceStatus);
LaunchAtLoginSystemStatus status(LoginItemService& service);

// Registers or unregisters this application so that the registration matches the wanted state, as far as the
// current status calls for; a registration waiting for the user's approval is left for the user. Throws the
// service's LoginItemServiceError unchanged.
void setEnabled(bool enabled, LoginItemService& service);

// The application's service: the XDG autostart entry of this process.
LoginItemService& systemService();

}  // namespace vindrel::LoginItemController
