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
    // What the manager does with it, and with its Shift variant (our backward hold) where it binds that too.
    std::string_view purpose;
    // Every command that frees it, in both directions; then what is left to the user, if anything.
    std::array<std::string_view, 2> commands;
    std::string_view followUp;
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
    std::string_view superKeyCommand;
    std::string_view superKeyFollowUp;
};

// GNOME's switchers take Super+Tab and Super+` in both directions; Alt keeps them.
constexpr std::array<KeptShortcut, 2> gnomeKept{{
    {"Command-Tab",
     "for switching applications",
     {"gsettings set org.gnome.desktop.wm.keybindings switch-applications \"['<Alt>Tab']\"",
      "gsettings set org.gnome.desktop.wm.keybindings switch-applications-backward \"['<Shift><Alt>Tab']\""},
     ""},
    {"Command-Backtick",
     "for switching an application's windows",
     {"gsettings set org.gnome.desktop.wm.keybindings switch-group \"['<Alt>Above_Tab']\"",
      "gsettings set org.gnome.desktop.wm.keybindings switch-group-backward \"['<Shift><Alt>Above_Tab']\""},
     ""},
}};
constexpr std::string_view mutterOverlayCommand = "gsettings set org.gnome.mutter overlay-key ''";

constexpr std::array<KnownDesktop, 10> knownDesktops{{
    // Cinnamon's manager is a Mutter too ("Mutter (Muffin)"), with keys of its own.
    {"Muffin", "Cinnamon", {}, "", "", ""},
    {"GNOME Shell", "GNOME", gnomeKept, "for the Activities overview", mutterOverlayCommand, ""},
    {"Mutter", "GNOME", gnomeKept, "for the Activities overview", mutterOverlayCommand, ""},
    {"Marco", "MATE", {}, "", "", ""},
    {"Metacity", "GNOME Flashback", gnomeKept, "", "", ""},
    {"Xfwm4", "Xfce",
     {{{"Command-Tab", "for switching windows", {"xfconf-query -c xfce4-keyboard-shortcuts -p '/xfwm4/custom/<Super>Tab' -r"}, ""}}},
     "", "", ""},
    {"KWin", "KDE Plasma", {}, "", "", ""},
    {"IceWM", "", {}, "for its start menu", "echo Win95Keys=0 >> ~/.icewm/preferences && icewm --restart", ""},
    {"Fluxbox", "",
     {{{"Command-Tab",
        "for switching tabs",
        {"sed -i -e '/^Mod4 Tab :NextTab/d' -e '/^Mod4 Shift Tab :PrevTab/d' ~/.fluxbox/keys"},
        "Then choose Reconfigure in Fluxbox's root menu (or restart Fluxbox)."}}},
     "", "", ""},
    {"awesome", "",
     {{{"Command-Tab",
        "for going back to the previous window",
        {},
        "Remove the awful.key({ modkey }, \"Tab\", ...) binding from ~/.config/awesome/rc.lua (a copy of "
        "/etc/xdg/awesome/rc.lua), then restart awesome (Super+Ctrl+R)."}}},
     "", "", ""},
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

const KeptShortcut* keptShortcut(const KnownDesktop* desktop, std::string_view shortcut) {
    if (desktop == nullptr) return nullptr;
    for (const KeptShortcut& kept : desktop->kept)
        if (kept.shortcut == shortcut) return &kept;
    return nullptr;
}

// The advice ends in the commands that free the key (each for a line of its own), then any step left.
HotkeyCoexistenceWarning freeing(HotkeySettingsField field, const std::string& shortcut, std::string reason,
                                 std::vector<std::string_view> commands, std::string_view followUp) {
    HotkeyCoexistenceWarning warning{field, shortcut, std::move(reason)};
    for (const auto command : commands)
        if (!command.empty()) warning.commands.emplace_back(command);
    if (!warning.commands.empty()) warning.reason += "; free it with:";
    warning.followUp = std::string(followUp);
    return warning;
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
    const KeptShortcut* kept = keptShortcut(desktop, shortcut);
    // Without a look at the display, a manager that takes the Super key by default is taken to keep it.
    if (usesSuper && facts.superKeyHeldAlone.value_or(managerTakesSuper)) {
        if (!managerTakesSuper)
            return HotkeyCoexistenceWarning{field, shortcut, "never arrives: another program takes the Super key alone"};
        // Freeing the Super key alone is not enough where the manager keeps the combination too: every binding
        // it holds for it is named at once.
        std::string reason = "never arrives: " + managerName(facts.windowManagerName, desktop) +
                             " takes the Super key alone " + std::string(desktop->superKeyPurpose);
        std::vector<std::string_view> commands{desktop->superKeyCommand};
        std::string_view followUp = desktop->superKeyFollowUp;
        if (kept != nullptr) {
            reason += ", and keeps it " + std::string(kept->purpose);
            commands.insert(commands.end(), kept->commands.begin(), kept->commands.end());
            if (!kept->followUp.empty()) followUp = kept->followUp;
        }
        return freeing(field, shortcut, std::move(reason), std::move(commands), followUp);
    }
    if (!refused) return std::nullopt;
    if (kept != nullptr)
        return freeing(field, shortcut,
                       "is kept by " + managerName(facts.windowManagerName, desktop) + " " + std::string(kept->purpose),
                       {kept->commands.begin(), kept->commands.end()}, kept->followUp);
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
