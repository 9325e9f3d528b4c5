/*
 * Maps each configurable shortcut field to the feature name users see; the display name is built
 * from that name, so renaming a feature changes both.
 */
#include "VindrelCore/Domain/Shortcuts/HotkeySettingsField.hpp"

#include "VindrelCore/Presentation/VindrelFeatureName.hpp"

namespace vindrel {

std::string_view featureName(HotkeySettingsField field) {
    switch (field) {
        case HotkeySettingsField::recent: return VindrelFeatureName::recentWindows;
        case HotkeySettingsField::reverseRecent: return VindrelFeatureName::currentAppWindows;
    }
    // Reached only by a value outside the enumerators; yields an empty view.
    return {};
}

std::string displayName(HotkeySettingsField field) { return std::string(featureName(field)) + " shortcut"; }

}  // namespace vindrel
