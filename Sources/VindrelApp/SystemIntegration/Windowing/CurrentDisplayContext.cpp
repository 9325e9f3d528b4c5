/*
 * Finds the display under the pointer, among the platform's screens or in a caller's list. Both
 * forms of mouseDisplayID() test the polled pointer against the known screens and have a main
 * display to fall back on. The form with a list returns only identifiers from that list, so a
 * screen's own identifier is used just to search it.
 */
#include "VindrelApp/SystemIntegration/Windowing/CurrentDisplayContext.hpp"

#include <algorithm>

namespace vindrel::CurrentDisplayContext {
namespace {

std::optional<ScreenInfo> screenUnderPointer(const std::vector<ScreenInfo>& screens, ScreenPoint pointer) {
    const auto found = std::find_if(screens.begin(), screens.end(),
                                    [&](const ScreenInfo& screen) { return ScreenSpace::contains(screen.frame, pointer); });
    if (found == screens.end()) return std::nullopt;
    return *found;
}

// The result points into the caller's vector, so that vector has to stay alive and unchanged while
// it is used; callers keep the list in a local for this.
const ScreenInfo* mainScreen(const std::vector<ScreenInfo>& screens) {
    const auto found = std::find_if(screens.begin(), screens.end(), [](const ScreenInfo& screen) { return screen.isMain; });
    return found == screens.end() ? nullptr : &*found;
}

}  // namespace

std::optional<std::uint32_t> displayID(const ScreenInfo& screen) { return screen.id; }

std::optional<ScreenInfo> screen(Screens& screens, std::optional<std::uint32_t> id) {
    if (!id) return std::nullopt;
    const auto all = screens.screens();
    const auto found = std::find_if(all.begin(), all.end(), [&](const ScreenInfo& screen) { return screen.id == id; });
    if (found == all.end()) return std::nullopt;
    return *found;
}

std::optional<std::uint32_t> mouseDisplayID(Screens& screens) {
    const auto all = screens.knownScreens();
    if (const auto under = screenUnderPointer(all, screens.polledPointer().location)) return displayID(*under);
    const ScreenInfo* main = mainScreen(all);
    return main ? displayID(*main) : std::nullopt;
}

std::optional<std::uint32_t> mouseDisplayID(Screens& screens, const std::vector<DisplayInfo>& displays) {
    const auto all = screens.knownScreens();
    if (const auto under = screenUnderPointer(all, screens.polledPointer().location)) {
        if (const auto id = displayID(*under)) {
            const auto byID = std::find_if(displays.begin(), displays.end(),
                                           [&](const DisplayInfo& display) { return display.id == *id; });
            if (byID != displays.end()) return byID->id;
        }
        // The registry keeps display frames in window space: compare them in the screen's space. The main
        // screen anchors both spaces; a screen was found, so there is at least one to fall back on.
        const ScreenInfo* main = mainScreen(all);
        const WindowFrame& anchor = main ? main->frame : all.front().frame;
        // A main screen with y 0 and height 1080 gives 1080. Every registry frame is converted
        // with this one value, whichever display it belongs to.
        const double mainHeight = anchor.y + anchor.height;
        // The frames must be equal, not merely overlap, so a list that lags behind a change of
        // resolution may match nothing here and go on to the main entry.
        const auto byFrame = std::find_if(displays.begin(), displays.end(), [&](const DisplayInfo& display) {
            return ScreenSpace::fromWindowSpace(display.frame, mainHeight) == under->frame;
        });
        if (byFrame != displays.end()) return byFrame->id;
    }
    // Reached when the pointer is on no known screen, or when its screen matched no entry by
    // identifier or frame.
    const auto main = std::find_if(displays.begin(), displays.end(), [](const DisplayInfo& display) { return display.isMain; });
    if (main != displays.end()) return main->id;
    if (!displays.empty()) return displays.front().id;
    return std::nullopt;
}

}  // namespace vindrel::CurrentDisplayContext
