#include "VindrelCore/Domain/Shortcuts/HotkeyCoexistenceAdvisor.hpp"

#include <array>
#include <utility>

#include "VindrelCore/Domain/Shortcuts/HotkeyDescriptionParser.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeyDisplayFormatter.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeySettingsValidator.hpp"

namespace vindrel::HotkeyCoexistenceAdvisor {
namespace {

// Command is the Super key here, so these are Ctrl+Space, Super+Tab, Super+` and Super+Space.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> knownShortcuts{{
    {"Control-Space", "replaces the input method shortcut for switching input sources"},
    {"Command-Tab", "replaces the GNOME app switcher"},
    {"Command-Backtick", "replaces the GNOME shortcut for cycling an app's windows"},
    {"Command-Space", "replaces the GNOME shortcut for switching input sources"},
}};

}  // namespace

std::optional<HotkeyCoexistenceWarning> warning(HotkeySettingsField field, std::string_view value) {
    auto normalized = HotkeyDescriptionParser::normalizedDescription(value);
    if (!normalized) return std::nullopt;
    for (const auto& [shortcut, reason] : knownShortcuts)
        if (*normalized == shortcut) return HotkeyCoexistenceWarning{field, *normalized, std::string(reason)};
    return std::nullopt;
}

std::vector<HotkeyCoexistenceWarning> warnings(bool keyboardShortcutsEnabled, std::string_view recent,
                                               std::string_view reverseRecent) {
    if (!keyboardShortcutsEnabled) return {};
    // The recommended pair takes over two desktop shortcuts on purpose and raises no warning.
    if (HotkeySettingsValidator::isDefaultPair(recent, reverseRecent)) return {};
    std::vector<HotkeyCoexistenceWarning> found;
    if (auto hit = warning(HotkeySettingsField::recent, recent)) found.push_back(std::move(*hit));
    if (auto hit = warning(HotkeySettingsField::reverseRecent, reverseRecent)) found.push_back(std::move(*hit));
    return found;
}

std::string summary(const std::vector<HotkeyCoexistenceWarning>& warnings) {
    return summary(warnings, HotkeyDisplayFormatter::macSymbolDescription);
}

std::string summary(const std::vector<HotkeyCoexistenceWarning>& warnings,
                    const std::function<std::string(std::string_view)>& shortcutText) {
    if (warnings.empty()) return "Recommended shortcuts are selected.";
    std::string text;
    for (const auto& item : warnings) {
        if (!text.empty()) text += ' ';
        text += shortcutText(item.shortcut) + " " + item.reason + ".";
    }
    return text;
}

}  // namespace vindrel::HotkeyCoexistenceAdvisor
