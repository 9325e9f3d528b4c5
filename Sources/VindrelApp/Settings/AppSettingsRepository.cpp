/*
 * Keeps the settings in memory in step with the store and decides what stands in when a load
 * fails. A change reaches the store first and the live copy after it, so a throwing write leaves
 * the live copy as it was. The stored load error is the shared state: loads set or clear it, and
 * it decides whether a save may go ahead.
 */
#include "VindrelApp/Settings/AppSettingsRepository.hpp"

#include <utility>

#include "VindrelCore/Persistence/NotificationNames.hpp"

namespace vindrel {

bool AppSettingsRepository::isNewerVersion(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AppSettingsSchemaError& schemaError) {
        return schemaError.errorCase() == AppSettingsSchemaError::Case::newerVersion;
    } catch (...) {
        return false;
    }
}

AppSettingsRepository::AppSettingsRepository(SettingsStore store, std::shared_ptr<NotificationCenter> notificationCenter)
    : store_(std::move(store)), notificationCenter_(std::move(notificationCenter)) {
    try {
        current_ = store_.load();
    } catch (...) {
        lastLoadError_ = std::current_exception();
        current_ = fallbackSettings(lastLoadError_);
    }
}

std::optional<std::string> AppSettingsRepository::lastLoadErrorDescription() const {
    if (!lastLoadError_) return std::nullopt;
    try {
        std::rethrow_exception(lastLoadError_);
    } catch (const std::exception& error) {
        return std::string(error.what());
    } catch (...) {
        return std::string("Unknown error.");
    }
}

// Picks the settings to start with after a failed load: a newer schema yields the preferences this
// build knows, while other errors, or a failure of that second read, yield the defaults.
AppSettings AppSettingsRepository::fallbackSettings(const std::exception_ptr& error) const {
    if (isNewerVersion(error)) {
        try {
            return store_.loadKnownPreferencesFromNewerSchema();
        } catch (const std::exception&) {
            // The defaults stand in below.
        }
    }
    return AppSettings::defaults();
}

void AppSettingsRepository::save(const AppSettings& settings, bool notifying) {
    // Refusing here keeps fallback settings from being written over a file that could not be read.
    if (lastLoadError_) throw SettingsRecoveryError::recoveryRequired();
    store_.save(settings);
    current_ = settings;
    lastLoadError_ = nullptr;
    if (notifying) postDidChange();
}

AppSettings AppSettingsRepository::reload() {
    try {
        AppSettings loaded = store_.load();
        current_ = loaded;
        lastLoadError_ = nullptr;
        return loaded;
    } catch (...) {
        lastLoadError_ = std::current_exception();
    }
    // The local copy keeps the rethrow at the end independent of what the member holds once
    // observers have been notified.
    const std::exception_ptr error = lastLoadError_;
    if (isNewerVersion(error)) {
        std::optional<AppSettings> known;
        try {
            known = store_.loadKnownPreferencesFromNewerSchema();
        } catch (const std::exception&) {
            // The live settings stay as they are.
        }
        // Observers hear of it only when the known preferences differ from the live ones, so
        // repeated failing reloads of the same file stay quiet.
        if (known && !(*known == current_)) {
            current_ = std::move(*known);
            postDidChange();
        }
    }
    std::rethrow_exception(error);
}

std::filesystem::path AppSettingsRepository::backupAndReset() {
    // The copy comes first: if it throws, the file has not been overwritten.
    std::filesystem::path copy = store_.backupForRecovery();
    AppSettings reset = AppSettings::defaults();
    reset.onboardingCompleted = true;
    store_.save(reset);
    current_ = std::move(reset);
    lastLoadError_ = nullptr;
    postDidChange();
    return copy;
}

void AppSettingsRepository::postDidChange() {
    if (notificationCenter_) notificationCenter_->post(NotificationName::vindrelSettingsDidChange, this);
}

}  // namespace vindrel
