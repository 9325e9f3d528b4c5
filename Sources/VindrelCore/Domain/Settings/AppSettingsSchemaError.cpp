/*
 * Builds the error for a settings format version that cannot be read. Each factory fixes the case,
 * and the private constructor turns case and number into the text that what() and description()
 * later return.
 */
#include "VindrelCore/Domain/Settings/AppSettingsSchemaError.hpp"

namespace vindrel {
namespace {

std::string describe(AppSettingsSchemaError::Case errorCase, std::int64_t version) {
    const std::string number = std::to_string(version);
    switch (errorCase) {
        case AppSettingsSchemaError::Case::unsupportedVersion:
            return "The settings file uses an unsupported format version (" + number + ").";
        case AppSettingsSchemaError::Case::newerVersion:
            return "The settings file was created by a newer Vindrel version (format " + number + ").";
        case AppSettingsSchemaError::Case::missingMigration:
            return "The settings file format " + number + " has no upgrade path.";
    }
    // Every enumerator returns above, so only a value outside them gets here and yields an empty
    // message.
    return {};
}

}  // namespace

// The base class is initialized before the members, so describe must take the parameters; case_
// and version_ hold nothing yet.
AppSettingsSchemaError::AppSettingsSchemaError(Case errorCase, std::int64_t version)
    : std::runtime_error(describe(errorCase, version)), case_(errorCase), version_(version) {}

AppSettingsSchemaError AppSettingsSchemaError::unsupportedVersion(std::int64_t version) {
    return AppSettingsSchemaError(Case::unsupportedVersion, version);
}

AppSettingsSchemaError AppSettingsSchemaError::newerVersion(std::int64_t version) {
    return AppSettingsSchemaError(Case::newerVersion, version);
}

AppSettingsSchemaError AppSettingsSchemaError::missingMigration(std::int64_t fromVersion) {
    return AppSettingsSchemaError(Case::missingMigration, fromVersion);
}

}  // namespace vindrel
