/*
 * Assembles the shown and spoken texts of an empty list, and of the notice about hidden titles.
 * One help string serves as both tooltip and accessibility help.
 */
#include "VindrelCore/Presentation/WindowListEmptyStateViewPresentation.hpp"

#include "VindrelCore/Support/Text.hpp"

namespace vindrel {

WindowListEmptyStateViewPresentation WindowListEmptyStateViewPresentation::current(
    const std::string& title, const std::string& detail, const std::optional<std::string>& actionTitle) {
    std::optional<std::string> action;
    if (actionTitle) {
        auto trimmed = text::trimmedWhitespaceAndNewlines(*actionTitle);
        // A title that trims to nothing leaves the action absent, which also drops its label and
        // help.
        if (!trimmed.empty()) action = std::move(trimmed);
    }
    // The detail always takes part, even when empty, so the help keeps one fixed shape.
    std::string help = action ? detail + " Action: " + *action + "." : detail;
    std::optional<std::string> actionHelp;
    // Detail "No result." with action "Clear Search" gives the view "No result. Action: Clear
    // Search." and the button "Clear Search. No result."
    if (action) actionHelp = *action + ". " + detail;
    // The values are matched to members by position, and several share a type, so a swapped pair
    // would still compile.
    return WindowListEmptyStateViewPresentation{title, detail, action, help, title, help, action, actionHelp};
}

std::optional<WindowListPermissionNoticePresentation> WindowListPermissionNoticePresentation::current(
    bool accessibilityTrusted, std::int64_t visibleWindowCount) {
    if (accessibilityTrusted || visibleWindowCount <= 0) return std::nullopt;
    return WindowListPermissionNoticePresentation{
        "Window titles are hidden until Accessibility is enabled.",
        "Accessibility notice",
        "Enable Accessibility to show window titles and switch windows precisely.",
    };
}

}  // namespace vindrel
