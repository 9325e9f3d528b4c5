#pragma once

#include <cstddef>
#include <filesystem>

#include "VindrelCore/Domain/Settings/AppSettings.hpp"
#include "VindrelCore/Persistence/AppSettingsMigrator.hpp"
#include "VindrelCore/Persistence/ApplicationPaths.hpp"
#include "VindrelCore/Persistence/SettingsStoreError.hpp"
#include "VindrelCore/Support/Uuid.hpp"

namespace vindrel {

// Reads and writes "config.json": recognises the format version before decoding, refuses a newer
// file (with a tolerant reading of it on request), upgrades an older one, writes atomically and
// places recovery copies beside the file. Keeps no state between calls.
//
// Errors are thrown: FileSystemError for reads, writes and copies, JsonDecodeError for documents
// that do not decode, SettingsStoreError and AppSettingsSchemaError for the cases they name.
struct SettingsStore {
    // Larger settings files are damage, not settings.
    static constexpr std::size_t maximumFileBytes = 4 * 1024 * 1024;

    ApplicationPaths paths;
    AppSettingsMigrator migrator = AppSettingsMigrator::standard();
    // Names the recovery copies.
    UuidGenerator makeUuid = randomUuidGenerator();

    // The defaults when there is no file; nothing is written.
    AppSettings load() const;
    // The file's recognisable preferences whatever its version; a missing file is an error here.
    AppSettings loadKnownPreferencesFromNewerSchema() const;
    // Creates the support folder (0700) when needed and replaces the file whole (0600).
    void save(const AppSettings& settings) const;
    // Copies the file to "settings-recovery-<UUID>.json" beside it and returns the copy's path.
    std::filesystem::path backupForRecovery() const;

private:
    std::string readConfigFile() const;
};

}  // namespace vindrel
