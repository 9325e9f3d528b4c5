#pragma once

#include <stdexcept>
#include <string>

namespace vindrel {

// The settings store's own failures, each with a fixed text.
class SettingsStoreError : public std::runtime_error {
public:
    enum class Case { failedToCreateDirectory, missingSchemaVersion };

    static SettingsStoreError failedToCreateDirectory(std::string path);
    static SettingsStoreError missingSchemaVersion();

    Case errorCase() const { return case_; }
    // The support folder's path for failedToCreateDirectory; empty otherwise.
    const std::string& path() const { return path_; }
    std::string description() const { return what(); }

    bool operator==(const SettingsStoreError& other) const { return case_ == other.case_ && path_ == other.path_; }

private:
    SettingsStoreError(Case errorCase, std::string path, const std::string& description);
    Case case_;
    std::string path_;
};

}  // namespace vindrel
