/*
 * Builds the settings store's failures through named factories, so that case, path and message are
 * set together.
 */
#include "VindrelCore/Persistence/SettingsStoreError.hpp"

#include <utility>

namespace vindrel {

SettingsStoreError::SettingsStoreError(Case errorCase, std::string path, const std::string& description)
    : std::runtime_error(description), case_(errorCase), path_(std::move(path)) {}

SettingsStoreError SettingsStoreError::failedToCreateDirectory(std::string path) {
    // The text is built before path is moved into the error, because a moved-from string no longer
    // has a dependable value.
    const std::string description = "Could not create the settings directory: " + path;
    return SettingsStoreError(Case::failedToCreateDirectory, std::move(path), description);
}

SettingsStoreError SettingsStoreError::missingSchemaVersion() {
    return SettingsStoreError(Case::missingSchemaVersion, {}, "The settings file has no recognized format version.");
}

}  // namespace vindrel
