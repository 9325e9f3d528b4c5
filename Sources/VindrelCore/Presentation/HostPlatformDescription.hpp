#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "VindrelCore/Domain/Shortcuts/HotkeyModifier.hpp"

namespace vindrel {

// How texts name the access the window registry needs to read and switch windows, and how it is gained. The
// defaults are a system with an Accessibility permission and a settings page that grants it; a desktop where
// no permission exists (X11: the display and an EWMH window manager only have to answer) supplies its own.
struct WindowAccessTerms {
    // The status line's label and its two states ("Accessibility: granted").
    std::string statusName = "Accessibility";
    std::string availableState = "granted";
    std::string unavailableState = "not granted";
    // The status menu's command while access is missing; empty keeps the permission request's own title.
    std::string requestTitle;
    // Whether a settings page can grant the access; without one no menu offers to open it.
    bool hasSettingsPage = true;
    // The sentence the welcome window and the settings state it in; empty keeps the permission's own.
    std::string availableSentence;
    std::string unavailableSentence;
    // What the access lets the application do, as the welcome window explains it; empty keeps its own.
    std::string explanation;

    std::string statusLine(bool available) const {
        return statusName + ": " + (available ? availableState : unavailableState);
    }
    // The status sentence, or `permissionSentence` (the permission's own) when none is set.
    std::string statusSentence(bool available, const std::string& permissionSentence) const {
        const std::string& sentence = available ? availableSentence : unavailableSentence;
        return sentence.empty() ? permissionSentence : sentence;
    }

    bool operator==(const WindowAccessTerms&) const = default;
};

// How texts show a shortcut to the user. The defaults are the symbol form ("⇧⌘Tab"); a desktop whose keyboards
// carry other names for the modifiers supplies them ("Shift+Super+Tab"). Stored texts never change.
struct ShortcutNaming {
    // Indexed by `HotkeyModifier`: command, option, control, shift.
    std::array<std::string, 4> modifierNames{
        std::string(symbol(HotkeyModifier::command)), std::string(symbol(HotkeyModifier::option)),
        std::string(symbol(HotkeyModifier::control)), std::string(symbol(HotkeyModifier::shift))};
    // Between the modifiers and before the key.
    std::string separator;

    // The shortcut text ("Command-Tab") as shown, or the text unchanged (untrimmed) when it is no shortcut.
    std::string displayText(std::string_view shortcut) const;
    // A status line "Label: Command-Tab" with its value shown as `displayText` shows it; other lines unchanged.
    std::string displayLine(std::string_view line) const;
    // What a global shortcut may be made of, as a sentence: "Use Command/Option/Control/Shift with Space, Tab, or
    // Backtick." for the symbol form, the modifiers' own names and the key itself for named keys ("Use
    // Super/Alt/Ctrl/Shift with Space, Tab, or `.").
    std::string allowedKeysAdvice() const;
    // A registered combination (virtual key code and hot-key modifier mask) as `displayText` shows its shortcut;
    // one outside the shortcut vocabulary by its numbers ("key code 0 with modifiers 256").
    std::string combinationText(std::int64_t keyCode, std::uint32_t hotKeyMask) const;

    bool operator==(const ShortcutNaming&) const = default;
};

// How the Launch at Login texts name where the login item is registered and the page that shows it. `loginItems`
// is a system with a Login Items settings page named after the operating system; `autostartFolder` is an XDG
// desktop, where an entry in the user's autostart folder is the registration and opening the folder shows it.
struct LaunchAtLoginTerms {
    // The system named where the application itself must move first ("before Linux can register it").
    std::string operatingSystemName;
    // Where the item is registered: "Enabled in " + registry + ".".
    std::string registry;
    // Follows "Will turn on after automatic saving.".
    std::string turningOnNote;
    // "The preference will be saved automatically to " + registerAction + ".".
    std::string registerAction;
    // "The preference is saved, but " + stillRegistered + ".".
    std::string stillRegistered;
    // "The preference is saved, but " + systemSwitch + " is off.".
    std::string systemSwitch;
    // The page the settings button opens, as a sentence names it: "Opened " + settingsPage + ".".
    std::string settingsPage;
    // The same page where the help names the system: "Open " + systemSettingsPage + " to approve or review ...".
    std::string systemSettingsPage;
    // The title of the button that opens it.
    std::string openButtonTitle;

    static LaunchAtLoginTerms loginItems(const std::string& operatingSystemName);
    static LaunchAtLoginTerms autostartFolder(const std::string& operatingSystemName);

    bool operator==(const LaunchAtLoginTerms&) const = default;
};

// What the user-facing texts state about the system this build runs on. The platform layer fills it
// (operating system from os-release, the window backend it drives), so no text names a system that
// is not the one in use.
struct HostPlatformDescription {
    // The terms below keep their defaults unless the platform sets them.
    HostPlatformDescription(std::string operatingSystemName_ = {}, std::string operatingSystemVersion_ = {},
                            std::string windowBackend_ = {})
        : operatingSystemName(std::move(operatingSystemName_)),
          operatingSystemVersion(std::move(operatingSystemVersion_)),
          windowBackend(std::move(windowBackend_)),
          launchAtLogin(LaunchAtLoginTerms::loginItems(operatingSystemName)) {}

    // The operating system's name as texts mention it, e.g. "Debian GNU/Linux".
    std::string operatingSystemName;
    // The operating system's human-readable version, e.g. "Debian GNU/Linux 12 (bookworm)".
    std::string operatingSystemVersion;
    // The window system and protocol the registry reads, e.g. "X11/EWMH".
    std::string windowBackend;
    // The component that serves windows, as the diagnostics name it, e.g. "X server".
    std::string windowServerName = "WindowServer";
    WindowAccessTerms windowAccess;
    ShortcutNaming shortcutNaming;
    LaunchAtLoginTerms launchAtLogin;
    // The family of systems the product is described for ("A focused Linux window switcher"); the distribution's
    // own name belongs in diagnostics.
    std::string platformName = "Linux";

    // From the text of an os-release file: the name is NAME, the version the first of VERSION,
    // VERSION_ID, BUILD_ID and PRETTY_NAME that is set; absent keys take the format's default "Linux".
    static HostPlatformDescription fromOsRelease(std::string_view contents, std::string windowBackend);
    // Reads /etc/os-release, else /usr/lib/os-release; when neither is readable, the defaults.
    static HostPlatformDescription current(std::string windowBackend);

    bool operator==(const HostPlatformDescription&) const = default;
};

}  // namespace vindrel
