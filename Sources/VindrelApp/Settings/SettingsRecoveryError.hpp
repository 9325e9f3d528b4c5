#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>

namespace vindrel {

// A save refused while the settings file could not be read and the user has not recovered yet.
class SettingsRecoveryError : public std::runtime_error {
public:
    enum class Case { recoveryRequired };

    static SettingsRecoveryError recoveryRequired() { return SettingsRecoveryError(Case::recoveryRequired); }

    Case errorCase() const { return case_; }
    std::string description() const { return what(); }
    bool operator==(const SettingsRecoveryError& other) const { return case_ == other.case_; }

private:
    explicit SettingsRecoveryError(Case errorCase)
        : std::runtime_error("Settings could not be read. Open Settings and choose Recover Settings before saving."),
          case_(errorCase) {}
    Case case_;
};

}  // namespace vindrel

template <>
struct std::hash<vindrel::SettingsRecoveryError> {
    std::size_t operator()(const vindrel::SettingsRecoveryError& error) const noexcept {
        return std::hash<vindrel::SettingsRecoveryError::Case>{}(error.errorCase());
    }
};
