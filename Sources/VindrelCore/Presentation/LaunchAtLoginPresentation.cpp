/*
 * Turns the system's login-item status and two preference values, saved and selected, into a
 * check-box state, a needed registration change and display texts. The first two functions are
 * plain mappings over the status, and selectedPreference builds on the first of them. For the
 * texts, the overload of current that takes a system name builds the terms and forwards to the one
 * that takes terms; that one gets wording and flags from statusTexts and adds the strings that do
 * not depend on the status. Nothing here registers an item or saves a preference.
 */
#include "VindrelCore/Presentation/LaunchAtLoginPresentation.hpp"

#include "VindrelCore/Domain/Models/VindrelProduct.hpp"

namespace vindrel {

std::optional<bool> preferredControlValue(LaunchAtLoginSystemStatus status) {
    switch (status) {
        // An item awaiting approval counts as on, because its registration already exists.
        case LaunchAtLoginSystemStatus::enabled:
        case LaunchAtLoginSystemStatus::requiresApproval: return true;
        case LaunchAtLoginSystemStatus::notRegistered: return false;
        case LaunchAtLoginSystemStatus::unavailable:
        case LaunchAtLoginSystemStatus::unknown: break;
    }
    return std::nullopt;
}

// Returns a change only where the wanted state and the present one differ. For example, wanting an
// item on while it requires approval gives none, as it is registered already, while wanting it off
// gives unregisterItem.
LaunchAtLoginSystemChange launchAtLoginSystemChangeNeeded(bool toSetEnabled, LaunchAtLoginSystemStatus currentStatus) {
    switch (currentStatus) {
        case LaunchAtLoginSystemStatus::enabled:
        case LaunchAtLoginSystemStatus::requiresApproval:
            return toSetEnabled ? LaunchAtLoginSystemChange::none : LaunchAtLoginSystemChange::unregisterItem;
        case LaunchAtLoginSystemStatus::notRegistered:
            return toSetEnabled ? LaunchAtLoginSystemChange::registerItem : LaunchAtLoginSystemChange::none;
        // Without a possible registration both wishes give none, unlike unknown, which falls
        // through to the return after the switch.
        case LaunchAtLoginSystemStatus::unavailable: return LaunchAtLoginSystemChange::none;
        case LaunchAtLoginSystemStatus::unknown: break;
    }
    // An unknown registration may be either way, so ask for the change in both directions.
    return toSetEnabled ? LaunchAtLoginSystemChange::registerItem : LaunchAtLoginSystemChange::unregisterItem;
}

// The system's answer wins over the saved preference when there is one. With saved true,
// notRegistered gives false, while unknown and unavailable give true, the saved value.
bool LaunchAtLoginPresentation::selectedPreference(bool savedPreferenceEnabled, LaunchAtLoginSystemStatus systemStatus) {
    return preferredControlValue(systemStatus).value_or(savedPreferenceEnabled);
}

namespace {

// What varies with the status; current copies attention to showsAttention and action to
// showsSystemSettingsAction.
struct StatusTexts {
    std::string text;
    std::string help;  // empty: the same as the text
    bool attention;
    bool action;
};

// Picks the wording from the status and the four combinations of saved and selected. Where the two
// differ, a save is still pending and the text tells what it will bring. Attention stays false for
// just three settled outcomes: unavailable with both values equal, enabled with both on, and
// notRegistered with both off.
StatusTexts statusTexts(bool saved, bool selected, LaunchAtLoginSystemStatus status, const LaunchAtLoginTerms& terms) {
    const std::string product = VindrelProduct::displayName;
    const std::string& os = terms.operatingSystemName;
    const std::string inSync = " The preference will be saved automatically to keep " + product + "'s setting in sync.";
    const StatusTexts turningOff{"Will turn off after automatic saving.",
                                 "The preference will be saved automatically to stop " + product +
                                     " from launching at login.",
                                 true, false};
    const StatusTexts turningOn{"Will turn on after automatic saving. " + terms.turningOnNote,
                                "The preference will be saved automatically to " + terms.registerAction + ".", true,
                                true};
    // The preference is off but the item is still registered, so no pending save will resolve it;
    // the action flag offers the system settings instead.
    const StatusTexts stillRegistered{"The preference is saved, but " + terms.stillRegistered + ".", "", true, true};

    switch (status) {
        case LaunchAtLoginSystemStatus::unavailable:
            // Equal values mean no save is pending, whether both are on or both off, so one text
            // serves both.
            if (saved == selected)
                return {"Move " + product + " to Applications before " + os + " can register it.",
                        "You can choose the preference now. Registration becomes available when " + product +
                            " is in Applications.",
                        false, false};
            if (selected)
                return {"Will turn on after automatic saving when " + product + " is in Applications.",
                        "Move " + product + " to Applications so " + os + " can register it.", true, false};
            return {"Will turn off after automatic saving.",
                    "The preference will be saved automatically to keep " + product + " from launching at login.", true,
                    false};
        case LaunchAtLoginSystemStatus::enabled:
            if (saved && selected)
                return {"Enabled in " + terms.registry + ".",
                        product + " is set to launch automatically when you sign in.", false, false};
            if (!saved && !selected) return stillRegistered;
            // The two tests above have handled equal values, so selected alone now tells the
            // direction: true means saved is off, and saving brings the preference into line with
            // the system.
            if (selected) return {"Enabled in " + terms.registry + "." + inSync, "", true, false};
            return turningOff;
        case LaunchAtLoginSystemStatus::requiresApproval:
            if (saved && selected)
                return {"Needs approval in System Settings before it can launch at login.",
                        "Approve " + product + " in " + terms.registry + " to allow launch at login.", true, true};
            if (!saved && !selected) return stillRegistered;
            if (selected) return {"Needs approval in System Settings." + inSync, "", true, true};
            return turningOff;
        case LaunchAtLoginSystemStatus::notRegistered:
            if (saved && selected)
                return {"The preference is saved, but " + terms.systemSwitch + " is off.", "", true, true};
            if (!saved && !selected)
                return {"Launch at Login is off.", product + " will not launch automatically when you sign in.", false,
                        false};
            if (selected) return turningOn;
            // Saved on, selected off, with nothing registered: saving only aligns the preference
            // with the system, so this is not the turningOff text used where a registration
            // exists.
            return {"Off in " + terms.registry + "." + inSync, "", true, false};
        case LaunchAtLoginSystemStatus::unknown: break;
    }
    // Reached for unknown. Without knowledge of the registration, equal values can only be
    // reported as unknown, and differing ones get the text of the pending direction.
    if (saved == selected)
        return {"Launch at Login status is unknown.",
                "Open " + terms.settingsPage + " or refresh status to check whether " + product + " can launch at login.",
                true, true};
    return selected ? turningOn : turningOff;
}

}  // namespace

LaunchAtLoginPresentation LaunchAtLoginPresentation::current(bool savedPreferenceEnabled, bool selectedPreferenceEnabled,
                                                             LaunchAtLoginSystemStatus systemStatus,
                                                             std::string_view operatingSystemName) {
    return current(savedPreferenceEnabled, selectedPreferenceEnabled, systemStatus,
                   LaunchAtLoginTerms::loginItems(std::string(operatingSystemName)));
}

LaunchAtLoginPresentation LaunchAtLoginPresentation::current(bool savedPreferenceEnabled, bool selectedPreferenceEnabled,
                                                             LaunchAtLoginSystemStatus systemStatus,
                                                             const LaunchAtLoginTerms& terms) {
    auto texts = statusTexts(savedPreferenceEnabled, selectedPreferenceEnabled, systemStatus, terms);
    const std::string product = VindrelProduct::displayName;
    LaunchAtLoginPresentation presentation;
    // Must come before the move on the next line: when help is empty, the text is copied here, and
    // a moved-from string no longer has a dependable value.
    presentation.statusHelp = texts.help.empty() ? texts.text : texts.help;
    presentation.statusText = std::move(texts.text);
    presentation.statusAccessibilityLabel = "Launch at Login status";
    presentation.controlHelp = "Start " + product + " automatically when you sign in.";
    presentation.openSystemSettingsHelp = "Open " + terms.systemSettingsPage + " to approve or review " + product + ".";
    presentation.showsAttention = texts.attention;
    // The check box stays usable for each status, even unavailable, where the text says the
    // preference can be chosen now.
    presentation.controlEnabled = true;
    presentation.showsSystemSettingsAction = texts.action;
    return presentation;
}

}  // namespace vindrel
