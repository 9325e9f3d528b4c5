/*
 * Turns the settings file into current-format settings and back, and copies it aside for recovery.
 * A normal load parses the bytes once for the version, passes them through the migrator and parses
 * the result again to build the settings. The tolerant load skips those steps and hands the raw
 * bytes straight to AppSettings.
 */
#include "VindrelCore/Persistence/SettingsStore.hpp"

#include <optional>

#include "VindrelCore/Support/AtomicFile.hpp"

namespace vindrel {

std::string SettingsStore::readConfigFile() const {
    auto bytes = readRegularFile(paths.configFile(), maximumFileBytes);
    if (!bytes) throw FileSystemError(bytes.error());
    return std::move(*bytes);
}

AppSettings SettingsStore::load() const {
    std::string bytes;
    try {
        bytes = readConfigFile();
    } catch (const FileSystemError& error) {
        // Only a missing file yields the defaults. Other read failures are rethrown, so existing
        // settings are not mistaken for absent ones and overwritten by a later save.
        if (error.isFileNotFound()) return AppSettings::defaults();
        throw;
    }
    // The version decides how to read the rest, so it is read on its own first.
    const Json document = parseJson(bytes, {maximumFileBytes});
    const JsonDecoder header(document);
    header.requireObject();
    const std::optional<std::int64_t> version = header.optional<std::int64_t>("schemaVersion");
    if (!version) throw SettingsStoreError::missingSchemaVersion();
    // A version equal to the current one still goes through migrate; only a higher one stops here,
    // before the migrator gets the bytes.
    if (*version > migrator.currentVersion) throw AppSettingsSchemaError::newerVersion(*version);
    const std::string migrated = migrator.migrate(bytes, *version);
    return AppSettings::fromJson(JsonDecoder(parseJson(migrated, {maximumFileBytes})));
}

AppSettings SettingsStore::loadKnownPreferencesFromNewerSchema() const {
    return AppSettings::knownPreferences(readConfigFile());
}

void SettingsStore::save(const AppSettings& settings) const {
    if (!createPrivateDirectory(paths.baseDirectory))
        throw SettingsStoreError::failedToCreateDirectory(paths.baseDirectory.string());
    const std::string bytes = dumpJson(settings.toJson(), true);
    auto written = writeFileAtomically(paths.configFile(), bytes, privateFileMode);
    if (!written) throw FileSystemError(written.error());
}

std::filesystem::path SettingsStore::backupForRecovery() const {
    const std::filesystem::path copy =
        paths.configFile().parent_path() / ("settings-recovery-" + makeUuid().uuidString() + ".json");
    auto copied = copyFileExclusively(paths.configFile(), copy, privateFileMode);
    if (!copied) throw FileSystemError(copied.error());
    return copy;
}

}  // namespace vindrel
