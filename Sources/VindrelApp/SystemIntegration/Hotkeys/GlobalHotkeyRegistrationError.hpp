#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace vindrel {

// Why a shortcut's registered hot key could not be set up, with the platform's status.
class GlobalHotkeyRegistrationError : public std::exception {
public:
    enum class Kind { handlerInstallFailed, registrationFailed };

    static GlobalHotkeyRegistrationError handlerInstallFailed(std::int32_t status) { return {Kind::handlerInstallFailed, status}; }
    static GlobalHotkeyRegistrationError registrationFailed(std::int32_t status) { return {Kind::registrationFailed, status}; }

    Kind kind() const { return kind_; }
    std::int32_t status() const { return status_; }
    // "Could not install hotkey handler: -50", "Could not register hotkey: -9878".
    const std::string& description() const { return text_; }
    const char* what() const noexcept override { return text_.c_str(); }

    bool operator==(const GlobalHotkeyRegistrationError& other) const {
        return kind_ == other.kind_ && status_ == other.status_;
    }

private:
    GlobalHotkeyRegistrationError(Kind kind, std::int32_t status)
        : kind_(kind),
          status_(status),
          text_((kind == Kind::handlerInstallFailed ? "Could not install hotkey handler: " : "Could not register hotkey: ") +
                std::to_string(status)) {}

    Kind kind_;
    std::int32_t status_;
    std::string text_;
};

}  // namespace vindrel
