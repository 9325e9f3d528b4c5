#pragma once

#include <string>

#include "VindrelCore/Domain/Windowing/WindowAction.hpp"

namespace vindrel {

// The messages that report how a window action went.
namespace WindowActionMessagePresentation {

std::string completion(WindowAction action, bool success);
std::string missingAccessibilityPermission(WindowAction action);
std::string unavailableWindow(WindowAction action);
std::string unavailableApp();

}  // namespace WindowActionMessagePresentation

// The message that reports what an activation achieved.
namespace WindowActivationMessagePresentation {

std::string text(bool raisedWindow, bool activatedApplication, bool accessibilityTrusted, bool focusedModalWindow);

}  // namespace WindowActivationMessagePresentation

}  // namespace vindrel
