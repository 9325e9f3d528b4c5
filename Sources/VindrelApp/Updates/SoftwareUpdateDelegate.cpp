/*
 * Reads the stored channel preference afresh on each query and leaves its translation into a
 * channel set to SoftwareUpdateChannelPreference; the defaults pointer must not be null.
 */
#include "VindrelApp/Updates/SoftwareUpdateDelegate.hpp"

#include <utility>

#include "VindrelApp/Updates/SoftwareUpdateChannelPreference.hpp"
#include "VindrelCore/Domain/Models/VindrelProduct.hpp"

namespace vindrel {

SoftwareUpdateDelegate::SoftwareUpdateDelegate(std::shared_ptr<UserDefaults> defaults) : defaults_(std::move(defaults)) {}

std::set<std::string> SoftwareUpdateDelegate::allowedChannels() const {
    return SoftwareUpdateChannelPreference::allowedChannels(defaults_->string(VindrelProduct::updateChannelDefaultsKey));
}

}  // namespace vindrel
