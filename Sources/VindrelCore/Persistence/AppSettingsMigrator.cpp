#include "VindrelCore/Persistence/AppSettingsMigrator.hpp"

#include "VindrelCore/Domain/Settings/AppSettingsSchemaError.hpp"

namespace vindrel {

const AppSettingsMigrator& AppSettingsMigrator::standard() {
    static const AppSettingsMigrator migrator{1, 1, {}};
    return migrator;
}

std::string AppSettingsMigrator::migrate(std::string_view documentBytes, std::int64_t version) const {
    if (version < minimumSupportedVersion) throw AppSettingsSchemaError::unsupportedVersion(version);
    if (version >= currentVersion) return std::string(documentBytes);
    Json document = parseJson(documentBytes);
    if (!document.is_object()) throw AppSettingsSchemaError::unsupportedVersion(version);
    // version < currentVersion here, so v + 1 never overflows.
    for (std::int64_t v = version; v < currentVersion; ++v) {
        const auto step = steps.find(v);
        if (step == steps.end() || !step->second) throw AppSettingsSchemaError::missingMigration(v);
        step->second(document);
        // A step that replaced the whole document with something else leaves nothing to upgrade.
        if (!document.is_object()) throw AppSettingsSchemaError::unsupportedVersion(v + 1);
        document["schemaVersion"] = v + 1;
    }
    return dumpJson(document);
}

}  // namespace vindrel
