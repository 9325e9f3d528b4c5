#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "VindrelCore/Domain/Settings/AppSettings.hpp"
#include "VindrelCore/Persistence/SettingsStore.hpp"
#include "VindrelCore/Support/NotificationCenter.hpp"
#include "VindrelApp/Settings/SettingsRecoveryError.hpp"

namespace vindrel {

// The one live copy of the settings that the whole application shares, with the store it reads and
// writes through and the error of the last failed load. While that error is present the repository
// requires recovery: saves are refused until a reload succeeds or the file is backed up and reset.
// Main thread only.
class AppSettingsRepository {
public:
    // Loads the settings; never fails (a failed load leaves fallback settings and the error).
    explicit AppSettingsRepository(SettingsStore store,
                                   std::shared_ptr<NotificationCenter> notificationCenter = NotificationCenter::shared());
    AppSettingsRepository(const AppSettingsRepository&) = delete;
    AppSettingsRepository& operator=(const AppSettingsRepository&) = delete;

    const SettingsStore& store() const { return store_; }
    const AppSettings& current() const { return current_; }
    // The error of the last failed load; null when the repository is ready.
    const std::exception_ptr& lastLoadError() const { return lastLoadError_; }
    bool isRecoveryRequired() const { return lastLoadError_ != nullptr; }
    // The last load error's text, when there is one.
    std::optional<std::string> lastLoadErrorDescription() const;

    // Throws SettingsRecoveryError while recovery is required, or the store's error.
    void save(const AppSettings& settings, bool notifying);
    // Throws the store's load error (after noting it).
    AppSettings reload();
    // Copies the file aside, writes the defaults (welcome completed) and returns the copy's path.
    // Throws the store's copy or save error.
    std::filesystem::path backupAndReset();

    // Posts "VindrelSettingsDidChange" with the repository as sender, for callers that changed what readers
    // see without a notifying save (a silent save, a reload that found other settings).
    void postDidChange();

    // Whether a load error means the file was written by a newer version (its known preferences are used).
    static bool isNewerVersion(const std::exception_ptr& error);

private:
    AppSettings fallbackSettings(const std::exception_ptr& error) const;

    SettingsStore store_;
    AppSettings current_;
    std::exception_ptr lastLoadError_;
    std::shared_ptr<NotificationCenter> notificationCenter_;
};

}  // namespace vindrel
