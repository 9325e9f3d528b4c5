/*
 * Keeps the choice of preview updates as one stored string and derives the extra channels from it.
 * The yes-or-no answer is read through allowedChannels(), so the two cannot disagree.
 */
#include "VindrelApp/Updates/SoftwareUpdateChannelPreference.hpp"

#include "VindrelCore/Domain/Models/VindrelProduct.hpp"
#include "VindrelCore/Support/Text.hpp"

namespace vindrel::SoftwareUpdateChannelPreference {

std::set<std::string> allowedChannels(const std::optional<std::string>& storedValue) {
    if (!storedValue) return {};
    if (text::trimmedWhitespaceAndNewlines(*storedValue) == VindrelProduct::canaryUpdateChannel)
        return {VindrelProduct::canaryUpdateChannel};
    // An unknown stored value is not an error; it just adds no channel.
    return {};
}

bool receivesPreviewUpdates(UserDefaults& defaults) {
    return !allowedChannels(defaults.string(VindrelProduct::updateChannelDefaultsKey)).empty();
}

void setReceivesPreviewUpdates(bool enabled, UserDefaults& defaults) {
    if (enabled) {
        defaults.setString(VindrelProduct::updateChannelDefaultsKey, VindrelProduct::canaryUpdateChannel);
    } else {
        // Switched off looks the same as never chosen.
        defaults.removeObject(VindrelProduct::updateChannelDefaultsKey);
    }
}

}  // namespace vindrel::SoftwareUpdateChannelPreference
