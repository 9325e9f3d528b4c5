#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "VindrelCore/Domain/Models/DisplayInfo.hpp"
#include "VindrelPlatform/System/Screens.hpp"

namespace vindrel::CurrentDisplayContext {

// Which display is current, from the platform's screens and pointer on every call. The display under the pointer
// is looked up in the screens as last heard of and the pointer's polled reading: it places nothing, and is asked
// on every change of the window list. Main thread.

std::optional<std::uint32_t> displayID(const ScreenInfo& screen);
// The first screen with that identifier; none for none or a display no longer attached.
std::optional<ScreenInfo> screen(Screens& screens, std::optional<std::uint32_t> displayID);
// The display under the pointer, else the main screen's.
std::optional<std::uint32_t> mouseDisplayID(Screens& screens);
// The entry of the registry's displays (frames in window space) under the pointer: by identifier, else by frame,
// else the main entry, else the first; always one of the list's identifiers, none for an empty list.
std::optional<std::uint32_t> mouseDisplayID(Screens& screens, const std::vector<DisplayInfo>& displays);

}  // namespace vindrel::CurrentDisplayContext
