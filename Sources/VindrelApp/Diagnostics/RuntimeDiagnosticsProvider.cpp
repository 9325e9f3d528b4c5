/*
 * Gathers the state of the window registry into a status report and renders that report as plain
 * text. Data flows one way: the current settings and one registry snapshot go through the rules
 * engine, the focused window is looked up in the result, and the engine's own counters are added
 * last. The text form builds on the same report, then appends the hotkey lines and the
 * switching-feedback tally. Both read through a settings reference and a registry pointer that
 * must stay valid for the provider's life.
 */
#include "VindrelApp/Diagnostics/RuntimeDiagnosticsProvider.hpp"

#include <algorithm>

#include "VindrelApp/Diagnostics/WindowSwitchFeedbackDiagnostics.hpp"
#include "VindrelApp/Settings/AppSettingsRepository.hpp"
#include "VindrelCore/Domain/Settings/RulesEngine.hpp"
#include "VindrelCore/Presentation/RuntimeStatusFormatter.hpp"

namespace vindrel {

RuntimeDiagnosticsProvider::RuntimeDiagnosticsProvider(const AppSettingsRepository& settingsRepository,
                                                       std::shared_ptr<RuntimeDiagnosticsRegistry> windowRegistryService,
                                                       std::int32_t ownProcessIdentifier, HostPlatformDescription host,
                                                       FeedbackTally feedbackTally)
    : settingsRepository_(settingsRepository),
      windowRegistryService_(std::move(windowRegistryService)),
      ownProcessIdentifier_(ownProcessIdentifier),
      host_(std::move(host)),
      feedbackTally_(std::move(feedbackTally)) {
    if (!feedbackTally_) {
        // The explicit return type matters: without it the lambda would return a copy, and the
        // reference handed out by the std::function would dangle. The shared diagnostics object is
        // looked up when the tally is read, not at construction.
        feedbackTally_ = []() -> const WindowSwitchFeedbackTally& { return WindowSwitchFeedbackDiagnostics::shared().tally(); };
    }
}

RuntimeStatusReport RuntimeDiagnosticsProvider::report(const std::optional<FrontmostApplicationInfo>& currentApplication) const {
    const AppSettings settings = settingsRepository_.current();
    RuntimeDiagnosticsRegistry& registry = *windowRegistryService_;
    // One snapshot supplies the windows, the focused node and the generation, so these three agree
    // with each other.
    const WindowRegistrySnapshot registrySnapshot = registry.currentRegistrySnapshot();
    const WindowIndexSnapshot snapshot =
        RulesEngine::apply(registrySnapshot.indexSnapshot(), settings, {ownProcessIdentifier_}, {});

    std::optional<WindowItem> focusedWindow;
    if (registrySnapshot.currentFocusedNodeID) {
        // The search covers the filtered windows, not the raw index. Windows without a node ID are
        // skipped before the dereference; with no match, focusedWindow stays empty.
        const auto found = std::find_if(snapshot.windows.begin(), snapshot.windows.end(), [&](const WindowItem& window) {
            return window.identity.nodeID && *window.identity.nodeID == *registrySnapshot.currentFocusedNodeID;
        });
        if (found != snapshot.windows.end()) focusedWindow = *found;
    }

    // The engine's getters are read in this order.
    const auto symbols = registry.windowEngineResolvedSymbolCount();
    const auto subscriptions = registry.windowEngineSubscribedWindowCount();
    const auto profile = registry.windowEngineEventProfileMajorVersion();
    const bool probed = registry.windowEngineUsesRuntimeEventProbe();
    const auto inventoryAt = registry.windowEngineLastSuccessfulInventoryAt();
    const auto eventAt = registry.windowEngineLastEventAt();
    return RuntimeStatusReport(snapshot, registry.activityEntryCount(), currentApplication, std::move(focusedWindow),
                               registrySnapshot.generation, registrySnapshot.nativeWindowIdentityAvailable, symbols,
                               subscriptions, profile, probed, inventoryAt, eventAt);
}

std::string RuntimeDiagnosticsProvider::diagnosticsText(const std::optional<FrontmostApplicationInfo>& currentApplication,
                                                        const GlobalHotkeyRuntimeStatus& hotkeyStatus) const {
    const RuntimeStatusReport runtimeReport = report(currentApplication);
    const ApplicationPaths& paths = settingsRepository_.store().paths;
    std::string text = RuntimeStatusFormatter::diagnosticsText(runtimeReport, paths, host_);
    text += "\n\nHotkeys\n";
    text += hotkeyStatus.recent;
    text += '\n';
    text += hotkeyStatus.currentApplication;
    text += "\n\nSwitching Feedback Since Launch";
    // Each line brings its own leading newline, so the text ends without one, and an empty tally
    // leaves the heading as the last line.
    for (const auto& line : feedbackTally_().lines()) {
        text += '\n';
        text += line;
    }
    return text;
}

}  // namespace vindrel
