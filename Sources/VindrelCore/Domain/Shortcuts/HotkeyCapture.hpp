#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "VindrelCore/Domain/Shortcuts/HotkeyCaptureModifiers.hpp"

namespace vindrel::HotkeyCapture {

// The normalized text of a recorded press (key codes of the core's key vocabulary: 48 Tab, 49 Space,
// 50 grave accent), absent when the press cannot be a shortcut.
std::optional<std::string> description(std::int64_t keyCode, HotkeyCaptureModifiers modifiers);

}  // namespace vindrel::HotkeyCapture
