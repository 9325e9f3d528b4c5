#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyInputDelivery.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyMonitoring.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyRegistrationError.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalKeyboardEventRouter.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelCore/Support/Uuid.hpp"
#include "VindrelPlatform/System/HotKeyRegistrar.hpp"

namespace vindrel {

// Where a press was reported: the keyboard event tap (through the router) or the registered hot key.
enum class GlobalHotkeySource { eventTap, carbon };

// "event tap", "Carbon".
std::string_view sourceName(GlobalHotkeySource source);

// One recent press, for recognising the other path's report of it.
struct DeliveredHotkey {
    ModifierReleaseSnapshot releaseSnapshot;
    // The event time each source reported, by GlobalHotkeySource.
    std::array<std::optional<TimeInterval>, 2> sourceTimes;

    bool operator==(const DeliveredHotkey&) const = default;
};

// Folds the UTF-8 bytes of a text into 32 bits, the first byte the most significant: "VDRL".
std::uint32_t fourCharacterCode(std::string_view text);

// One global shortcut, heard on two paths at once: the keyboard event router and a registered hot key as a
// fallback while the tap is not running. Each press reaches the handler once, on the main thread, through
// the shared hand-off, and only while the registration it belongs to is in force. register and stop run on
// the main thread; presses arrive on the tap's thread and on the registrar's.
class GlobalHotkeyMonitor : public GlobalHotkeyMonitoring, public std::enable_shared_from_this<GlobalHotkeyMonitor> {
public:
    static constexpr std::size_t historyLimit = 64;
    static constexpr TimeInterval duplicateWindow = 0.001;
    // The longest a registration waits for the tap's grabs; a connection to a live server takes milliseconds.
    static constexpr std::chrono::milliseconds tapStartWait{1000};

    struct Dependencies {
        std::shared_ptr<GlobalKeyboardEventRouter> router;
        std::shared_ptr<HotKeyRegistrar> registrar;
        // Its executor's clock gives the dispatch and handling times.
        std::shared_ptr<GlobalHotkeyInputDelivery> inputDelivery;
    };

    static std::shared_ptr<GlobalHotkeyMonitor> create(GlobalHotkeyMonitorConfiguration configuration,
                                                       Dependencies dependencies);
    // Stops first; safe on the tap's thread, where the last owner may let go.
    ~GlobalHotkeyMonitor() override;
    GlobalHotkeyMonitor(const GlobalHotkeyMonitor&) = delete;
    GlobalHotkeyMonitor& operator=(const GlobalHotkeyMonitor&) = delete;

    void registerHotkey() override;
    void stop() override;
    bool routesThroughEventRouter() const override;
    bool isRefusedByAnotherProgram() const override;

    // One reported press, on the reporting thread; `generation` none for the registered hot key's path.
    void dispatchHotkey(const GlobalHotkeyEventContext& context, GlobalHotkeySource source,
                        std::optional<std::uint64_t> generation);
    // The registered hot key's handler.
    static std::int32_t handleHotKeyEvent(const std::weak_ptr<GlobalHotkeyMonitor>& weakMonitor, const HotKeyEvent& event);

    HotKeyIdentifier hotKeyID() const { return hotKeyID_; }
    std::vector<DeliveredHotkey> deliveryHistory() const;

private:
    GlobalHotkeyMonitor(GlobalHotkeyMonitorConfiguration configuration, Dependencies dependencies);

    std::uint64_t beginDispatchGeneration();
    void registerCarbonHotkey();
    void installEventHandlerIfNeeded();
    void removeRouterRegistration();
    // Under dispatchLock_: whether the press is another report of one already taken.
    bool recordOrMatchDelivery(const GlobalHotkeyEventContext& context, GlobalHotkeySource source);
    void deliver(std::uint64_t generation, const GlobalHotkeyEventContext& context, TimeInterval dispatchedAt);
    TimeInterval uptime() const;

    const std::function<void(const GlobalHotkeyEventContext&)> handler_;
    const Dependencies dependencies_;
    const HotKeyIdentifier hotKeyID_;
    const std::uint32_t keyCode_;
    const std::uint32_t modifiers_;
    const bool armsTextInput_;
    const Logger logger_{"GlobalHotkeyMonitor"};

    // Main thread (and the destructor).
    std::optional<std::uint64_t> hotKeyRef_;
    std::optional<std::uint64_t> eventHandlerRef_;

    mutable std::mutex routerRegistrationLock_;
    std::optional<Uuid> routerRegistrationID_;

    mutable std::mutex dispatchLock_;
    std::uint64_t dispatchGeneration_ = 0;
    bool acceptsDispatch_ = false;
    std::deque<DeliveredHotkey> deliveryHistory_;
};

}  // namespace vindrel
