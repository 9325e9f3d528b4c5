#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "VindrelCore/Domain/Settings/AppSettingsSchemaError.hpp"
#include "VindrelCore/Domain/Settings/SettingsEnumerations.hpp"
#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// The whole of the user's configuration, stored as the document "config.json".
struct AppSettings {
    static constexpr std::int64_t currentSchemaVersion = 1;

    std::int64_t schemaVersion = currentSchemaVersion;
    std::vector<std::string> ignoredBundleIdentifiers;
    std::vector<std::string> ignoredWindowTitlePatterns;
    bool keyboardShortcutsEnabled = true;
    std::string switcherHotkeyDescription = "Command-Tab";
    std::string switcherReverseHotkeyDescription = "Command-Backtick";
    bool developerModeEnabled = false;
    bool onboardingCompleted = false;
    bool launchAtLoginEnabled = false;
    SidebarDisplayScope sidebarDisplayScope = SidebarDisplayScope::currentDisplayOnly;
    SidebarInactiveMode sidebarInactiveMode = SidebarInactiveMode::hidden;
    SidebarScreenEdge sidebarScreenEdge = SidebarScreenEdge::right;
    bool sidebarEdgeRevealEnabled = true;
    SwitcherDesktopScope switcherDesktopScope = SwitcherDesktopScope::currentDesktop;

    // The defaults.
    AppSettings() = default;
    // The user's fields in document order; the format version is always the current one.
    AppSettings(std::vector<std::string> ignoredBundleIdentifiers, std::vector<std::string> ignoredWindowTitlePatterns,
                bool keyboardShortcutsEnabled, std::string switcherHotkeyDescription,
                std::string switcherReverseHotkeyDescription, bool developerModeEnabled, bool onboardingCompleted,
                bool launchAtLoginEnabled, SidebarDisplayScope sidebarDisplayScope,
                SidebarInactiveMode sidebarInactiveMode, SidebarScreenEdge sidebarScreenEdge,
                bool sidebarEdgeRevealEnabled, SwitcherDesktopScope switcherDesktopScope);

    // Built once and shared; every return to the defaults starts from it.
    static const AppSettings& defaults();

    // All fourteen keys, always.
    Json toJson(const JsonCoding& coding = {}) const;
    // The strict reading: every key but the desktop scope is required; a version other than the
    // current one throws AppSettingsSchemaError, any other fault JsonDecodeError.
    static AppSettings fromJson(const JsonDecoder& decoder);

    // The tolerant reading of a document written by a newer version: every usable value is taken,
    // everything else falls back to the defaults (an absent onboarding flag reads as completed). Never throws.
    static AppSettings knownPreferences(std::string_view documentBytes);

    bool operator==(const AppSettings&) const = default;
};

}  // namespace vindrel
