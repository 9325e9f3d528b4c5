#include "VindrelCore/Domain/Shortcuts/HotkeySettingsValidationError.hpp"

#include "VindrelCore/Presentation/VindrelFeatureName.hpp"

namespace vindrel {
namespace {

constexpr std::string_view invalidAdvice = " is not valid. Use Command/Option/Control/Shift with Space, Tab, or Backtick.";
constexpr std::string_view chooseAnother = " Choose a different shortcut.";

struct MessageText {
    std::string operator()(const HotkeySettingsValidationError::Invalid& error) const {
        std::string text = displayName(error.field) + " ";
        text += error.value.empty() ? std::string("empty value") : "'" + error.value + "'";
        return text + std::string(invalidAdvice);
    }
    std::string operator()(const HotkeySettingsValidationError::Duplicate& error) const {
        return displayName(error.field) + " duplicates " + displayName(error.existingField) + " (" + error.value + ")." +
               std::string(chooseAnother);
    }
    std::string operator()(const HotkeySettingsValidationError::ReservedForBackwardRecent& error) const {
        return displayName(error.field) + " (" + error.value + ") switches " +
               std::string(VindrelFeatureName::recentWindows) + " in reverse." + std::string(chooseAnother);
    }
};

}  // namespace

HotkeySettingsValidationError::HotkeySettingsValidationError(Case reason)
    : reason_(std::move(reason)), message_(std::visit(MessageText{}, reason_)) {}

}  // namespace vindrel
