/*
 * Builds the alert texts for quitting an application, with its trimmed name worked into them, and
 * gives nothing for other actions.
 */
#include "VindrelCore/Presentation/WindowActionConfirmationPresentation.hpp"

#include "VindrelCore/Support/Text.hpp"

namespace vindrel {

std::optional<WindowActionConfirmationPresentation> WindowActionConfirmationPresentationResolver::presentation(
    WindowAction action, const WindowItem& item) {
    if (action != WindowAction::quitApplication) return std::nullopt;
    const auto name = text::trimmedWhitespaceAndNewlines(item.applicationName);
    // A blank name makes the title "Quit this app?", but the button then reads "Quit App" instead
    // of reusing the subject.
    const auto subject = name.empty() ? std::string("this app") : name;
    return WindowActionConfirmationPresentation{
        "Quit " + subject + "?",
        "This will ask " + subject + " to quit. Unsaved changes in that app may be lost.",
        name.empty() ? std::string("Quit App") : "Quit " + name,
        "Cancel",
        "Quit canceled.",
    };
}

}  // namespace vindrel
