#pragma once

#include <optional>
#include <string>

#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Domain/Windowing/WindowAction.hpp"

namespace vindrel {

// The texts of the alert that asks before a window action runs.
struct WindowActionConfirmationPresentation {
    std::string title;
    std::string message;
    std::string confirmButtonTitle;
    std::string cancelButtonTitle;
    // Shown when the user declines.
    std::string cancellationMessage;

    bool operator==(const WindowActionConfirmationPresentation&) const = default;
};

namespace WindowActionConfirmationPresentationResolver {

// Only quitting an application asks: it may lose unsaved work. Absent: run the action at once.
std::optional<WindowActionConfirmationPresentation> presentation(WindowAction action, const WindowItem& item);

}  // namespace WindowActionConfirmationPresentationResolver

}  // namespace vindrel
