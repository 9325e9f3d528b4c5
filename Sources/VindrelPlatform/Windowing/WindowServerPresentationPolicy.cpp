/*
 * Turns role and subrole reads into a presentation state, and picks out window-server windows that
 * have no Accessibility counterpart. The second decision rests on verified processes, since a
 * missing match proves nothing while a process's window list was not fully accounted for.
 */
#include "VindrelPlatform/Windowing/WindowServerPresentationPolicy.hpp"

#include <algorithm>

#include "VindrelPlatform/Windowing/AccessibilityWindowRoleClassifier.hpp"

namespace vindrel {

std::optional<WindowPresentationState> WindowServerPresentationPolicy::state(const RegistryAXStringRead& role,
                                                                             const RegistryAXStringRead& subrole) {
    const std::string* roleText = role.textOrEmpty();
    const std::string* subroleText = subrole.textOrEmpty();
    // An absent attribute reads as empty text and is still classified; null means there is no
    // usable answer, so no state is guessed.
    if (!roleText || !subroleText) return std::nullopt;
    return AccessibilityWindowRoleClassifier::isPrimaryWindow(*roleText, *subroleText)
               ? WindowPresentationState::ordinary
               : WindowPresentationState::auxiliary;
}

std::set<std::int64_t> WindowServerPresentationPolicy::phantomWindowIDs(
    const std::vector<WindowServerRawWindow>& windows, const std::set<std::int64_t>& matchedWindowIDs,
    const std::set<std::int32_t>& verifiedProcessIdentifiers, const std::set<std::uint64_t>& currentSpaceIDs) {
    std::set<std::int64_t> phantoms;
    for (const WindowServerRawWindow& window : windows) {
        const auto number = static_cast<std::int64_t>(window.windowID);
        if (!verifiedProcessIdentifiers.contains(window.processIdentifier) || matchedWindowIDs.contains(number)) continue;
        // One shared space is enough. A window on spaces {3, 5} counts when 5 is current; one with
        // no spaces, or only on other desktops, is left out.
        const bool onCurrentSpace = std::any_of(window.spaceIDs.begin(), window.spaceIDs.end(),
                                                [&](std::uint64_t space) { return currentSpaceIDs.contains(space); });
        if (onCurrentSpace) phantoms.insert(number);
    }
    return phantoms;
}

}  // namespace vindrel
