#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VindrelApp/Updates/SoftwareUpdateDelegate.hpp"
#include "VindrelCore/Support/Json.hpp"
#include "VindrelPlatform/System/UserDefaults.hpp"

namespace vindrel {

// An updater that checks a signed feed on request and asks its delegate for the allowed channels before each
// check.
class SoftwareUpdater {
public:
    virtual ~SoftwareUpdater() = default;
    virtual void checkForUpdates() = 0;
};

// Makes the updater: whether it starts at once, and its delegate (there is no user-interface delegate).
using SoftwareUpdaterFactory =
    std::function<std::unique_ptr<SoftwareUpdater>(bool startingUpdater, std::shared_ptr<SoftwareUpdateDelegate> delegate)>;

// Software updates run only when the build names both an update feed and the key its updates are signed with;
// otherwise no updater exists and nothing is ever downloaded or run.
class SoftwareUpdateController {
public:
    // The build's product information keys that name the feed and the signing key.
    static constexpr const char* feedAddressKey = "VDUpdateFeedURL";
    static constexpr const char* publicKeyKey = "VDUpdatePublicKey";

    // No factory: there is no updater whatever the configuration.
    SoftwareUpdateController(std::shared_ptr<UserDefaults> defaults, SoftwareUpdaterFactory factory);

    // Both entries of the running build's product information are usable.
    static bool isConfigured();
    static bool isConfigured(const std::optional<Json>& infoDictionary);
    // Present, not blank and without the word "replace" in any letter case.
    static bool isUsable(const std::optional<std::string>& value);

    const std::shared_ptr<SoftwareUpdateDelegate>& updaterDelegate() const { return updaterDelegate_; }
    SoftwareUpdater* updaterController() const { return updaterController_.get(); }
    // The check-for-updates action: asks the updater when there is one, else nothing.
    void checkForUpdates();

private:
    std::shared_ptr<SoftwareUpdateDelegate> updaterDelegate_;
    std::unique_ptr<SoftwareUpdater> updaterController_;
};

}  // namespace vindrel
