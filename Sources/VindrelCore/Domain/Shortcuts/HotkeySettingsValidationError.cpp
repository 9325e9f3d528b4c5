/*
 * Turns a refused shortcut into a sentence for the user. One visitor holds the wording of all
 * three cases and runs twice: at construction with the stored text, and again on request with the
 * names of a given keyboard.
 */
#include "VindrelCore/Domain/Shortcuts/HotkeySettingsValidationError.hpp"

#include "VindrelCore/Presentation/VindrelFeatureName.hpp"

namespace vindrel {
namespace {

constexpr std::string_view invalidAdvice = " is not valid. Use Command/Option/Control/Shift with Space, Tab, or Backtick.";
constexpr std::string_view chooseAnother = " Choose a different shortcut.";

struct MessageText {
    // Null: the value as stored.
    const ShortcutNaming* naming = nullptr;

    // Each case prints its shortcut through here, so the stored and the keyboard-specific messages
    // differ only in naming.
    std::string shown(const std::string& value) const { return naming ? naming->displayText(value) : value; }

    std::string operator()(const HotkeySettingsValidationError::Invalid& error) const {
        std::string text = displayName(error.field) + " ";
        // Quotes around nothing would be unreadable, so empty input is described in words.
        text += error.value.empty() ? std::string("empty value") : "'" + shown(error.value) + "'";
        // A desktop that names its keys in words names them in the advice too.
        if (naming != nullptr && !naming->separator.empty()) return text + " is not valid. " + naming->allowedKeysAdvice();
        return text + std::string(invalidAdvice);
    }
    std::string operator()(const HotkeySettingsValidationError::Duplicate& error) const {
        return displayName(error.field) + " duplicates " + displayName(error.existingField) + " (" +
               shown(error.value) + ")." + std::string(chooseAnother);
    }
    std::string operator()(const HotkeySettingsValidationError::ReservedForBackwardRecent& error) const {
        return displayName(error.field) + " (" + shown(error.value) + ") switches " +
               std::string(VindrelFeatureName::recentWindows) + " in reverse." + std::string(chooseAnother);
    }
};

}  // namespace

// The message is built from reason_, not from the moved-from parameter; this needs reason_
// declared before message_, because members initialize in declaration order.
HotkeySettingsValidationError::HotkeySettingsValidationError(Case reason)
    : reason_(std::move(reason)), message_(std::visit(MessageText{}, reason_)) {}

std::string HotkeySettingsValidationError::userMessage(const ShortcutNaming& naming) const {
    return std::visit(MessageText{&naming}, reason_);
}

}  // namespace vindrel
