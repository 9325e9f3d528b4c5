/*
 * Turns the outcomes of window actions and activations into short sentences for the user. The
 * action messages are picked by a switch, where close and minimize speak of the window while hide
 * and quit speak of the app. The activation message comes from flags tested in order of
 * importance. Nothing is stored between calls, so the functions can be used in any order.
 */
#include "VindrelCore/Presentation/WindowActionMessagePresentation.hpp"

namespace vindrel {

std::string WindowActionMessagePresentation::completion(WindowAction action, bool success) {
    switch (action) {
        case WindowAction::close: return success ? "Closed window." : "Could not close window.";
        case WindowAction::minimize: return success ? "Minimized window." : "Could not minimize window.";
        case WindowAction::hideApplication: return success ? "Hid app." : "Could not hide app.";
        case WindowAction::quitApplication: return success ? "Requested app quit." : "Could not quit app.";
    }
    // Reached only by a value outside the four cases. With no default in the switch, a compiler
    // that warns about unhandled enumerators can point here when one is added.
    return {};
}

std::string WindowActionMessagePresentation::missingAccessibilityPermission(WindowAction action) {
    switch (action) {
        case WindowAction::close: return "Enable Accessibility to close windows.";
        case WindowAction::minimize: return "Enable Accessibility to minimize windows.";
        case WindowAction::hideApplication:
        case WindowAction::quitApplication: break;
    }
    return "Enable Accessibility to manage apps.";
}

std::string WindowActionMessagePresentation::unavailableWindow(WindowAction action) {
    switch (action) {
        case WindowAction::close:
        case WindowAction::minimize: return "That window is no longer available.";
        case WindowAction::hideApplication:
        case WindowAction::quitApplication: break;
    }
    // Hiding and quitting target the whole application, so they share its message.
    return unavailableApp();
}

std::string WindowActionMessagePresentation::unavailableApp() { return "App is no longer running."; }

std::string WindowActivationMessagePresentation::text(bool raisedWindow, bool activatedApplication,
                                                      bool accessibilityTrusted, bool focusedModalWindow) {
    // A focused dialog is what the user must deal with first, so it outranks every other outcome.
    if (focusedModalWindow) return "Activated app with its active dialog.";
    // Trust is not consulted once the window was raised; it matters only when the app came forward
    // without it. Not raised, activated and untrusted gives the hint to enable Accessibility.
    if (raisedWindow) return activatedApplication ? "Activated window." : "Brought window forward with Accessibility.";
    if (activatedApplication)
        return accessibilityTrusted ? "Activated app; exact window was not available."
                                    : "Activated app. Enable Accessibility for more precise window switching.";
    return "Could not activate the app.";
}

}  // namespace vindrel
