#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// Upgrades an older settings document, one format version at a time.
struct AppSettingsMigrator {
    // Upgrades the document's object in place from version v to v + 1; may throw.
    using Step = std::function<void(Json& document)>;

    std::int64_t minimumSupportedVersion = 1;
    std::int64_t currentVersion = 1;
    std::map<std::int64_t, Step> steps;

    // Reads version 1 only, with nothing to upgrade.
    static const AppSettingsMigrator& standard();

    // The bytes of the document at the current version; returned untouched when already current.
    // Throws AppSettingsSchemaError for an unsupported version or a missing step, JsonDecodeError when
    // the bytes do not parse, and whatever a step throws.
    std::string migrate(std::string_view documentBytes, std::int64_t version) const;
};

}  // namespace vindrel
