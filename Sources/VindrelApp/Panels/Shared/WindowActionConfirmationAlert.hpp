#pragma once

#include <optional>

#include "VindrelCore/Presentation/WindowActionConfirmationPresentation.hpp"

namespace vindrel {

class AlertPresenter;

// Asks before a window action that can lose the user's work (quitting an application).
namespace WindowActionConfirmationAlert {

// None: the action may proceed (no question needed, or the user confirmed). Otherwise the user declined and
// the caller reports the presentation's cancellation message. Cancel is the default and the Escape answer.
std::optional<WindowActionConfirmationPresentation> cancellationIfDenied(WindowAction action, const WindowItem& item,
                                                                          AlertPresenter& alerts);

}  // namespace WindowActionConfirmationAlert

}  // namespace vindrel
