#include "VindrelCore/Domain/Shortcuts/HotkeyCoexistenceAdvisor.hpp"

#include <algorithm>
#include <array>
#include <cctype>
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

using KnownShortcut = std::pair<std::string_view, std::string_view>;

// Input methods (IBus, Fcitx) take Ctrl+Space whatever the window manager.
constexpr KnownShortcut inputMethodShortcut{"Control-Space",
                                            "replaces the input method shortcut for switching input sources"};

// What each window manager binds by default among the shortcuts a user may choose, found by a part of its
// name, ignoring case; the first entry that matches wins (MATE's manager calls itself "Metacity (Marco)",
// Cinnamon's "Mutter (Muffin)"). Managers that bind none of them (Marco, Muffin, i3, Openbox, IceWM) list none.
struct ManagerShortcuts {
    std::string_view name;
    std::array<KnownShortcut, 3> bound;
};
constexpr std::array<KnownShortcut, 3> gnomeShortcuts{{
    {"Command-Tab", "replaces the GNOME app switcher"},
    {"Command-Backtick", "replaces the GNOME shortcut for cycling an app's windows"},
    {"Command-Space", "replaces the GNOME shortcut for switching input sources"},
}};
constexpr std::array<ManagerShortcuts, 8> managerShortcuts{{
    {"Marco", {}},
    {"Muffin", {}},
    {"GNOME Shell", gnomeShortcuts},
    {"Mutter", gnomeShortcuts},
    {"Metacity", gnomeShortcuts},
    {"Xfwm4", {{{"Command-Tab", "replaces the Xfwm4 window switcher"}}}},
    {"KWin", {{{"Command-Tab", "replaces the Plasma activity switcher"}}}},
    {"Fluxbox", {{{"Command-Tab", "replaces the Fluxbox shortcut for switching tabs"}}}},
}};

bool containsIgnoringCase(std::string_view text, std::string_view part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           }) != text.end();
}

std::optional<HotkeyCoexistenceWarning> managerWarning(HotkeySettingsField field, std::string_view value,
                                                       std::string_view windowManagerName) {
    auto normalized = HotkeyDescriptionParser::normalizedDescription(value);
    if (!normalized) return std::nullopt;
    if (*normalized == inputMethodShortcut.first)
        return HotkeyCoexistenceWarning{field, *normalized, std::string(inputMethodShortcut.second)};
    std::string_view reason;
    if (containsIgnoringCase(windowManagerName, "awesome")) {
        if (*normalized == "Command-Tab") reason = "replaces the awesome shortcut for going back to the previous window";
    } else {
        for (const auto& manager : managerShortcuts) {
            if (!containsIgnoringCase(windowManagerName, manager.name)) continue;
            for (const auto& [shortcut, text] : manager.bound)
                if (!shortcut.empty() && *normalized == shortcut) reason = text;
            break;
        }
    }
    if (reason.empty()) return std::nullopt;
    return HotkeyCoexistenceWarning{field, *normalized, std::string(reason)};
}

}  // namespace

std::vector<HotkeyCoexistenceWarning> warnings(bool keyboardShortcutsEnabled, std::string_view recent,
                                               std::string_view reverseRecent, std::string_view windowManagerName) {
    if (!keyboardShortcutsEnabled) return {};
    if (HotkeySettingsValidator::isDefaultPair(recent, reverseRecent)) return {};
    std::vector<HotkeyCoexistenceWarning> found;
    if (auto hit = managerWarning(HotkeySettingsField::recent, recent, windowManagerName)) found.push_back(std::move(*hit));
    if (auto hit = managerWarning(HotkeySettingsField::reverseRecent, reverseRecent, windowManagerName))
        found.push_back(std::move(*hit));
    return found;
}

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
    // A command is copied whole: each stands on a line of its own, with no sentence's period after it, and then
    // every warning starts a line of its own too.
    const bool commands = std::any_of(warnings.begin(), warnings.end(),
                                      [](const HotkeyCoexistenceWarning& item) { return !item.commands.empty(); });
    std::string text;
    for (const auto& item : warnings) {
        if (!text.empty()) text += commands ? '\n' : ' ';
        text += shortcutText(item.shortcut) + " " + item.reason;
        if (item.commands.empty()) text += ".";
        for (const auto& command : item.commands) text += "\n" + command;
        if (!item.followUp.empty()) text += (item.commands.empty() ? " " : "\n") + item.followUp;
    }
    return text;
}

}  // namespace vindrel::HotkeyCoexistenceAdvisor
