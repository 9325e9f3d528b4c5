#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyEventContext.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyInputDelivery.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalKeyboardEventRouter.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/RecentHoldReleaseMonitoring.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/Uuid.hpp"

namespace vindrel {

// Watches one hold gesture and calls its release action once, on the main thread, when the hold modifiers
// are let go: from the tap's modifier changes, from the release timeline against the press's context (120
// times a second), or, while keyboard capture is unavailable, from the session's modifier state. Every
// detection passes through the shared hand-off, so a release is handled after the presses queued before it.
// Main thread only, except the tap handler, which only enqueues.
class HoldModifierReleaseMonitor : public RecentHoldReleaseMonitoring,
                                   public std::enable_shared_from_this<HoldModifierReleaseMonitor> {
public:
    static constexpr TimeInterval checkInterval = 1.0 / 120.0;

    struct Configuration {
        // The hold shortcut as configured, and what to use when it does not parse.
        std::string hotkeyDescription;
        std::string fallbackHotkeyDescription;
        std::shared_ptr<GlobalKeyboardEventRouter> router;
        // The press that started the hold; none: judged from the moment of start().
        std::optional<GlobalHotkeyEventContext> eventContext;
        // Defaults: the router's capture state, every release so far of the router's timeline, and the
        // session's modifier flags from the router's tap.
        std::function<bool()> isCaptureAvailable;
        std::function<ModifierReleaseSnapshot()> latestSnapshot;
        std::function<std::uint64_t()> currentFlags;
        // Default: the shared delivery.
        std::shared_ptr<GlobalHotkeyInputDelivery> delivery;
        std::function<void()> release;
    };

    // The executor runs the checks and gives the uptime; it must outlive the monitor.
    static std::shared_ptr<HoldModifierReleaseMonitor> create(Configuration configuration, MainExecutor& executor);
    // Stops watching.
    ~HoldModifierReleaseMonitor() override;
    HoldModifierReleaseMonitor(const HoldModifierReleaseMonitor&) = delete;
    HoldModifierReleaseMonitor& operator=(const HoldModifierReleaseMonitor&) = delete;

    void start() override;
    void stop() override;
    void checkCurrentState() override;

    bool hasReleased() const { return hasReleased_; }

private:
    HoldModifierReleaseMonitor(Configuration configuration, MainExecutor& executor);
    void scheduleTick();
    bool shouldTriggerRelease(std::uint64_t flags) const;
    void deliverRelease(std::optional<TimeInterval> eventTime, std::string_view source);

    Configuration configuration_;
    MainExecutor& executor_;
    const Logger logger_{"SwitcherHold"};
    std::optional<Uuid> routerRegistrationID_;
    ScheduledWork fallbackTimer_;
    bool hasReleased_ = false;
    std::uint64_t generation_ = 0;
    std::optional<GlobalHotkeyEventContext> baseline_;
};

}  // namespace vindrel
