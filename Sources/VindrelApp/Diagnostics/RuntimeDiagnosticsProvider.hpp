#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VindrelApp/Diagnostics/RuntimeDiagnosticsRegistry.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyRuntimeStatus.hpp"
#include "VindrelCore/Diagnostics/WindowSwitchFeedbackTally.hpp"
#include "VindrelCore/Domain/Models/FrontmostApplicationResolver.hpp"
#include "VindrelCore/Presentation/HostPlatformDescription.hpp"
#include "VindrelCore/Presentation/RuntimeStatusReport.hpp"

namespace vindrel {

class AppSettingsRepository;

// The runtime status of the window registry as the status menu and the diagnostics window show it. Reads
// everything afresh on each call and keeps nothing. Main thread only.
class RuntimeDiagnosticsProvider {
public:
    // The switching-feedback tally since launch; the application's shared one unless given.
    using FeedbackTally = std::function<const WindowSwitchFeedbackTally&()>;

    RuntimeDiagnosticsProvider(const AppSettingsRepository& settingsRepository,
                               std::shared_ptr<RuntimeDiagnosticsRegistry> windowRegistryService,
                               std::int32_t ownProcessIdentifier, HostPlatformDescription host,
                               FeedbackTally feedbackTally = {});

    // Ignored applications, ignored titles and this application's own windows are left out of the counts;
    // a focused window that they hide is reported as unavailable.
    RuntimeStatusReport report(const std::optional<FrontmostApplicationInfo>& currentApplication) const;
    // The report with its storage paths, the two shortcut lines and the switching feedback since launch.
    std::string diagnosticsText(const std::optional<FrontmostApplicationInfo>& currentApplication,
                                const GlobalHotkeyRuntimeStatus& hotkeyStatus) const;

private:
    const AppSettingsRepository& settingsRepository_;
    std::shared_ptr<RuntimeDiagnosticsRegistry> windowRegistryService_;
    std::int32_t ownProcessIdentifier_;
    HostPlatformDescription host_;
    FeedbackTally feedbackTally_;
};

}  // namespace vindrel
