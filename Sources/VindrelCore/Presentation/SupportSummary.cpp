/*
 * Writes the support summary as one labelled line per fact, joined at the end, and supplies the
 * detail texts for a successful or failed copy. `text` starts with the lines that are present in
 * every summary, then appends the system's login status if known, the scope and sidebar settings,
 * and in developer mode an extra line and the storage paths. It reads its arguments without
 * changing them, so the summary describes the moment of the call.
 */
#include "VindrelCore/Presentation/SupportSummary.hpp"

#include <vector>

#include "VindrelCore/Domain/Models/VindrelProduct.hpp"
#include "VindrelCore/Presentation/SidebarSettingsPresentation.hpp"
#include "VindrelCore/Presentation/TextLines.hpp"
#include "VindrelCore/Presentation/WindowRulesPresentation.hpp"

namespace vindrel {

const std::string& SupportSummary::copiedDetail() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::string detail = std::string("Paste it into an email to ") + VindrelProduct::displayName +
                                      " support so we can see what went wrong.";
    return detail;
}

std::string SupportSummary::copyFailedDetail() {
    return "Try again, or email " + VindrelProduct::supportEmailAddress() + ".";
}

namespace {

std::string enabledText(bool enabled) { return enabled ? "enabled" : "disabled"; }

}  // namespace

std::string SupportSummary::text(const AppSettings& settings, const ApplicationPaths& paths, bool accessibilityTrusted,
                                 const std::optional<LaunchAtLoginSystemStatus>& launchAtLoginSystemStatus,
                                 const HostPlatformDescription& host, const std::string& version) {
    // The shortcuts are written as stored, not as display symbols, so support sees the very text
    // in the settings.
    std::vector<std::string> lines{
        std::string(VindrelProduct::displayName) + " Support Summary",
        "Version: " + version,
        host.operatingSystemName + ": " + host.operatingSystemVersion,
        // A desktop that names its own access states it in its own words.
        host.windowAccess == WindowAccessTerms{}
            ? std::string("Accessibility: ") + (accessibilityTrusted ? "enabled" : "not enabled")
            : host.windowAccess.statusLine(accessibilityTrusted),
        "Global keyboard shortcuts: " + enabledText(settings.keyboardShortcutsEnabled),
        "Recent Windows shortcut: " + settings.switcherHotkeyDescription,
        "Current App Windows shortcut: " + settings.switcherReverseHotkeyDescription,
        "Launch at Login: " + enabledText(settings.launchAtLoginEnabled),
    };
    // Without a system status the line is left out, and only the saved preference above speaks for
    // Launch at Login.
    if (launchAtLoginSystemStatus) {
        const auto status = *launchAtLoginSystemStatus;
        // Described as the settings window would show it: the check box follows what the system reports.
        const auto saved = settings.launchAtLoginEnabled;
        // The saved preference and the preselected one are passed separately, because the system's
        // report can make the check box differ from what was saved.
        const auto presentation = LaunchAtLoginPresentation::current(
            saved, LaunchAtLoginPresentation::selectedPreference(saved, status), status, host.launchAtLogin);
        lines.push_back("Launch at Login " + host.operatingSystemName + " status: " + presentation.statusText);
    }
    // Written only when on; a summary without this line comes from ordinary mode.
    if (settings.developerModeEnabled) lines.emplace_back("Developer mode: enabled");
    lines.emplace_back("Window scope: all windows");
    lines.push_back("Switcher Desktops: " + std::string(toString(settings.switcherDesktopScope)));
    // Gives only the number of entries, here and for the title patterns below, so the user's own
    // lists stay out of the pasted text.
    lines.push_back("Ignored apps: " + std::to_string(settings.ignoredBundleIdentifiers.size()));
    lines.push_back(WindowRulesPresentation::current().ignoredWindowTitlesLabel + ": " +
                    std::to_string(settings.ignoredWindowTitlePatterns.size()));
    lines.push_back(std::string("Sidebar display: ") +
                    (settings.sidebarDisplayScope == SidebarDisplayScope::currentDisplayOnly ? "current display only"
                                                                                             : "all displays"));
    // Shows the combined choice, while the edge-reveal line below shows the raw switch. Icons with
    // the switch off give "Sidebar: Show icon strip" and "Sidebar edge reveal: disabled", which
    // reveals a stored pair that the combined choice alone would hide.
    lines.push_back("Sidebar: " + std::string(sidebar_access_mode::title(sidebar_access_mode::current(settings))));
    lines.push_back(std::string("Sidebar screen edge: ") +
                    (settings.sidebarScreenEdge == SidebarScreenEdge::right ? "right" : "left"));
    lines.push_back("Sidebar edge reveal: " + enabledText(settings.sidebarEdgeRevealEnabled));
    if (settings.developerModeEnabled) appendStoragePathLines(lines, paths);
    return joinedLines(lines);
}

}  // namespace vindrel
