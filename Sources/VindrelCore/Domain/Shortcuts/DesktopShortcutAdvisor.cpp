#include "VindrelCore/Domain/Shortcuts/DesktopShortcutAdvisor.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <tuple>

#include "VindrelCore/Domain/Shortcuts/HotkeyCoexistenceAdvisor.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeyDescriptionParser.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeyModifier.hpp"

namespace vindrel::DesktopShortcutAdvisor {
namespace {

struct KeptShortcut {
    std::string_view shortcut;
    std::string_view purpose;
    std::string_view remedy;
};

// What each manager binds by default (its Debian configuration), and how a user frees it. Command is Super.
struct KnownDesktop {
    // Found anywhere in the manager's name, ignoring case; the first entry that matches wins (MATE's manager calls
    // itself "Metacity (Marco)").
    std::string_view name;
    // The desktop it comes with; empty for a manager that is a desktop of its own.
    std::string_view desktop;
    std::array<KeptShortcut, 2> kept;
    // The Super key alone: what the manager opens with it and how to free it; empty when it leaves it alone.
    std::string_view superKeyPurpose;
    std::string_view superKeyRemedy;
};

constexpr std::string_view gnomeSwitcherRemedy =
    "free it with: gsettings set org.gnome.desktop.wm.keybindings switch-applications \"['<Alt>Tab']\"";
constexpr std::string_view gnomeGroupRemedy =
    "free it with: gsettings set org.gnome.desktop.wm.keybindings switch-group \"['<Alt>Above_Tab']\"";

constexpr std::array<KeptShortcut, 2> gnomeKept{{
    {"Command-Tab", "for switching applications", gnomeSwitcherRemedy},
    {"Command-Backtick", "for switching an application's windows", gnomeGroupRemedy},
}};
constexpr std::string_view mutterOverlayRemedy = "free it with: gsettings set org.gnome.mutter overlay-key ''";

constexpr std::array<KnownDesktop, 10> knownDesktops{{
    // Cinnamon's manager is a Mutter too ("Mutter (Muffin)"), with keys of its own.
    {"Muffin", "Cinnamon", {}, "", ""},
    {"GNOME Shell", "GNOME", gnomeKept, "for the Activities overview", mutterOverlayRemedy},
    {"Mutter", "GNOME", gnomeKept, "for the Activities overview", mutterOverlayRemedy},
    {"Marco", "MATE", {}, "", ""},
    {"Metacity", "GNOME Flashback", gnomeKept, "", ""},
    {"Xfwm4", "Xfce",
     {{{"Command-Tab", "for switching windows",
        "free it with: xfconf-query -c xfce4-keyboard-shortcuts -p '/xfwm4/custom/<Super>Tab' -r"}}},
     "", ""},
    {"KWin", "KDE Plasma", {}, "", ""},
    {"IceWM", "",
     {},
     "for its start menu", "free it with Win95Keys=0 in ~/.icewm/preferences, then restart IceWM"},
    {"Fluxbox", "",
     {{{"Command-Tab", "for switching tabs",
        "free it by removing the line \"Mod4 Tab :NextTab\" (and \"Mod4 Shift Tab :PrevTab\") from ~/.fluxbox/keys"}}},
     "", ""},
    {"awesome", "",
     {{{"Command-Tab", "for going back to the previous window",
        "free it by removing the awful.key({ modkey }, \"Tab\", ...) binding from ~/.config/awesome/rc.lua"}}},
     "", ""},
}};

bool containsIgnoringCase(std::string_view text, std::string_view part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           }) != text.end();
}

const KnownDesktop* known(std::string_view windowManagerName) {
    const auto found = std::find_if(knownDesktops.begin(), knownDesktops.end(), [&](const KnownDesktop& entry) {
        return containsIgnoringCase(windowManagerName, entry.name);
    });
    return found == knownDesktops.end() ? nullptr : &*found;
}

// The manager as the advice names it: its own name, which users see in their desktop's settings.
std::string managerName(std::string_view windowManagerName, const KnownDesktop* desktop) {
    return std::string(desktop != nullptr ? desktop->name : windowManagerName);
}

std::optional<HotkeyCoexistenceWarning> desktopWarning(HotkeySettingsField field, std::string_view value, bool refused,
                                                       const DesktopShortcutFacts& facts) {
    const auto parsed = HotkeyDescriptionParser::parse(value);
    if (!parsed) return std::nullopt;
    const std::string shortcut = parsed->normalizedDescription();
    const KnownDesktop* desktop = known(facts.windowManagerName);
    const bool usesSuper = std::find(parsed->modifiers.begin(), parsed->modifiers.end(), HotkeyModifier::command) !=
                           parsed->modifiers.end();
    const bool managerTakesSuper = desktop != nullptr && !desktop->superKeyPurpose.empty();
    // Without a look at the display, a manager that takes the Super key by default is taken to keep it.
    if (usesSuper && facts.superKeyHeldAlone.value_or(managerTakesSuper)) {
        if (!managerTakesSuper)
            return HotkeyCoexistenceWarning{field, shortcut, "never arrives: another program takes the Super key alone"};
        return HotkeyCoexistenceWarning{field, shortcut,
                                        "never arrives: " + managerName(facts.windowManagerName, desktop) +
                                            " takes the Super key alone " + std::string(desktop->superKeyPurpose) +
                                            "; " + std::string(desktop->superKeyRemedy)};
    }
    if (!refused) return std::nullopt;
    if (desktop != nullptr) {
        for (const KeptShortcut& kept : desktop->kept) {
            if (kept.shortcut != shortcut) continue;
            return HotkeyCoexistenceWarning{field, shortcut,
                                            "is kept by " + managerName(facts.windowManagerName, desktop) + " " +
                                                std::string(kept.purpose) + "; " + std::string(kept.remedy)};
        }
    }
    if (facts.windowManagerName.empty()) return HotkeyCoexistenceWarning{field, shortcut, "is used by another program"};
    return HotkeyCoexistenceWarning{field, shortcut,
                                    "is used by another program (the window manager is " +
                                        managerName(facts.windowManagerName, desktop) + ")"};
}

}  // namespace

std::optional<std::string> desktopName(std::string_view windowManagerName) {
    const KnownDesktop* desktop = known(windowManagerName);
    if (desktop == nullptr || desktop->desktop.empty()) return std::nullopt;
    return std::string(desktop->desktop);
}

std::vector<HotkeyCoexistenceWarning> warnings(bool keyboardShortcutsEnabled, std::string_view recent,
                                               std::string_view reverseRecent, const DesktopShortcutFacts& facts) {
    if (!keyboardShortcutsEnabled) return {};
    const auto general =
        HotkeyCoexistenceAdvisor::warnings(keyboardShortcutsEnabled, recent, reverseRecent, facts.windowManagerName);
    std::vector<HotkeyCoexistenceWarning> result;
    const std::array<std::tuple<HotkeySettingsField, std::string_view, bool>, 2> fields{{
        {HotkeySettingsField::recent, recent, facts.recentRefused},
        {HotkeySettingsField::reverseRecent, reverseRecent, facts.reverseRecentRefused},
    }};
    for (const auto& [field, value, refused] : fields) {
        if (auto warning = desktopWarning(field, value, refused, facts)) {
            result.push_back(std::move(*warning));
            continue;
        }
        for (const auto& warning : general)
            if (warning.field == field) result.push_back(warning);
    }
    return result;
}

}  // namespace vindrel::DesktopShortcutAdvisor
