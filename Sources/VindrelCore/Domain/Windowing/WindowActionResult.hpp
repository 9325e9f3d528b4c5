#pragma once

#include <string>

#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Domain/Windowing/WindowAction.hpp"
#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// The outcome of one window action, with the status message shown for it.
struct WindowActionResult {
    WindowAction action = WindowAction::close;
    bool success = false;
    bool accessibilityTrusted = false;
    std::string message;
    WindowItem item;

    bool operator==(const WindowActionResult&) const = default;

    Json toJson(const JsonCoding& coding) const;
    // Every key is required.
    static WindowActionResult fromJson(const JsonDecoder& decoder);
};

}  // namespace vindrel
