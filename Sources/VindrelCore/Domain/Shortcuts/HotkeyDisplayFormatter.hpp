#pragma once

#include <string>
#include <string_view>

namespace vindrel::HotkeyDisplayFormatter {

// The symbol form of a shortcut text, or the text unchanged (untrimmed) when it is no shortcut.
std::string macSymbolDescription(std::string_view text);

}  // namespace vindrel::HotkeyDisplayFormatter
