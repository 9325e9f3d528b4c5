/*
 * Chooses between opening the settings and checking for access again, and raises an alert when the
 * chosen way fails. title() and perform() share one test, so the button's label matches what a
 * press does.
 */
#include "VindrelApp/Panels/Shared/WindowAccessAction.hpp"

#include "VindrelApp/Panels/Shared/WindowListErrorAlert.hpp"

namespace vindrel {

namespace {

// Both conditions are needed: with an empty request title the check would have no label, so the
// settings way is used even without a settings page.
bool checksInsteadOfOpening(const WindowAccessTerms& terms) {
    return !terms.hasSettingsPage && !terms.requestTitle.empty();
}

}  // namespace

std::string WindowAccessAction::title(const WindowAccessTerms& terms, const std::string& settingsTitle) {
    return checksInsteadOfOpening(terms) ? terms.requestTitle : settingsTitle;
}

void WindowAccessAction::perform(
    const WindowAccessTerms& terms,
    const std::function<void(const std::string& message, const std::string& title)>& showAlert) const {
    if (checksInsteadOfOpening(terms)) {
        // A found window manager needs no word: the list fills as the registry notices it.
        if (checkAgain && checkAgain()) return;
        if (showAlert) showAlert(terms.statusSentence(false, terms.statusLine(false)), terms.statusLine(false));
        return;
    }
    // An unset callback counts as a failure and leads to the alert.
    if (openSettings && openSettings()) return;
    if (showAlert) showAlert(AccessibilitySettingsFailure::message, AccessibilitySettingsFailure::title);
}

void WindowAccessAction::perform(const WindowAccessTerms& terms, AlertPresenter& alerts) const {
    perform(terms, [&alerts](const std::string& message, const std::string& title) {
        WindowListErrorAlert::show(message, title, alerts);
    });
}

}  // namespace vindrel
