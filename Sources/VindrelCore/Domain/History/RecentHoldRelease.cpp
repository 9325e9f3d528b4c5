/*
 * Decides when a hold gesture ends and what its end does. The shortcut text is parsed into the
 * modifiers that must stay down, the current key state is checked against them, and a separate
 * rule picks the action from the mode and the number of results. Nothing is stored between calls,
 * so the texts are parsed again on each check.
 */
#include "VindrelCore/Domain/History/RecentHoldRelease.hpp"

#include <algorithm>

#include "VindrelCore/Domain/Shortcuts/HotkeyDescriptionParser.hpp"

namespace vindrel::RecentHoldRelease {

std::vector<HotkeyModifier> holdModifiers(const HotkeyDescription& description) {
    // With Command combined with others, letting go of Command alone must not end the gesture.
    std::vector<HotkeyModifier> held;
    // Command with Option leaves only Option; Command alone leaves nothing, and the return below
    // then falls back to the full list.
    std::copy_if(description.modifiers.begin(), description.modifiers.end(), std::back_inserter(held),
                 [](HotkeyModifier modifier) { return modifier != HotkeyModifier::command; });
    return held.empty() ? description.modifiers : held;
}

std::vector<HotkeyModifier> holdModifiers(std::string_view hotkeyDescription, std::string_view fallbackHotkeyDescription) {
    auto parsed = HotkeyDescriptionParser::parse(hotkeyDescription);
    // The fallback is parsed only when the first text fails, so the two shortcuts are never mixed.
    if (!parsed) parsed = HotkeyDescriptionParser::parse(fallbackHotkeyDescription);
    if (!parsed) return {};
    return holdModifiers(*parsed);
}

bool shouldTriggerRelease(std::string_view hotkeyDescription, std::string_view fallbackHotkeyDescription,
                          bool commandPressed, bool controlPressed, bool optionPressed, bool shiftPressed) {
    // For a Control and Option shortcut, lifting either key is enough to return true. When neither
    // text parses the list is empty, the loop does not run, and no release is reported.
    for (auto modifier : holdModifiers(hotkeyDescription, fallbackHotkeyDescription)) {
        bool pressed = false;
        switch (modifier) {
            case HotkeyModifier::command: pressed = commandPressed; break;
            case HotkeyModifier::control: pressed = controlPressed; break;
            case HotkeyModifier::option: pressed = optionPressed; break;
            case HotkeyModifier::shift: pressed = shiftPressed; break;
        }
        if (!pressed) return true;
    }
    return false;
}

// Outside hold mode the result count is not looked at. In hold mode, zero or a negative count
// closes the panel because there is no selection to activate.
RecentHoldReleaseAction action(bool isHoldMode, std::int64_t resultCount) {
    if (!isHoldMode) return RecentHoldReleaseAction::ignore;
    return resultCount <= 0 ? RecentHoldReleaseAction::closePanel : RecentHoldReleaseAction::activateSelection;
}

}  // namespace vindrel::RecentHoldRelease
