#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "VindrelCore/Domain/History/RecentHoldReleaseAction.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeyDescription.hpp"

// The rules of the hold gesture: which modifiers must stay held, when the keyboard state ends the
// hold, and what the release does.
namespace vindrel::RecentHoldRelease {

// The modifiers of the shortcut (the fallback when it does not parse) without Command, unless Command
// is its only modifier; empty when neither text parses.
std::vector<HotkeyModifier> holdModifiers(std::string_view hotkeyDescription, std::string_view fallbackHotkeyDescription);
std::vector<HotkeyModifier> holdModifiers(const HotkeyDescription& description);

// True when any hold modifier is up.
bool shouldTriggerRelease(std::string_view hotkeyDescription, std::string_view fallbackHotkeyDescription,
                          bool commandPressed, bool controlPressed, bool optionPressed, bool shiftPressed);

RecentHoldReleaseAction action(bool isHoldMode, std::int64_t resultCount);

}  // namespace vindrel::RecentHoldRelease
