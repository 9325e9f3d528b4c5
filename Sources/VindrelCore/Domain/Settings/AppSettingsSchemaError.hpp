#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vindrel {

// The settings format's own error: a format version that cannot be read, with a fixed text.
class AppSettingsSchemaError : public std::runtime_error {
public:
    enum class Case { unsupportedVersion, newerVersion, missingMigration };

    static AppSettingsSchemaError unsupportedVersion(std::int64_t version);
    static AppSettingsSchemaError newerVersion(std::int64_t version);
    static AppSettingsSchemaError missingMigration(std::int64_t fromVersion);

    Case errorCase() const { return case_; }
    std::int64_t version() const { return version_; }
    std::string description() const { return what(); }

    bool operator==(const AppSettingsSchemaError& other) const {
        return case_ == other.case_ && version_ == other.version_;
    }

private:
    AppSettingsSchemaError(Case errorCase, std::int64_t version);
    Case case_;
    std::int64_t version_;
};

}  // namespace vindrel
