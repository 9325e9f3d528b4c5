/*
 * Renders a RuntimeStatusReport as text, reading the report without changing it. One function per
 * line does the wording, and tooltip and diagnosticsText assemble those same lines, so a change to
 * one line shows in both. The diagnostics add host details, further counts and optional engine and
 * storage lines, which are left out when their values are absent.
 */
#include "VindrelCore/Presentation/RuntimeStatusFormatter.hpp"

#include <vector>

#include "VindrelCore/Domain/Models/VindrelProduct.hpp"
#include "VindrelCore/Presentation/TextLines.hpp"

namespace vindrel {

using std::to_string;

std::string RuntimeStatusFormatter::accessibilityLine(const RuntimeStatusReport& report, const WindowAccessTerms& terms) {
    return terms.statusLine(report.accessibilityTrusted);
}

std::string RuntimeStatusFormatter::windowsLine(const RuntimeStatusReport& report) {
    // A report with 6 windows, 5 of them titled, reads "Windows: 6 (5 titled, 1 untitled)".
    return "Windows: " + to_string(report.totalWindows) + " (" + to_string(report.windowsWithTitles) + " titled, " +
           to_string(report.windowsWithoutTitles) + " untitled)";
}

std::string RuntimeStatusFormatter::displaysLine(const RuntimeStatusReport& report) {
    // The first number counts displays, but those in parentheses count windows: "Displays: 2 (5
    // assigned, 1 unassigned)" means six windows on two displays, so the numbers need not add up.
    return "Displays: " + to_string(report.displayCount) + " (" + to_string(report.windowsWithDisplay) +
           " assigned, " + to_string(report.windowsWithoutDisplay) + " unassigned)";
}

std::string RuntimeStatusFormatter::recentLine(const RuntimeStatusReport& report) {
    return "Recent: " + to_string(report.recentWindowCount) + " remembered";
}

std::string RuntimeStatusFormatter::currentApplicationLine(const RuntimeStatusReport& report) {
    if (!report.currentApplication) return "Current App: unavailable";
    return "Current App: " + report.currentApplication->displayName();
}

std::string RuntimeStatusFormatter::focusedWindowLine(const RuntimeStatusReport& report) {
    if (!report.focusedWindow) return "Focused: unavailable";
    const auto& window = *report.focusedWindow;
    // An empty title gives way to the identity's fallback title, which may be empty too.
    const auto& title = window.title.empty() ? window.identity.fallbackTitle : window.title;
    // The title is dropped when it is empty or merely repeats the application name, so a window
    // titled like its application shows the name once.
    if (!title.empty() && title != window.applicationName)
        return "Focused: " + window.applicationName + " - " + title;
    return "Focused: " + window.applicationName;
}

std::optional<std::string> RuntimeStatusFormatter::registryLine(const RuntimeStatusReport& report) {
    // Tests whether the flag is present, not whether it is true: generation 7 with a false flag
    // still gives "Registry: generation 7, native IDs unavailable".
    if (!report.registryGeneration || !report.nativeWindowIdentityAvailable) return std::nullopt;
    return "Registry: generation " + to_string(*report.registryGeneration) + ", native IDs " +
           (*report.nativeWindowIdentityAvailable ? "available" : "unavailable");
}

std::string RuntimeStatusFormatter::windowEngineLine(const RuntimeStatusReport& report) {
    const auto& status = report.windowEngineStatus;
    // A reason for being unavailable takes precedence over readiness; without one, an engine that
    // is not ready is reported as starting.
    if (auto reason = status.unavailableReason())
        return "Window Engine: unavailable (" + std::string(toString(*reason)) + ")";
    return status.isReady() ? "Window Engine: ready" : "Window Engine: starting";
}

std::string RuntimeStatusFormatter::tooltip(const RuntimeStatusReport& report, const WindowAccessTerms& terms) {
    // The order here is the order on screen. The registry and engine lines appear only in the
    // diagnostics.
    return joinedLines({accessibilityLine(report, terms), windowsLine(report), displaysLine(report), recentLine(report),
                        currentApplicationLine(report), focusedWindowLine(report)});
}

std::string RuntimeStatusFormatter::diagnosticsText(const RuntimeStatusReport& report,
                                                    const std::optional<ApplicationPaths>& paths,
                                                    const HostPlatformDescription& host) {
    // These lines are present in each diagnostics text; the empty string makes a blank line
    // between the header and the status. Later lines are appended, so the order of the pushes is
    // the order of the output.
    std::vector<std::string> lines{
        std::string(VindrelProduct::displayName) + " Diagnostics",
        "Generated: " + report.generatedAt.iso8601(),
        "System: " + host.operatingSystemVersion,
        "Window backend: " + host.windowBackend,
        "",
        accessibilityLine(report, host.windowAccess),
        windowsLine(report),
        "  Minimized: " + to_string(report.minimizedWindows),
        "  Hidden apps: " + to_string(report.hiddenApplicationWindows),
        "  Off-screen: " + to_string(report.offScreenWindows),
        displaysLine(report),
        recentLine(report),
        currentApplicationLine(report),
        focusedWindowLine(report),
    };
    if (auto registry = registryLine(report)) lines.push_back(std::move(*registry));
    lines.push_back(windowEngineLine(report));
    const std::string& server = host.windowServerName;
    // Needs both counts, since the line dereferences both. Presence is what matters: a known count
    // of 0 is still printed.
    if (report.windowEngineResolvedSymbolCount && report.windowEngineSubscribedWindowCount)
        lines.push_back(server + ": " + to_string(*report.windowEngineResolvedSymbolCount) + " symbols, " +
                        to_string(*report.windowEngineSubscribedWindowCount) + " subscriptions");
    // The probe flag is not optional and has meaning only beside a profile version, so it is read
    // only here.
    if (report.windowEngineEventProfileMajorVersion)
        lines.push_back(server + " events: " + host.operatingSystemName + " " +
                        to_string(*report.windowEngineEventProfileMajorVersion) + " profile (" +
                        (report.windowEngineUsesRuntimeEventProbe ? "runtime-probed" : "built-in") + ")");
    if (report.windowEngineLastSuccessfulInventoryAt)
        lines.push_back(server + " inventory: " + report.windowEngineLastSuccessfulInventoryAt->iso8601());
    if (report.windowEngineLastEventAt)
        lines.push_back(server + " event: " + report.windowEngineLastEventAt->iso8601());
    // The blank line and heading belong to the storage block and are added only with it, so a text
    // without paths does not end in an empty section.
    if (paths) {
        lines.emplace_back("");
        lines.emplace_back("Storage");
        appendStoragePathLines(lines, *paths);
    }
    return joinedLines(lines);
}

}  // namespace vindrel
