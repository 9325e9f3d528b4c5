#pragma once

#include <string>

namespace vindrel {

// The stored texts of the two shortcuts in the default settings.
std::string defaultRecentHotkeyDescription();
std::string defaultCurrentAppHotkeyDescription();

}  // namespace vindrel
