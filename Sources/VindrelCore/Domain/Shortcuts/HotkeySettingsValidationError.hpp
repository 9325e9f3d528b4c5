#pragma once

#include <exception>
#include <string>
#include <variant>

#include "VindrelCore/Domain/Shortcuts/HotkeySettingsField.hpp"
#include "VindrelCore/Presentation/HostPlatformDescription.hpp"

namespace vindrel {

// Why a pair of shortcut texts was refused; `userMessage` is what the settings window shows.
class HotkeySettingsValidationError : public std::exception {
public:
    // The text is no shortcut; `value` is the trimmed text as entered.
    struct Invalid {
        HotkeySettingsField field;
        std::string value;
        bool operator==(const Invalid&) const = default;
    };
    // Both fields hold the same shortcut; `value` is the normalized text.
    struct Duplicate {
        HotkeySettingsField field;
        std::string value;
        HotkeySettingsField existingField;
        bool operator==(const Duplicate&) const = default;
    };
    // The field holds the recent shortcut plus Shift, which steps backwards through recent windows.
    struct ReservedForBackwardRecent {
        HotkeySettingsField field;
        std::string value;
        bool operator==(const ReservedForBackwardRecent&) const = default;
    };
    using Case = std::variant<Invalid, Duplicate, ReservedForBackwardRecent>;

    explicit HotkeySettingsValidationError(Case reason);

    const Case& reason() const { return reason_; }
    const std::string& userMessage() const { return message_; }
    // The same message with the shortcut named as the keyboard labels it ("Super+Tab" for "Command-Tab").
    std::string userMessage(const ShortcutNaming& naming) const;
    const char* what() const noexcept override { return message_.c_str(); }

    bool operator==(const HotkeySettingsValidationError& other) const { return reason_ == other.reason_; }

private:
    Case reason_;
    std::string message_;
};

}  // namespace vindrel
