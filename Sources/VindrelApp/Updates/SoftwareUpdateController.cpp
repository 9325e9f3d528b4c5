/*
 * Decides whether this build can take software updates, and owns the updater if it can. The
 * constructor calls the factory only when the feed and the key both pass isUsable(). From then on
 * a null updater means that updates are off, and checkForUpdates() simply does nothing.
 */
#include "VindrelApp/Updates/SoftwareUpdateController.hpp"

#include <algorithm>
#include <utility>

#include "VindrelCore/Domain/Models/MainBundle.hpp"
#include "VindrelCore/Support/Text.hpp"

namespace vindrel {
namespace {

std::optional<std::string> stringEntry(const std::optional<Json>& dictionary, const char* key) {
    // A missing dictionary, a missing key and a value that is not a string all give none, which
    // isUsable() then refuses.
    if (!dictionary || !dictionary->is_object()) return std::nullopt;
    const auto found = dictionary->find(key);
    if (found == dictionary->end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace

SoftwareUpdateController::SoftwareUpdateController(std::shared_ptr<UserDefaults> defaults, SoftwareUpdaterFactory factory)
    : updaterDelegate_(std::make_shared<SoftwareUpdateDelegate>(std::move(defaults))) {
    // The delegate already exists at this point, so updaterDelegate() is set even when no updater
    // is made.
    if (!isConfigured() || !factory) return;
    updaterController_ = factory(true, updaterDelegate_);
}

bool SoftwareUpdateController::isConfigured() { return isConfigured(MainBundle::current().infoDictionary); }

bool SoftwareUpdateController::isConfigured(const std::optional<Json>& infoDictionary) {
    return isUsable(stringEntry(infoDictionary, feedAddressKey)) && isUsable(stringEntry(infoDictionary, publicKeyKey));
}

bool SoftwareUpdateController::isUsable(const std::optional<std::string>& value) {
    if (!value || text::trimmedWhitespaceAndNewlines(*value).empty()) return false;
    // "replace" has no letter whose case differs between locales, so ASCII folding finds it in every one.
    std::string folded = *value;
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    // "REPLACE_ME" folds to "replace_me" and is refused, as is a longer value with the word
    // anywhere inside it.
    return folded.find("replace") == std::string::npos;
}

void SoftwareUpdateController::checkForUpdates() {
    if (updaterController_) updaterController_->checkForUpdates();
}

}  // namespace vindrel
