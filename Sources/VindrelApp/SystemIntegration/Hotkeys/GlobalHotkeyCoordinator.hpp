#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VindrelApp/SystemIntegration/Hotkeys/CarbonHotkey.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyActions.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyMonitoring.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyRegistrationInput.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyRuntimeStatus.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalKeyboardCaptureControl.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/RefusedHotkeyRetrySchedule.hpp"
#include "VindrelCore/Domain/Settings/AppSettings.hpp"
#include "VindrelCore/Domain/Shortcuts/DesktopShortcutAdvisor.hpp"
#include "VindrelCore/Presentation/HostPlatformDescription.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/Task.hpp"

namespace vindrel {

class GlobalHotkeyInputDelivery;
class GlobalKeyboardEventRouter;
class HotKeyRegistrar;

// The application's one owner of its three global shortcuts (recent windows, its backward variant and the
// current application): decides whether they may be registered, makes one monitor each, keeps the two
// status lines, follows Secure Input and keeps the keyboard tap alive with a bounded recovery. Main thread.
class GlobalHotkeyCoordinator : public std::enable_shared_from_this<GlobalHotkeyCoordinator> {
public:
    using MonitorFactory = std::function<std::shared_ptr<GlobalHotkeyMonitoring>(GlobalHotkeyMonitorConfiguration)>;

    static constexpr std::uint32_t recentID = 2;
    static constexpr std::uint32_t currentApplicationID = 3;
    static constexpr std::uint32_t recentBackwardID = 4;
    static constexpr TimeInterval recoveryRetryDelay = 1;
    // What the keyboard layer reports as Secure Input is, on X11, another program's grab taking our keys.
    static constexpr const char* secureInputActiveLine =
        "Another program took a press of a shortcut (its own grab of the key or of the keyboard); the shortcut does "
        "not reach Vindrel while it holds it";
    static constexpr const char* secureInputEndedLine = "A shortcut press reached Vindrel again; checking hotkey capture";

    // Monitors over the router, the registrar and the hand-off.
    static MonitorFactory monitorFactory(std::shared_ptr<GlobalKeyboardEventRouter> router,
                                         std::shared_ptr<HotKeyRegistrar> registrar,
                                         std::shared_ptr<GlobalHotkeyInputDelivery> delivery);

    // The budget is at least 1 (the application passes 120); without a logger, lifecycle lines go to the
    // log. The executor runs the recovery and must outlive the coordinator.
    static std::shared_ptr<GlobalHotkeyCoordinator> create(MonitorFactory makeMonitor,
                                                           GlobalKeyboardCaptureControl keyboardCapture,
                                                           int routerRecoveryAttempts, MainExecutor& executor,
                                                           std::function<void(const std::string&)> logLifecycle = {});
    GlobalHotkeyCoordinator(const GlobalHotkeyCoordinator&) = delete;
    GlobalHotkeyCoordinator& operator=(const GlobalHotkeyCoordinator&) = delete;

    GlobalHotkeyRuntimeStatus registerMonitors(const AppSettings& settings, bool isPaused, bool windowEngineReady,
                                               const GlobalHotkeyActions& actions);
    void stop(const std::string& reason);
    GlobalHotkeyRuntimeStatus status() const;
    void ensureKeyboardCapture();
    void recoverKeyboardRouterAfterSessionActivation();

    // Where the running window manager is named; with it, every registration logs the manager and what keeps a
    // shortcut from arriving there, with how to free it. `superKeyHeldAlone` asks the display whether another
    // program holds the Super key alone (none when it cannot be asked); without it, the manager's name decides.
    struct DesktopAdvice {
        std::function<std::string()> windowManagerName;
        ShortcutNaming naming;
        std::function<std::optional<bool>()> superKeyHeldAlone;
    };
    void setDesktopAdvice(DesktopAdvice advice) { desktopAdvice_ = std::move(advice); }
    // The window manager, which of the two shortcuts another program holds now, and whether one holds Super alone.
    DesktopShortcutAdvisor::DesktopShortcutFacts desktopFacts() const;

    // A shortcut another program holds is asked for again while one is: every few seconds, and soon after a sign
    // that the holder may have let go. `watch(true)` asks to be told of such signs through keyGrabsMayHaveChanged
    // (the display's key grabs changing, a client gone) while a shortcut is held elsewhere; `watch(false)` ends it.
    void setRefusalWatch(std::function<void(bool)> watch) { refusalWatch_ = std::move(watch); }
    // A sign that another program may have let go of a shortcut; `cause` goes into the log when one is taken up.
    void keyGrabsMayHaveChanged(const std::string& cause);
    bool isRetryingRefusedShortcuts() const { return refusalRetry_.isValid() && !refusalRetry_.isCancelled(); }

    bool isRecoveryPending() const { return recoveryPending_; }
    bool isRecoveryRunning() const { return routerRecoveryTask_.isValid() && !routerRecoveryTask_.isFinished(); }

private:
    GlobalHotkeyCoordinator(MonitorFactory makeMonitor, GlobalKeyboardCaptureControl keyboardCapture,
                            int routerRecoveryAttempts, MainExecutor& executor,
                            std::function<void(const std::string&)> logLifecycle);

    std::shared_ptr<GlobalHotkeyMonitoring> registeredMonitor(std::uint32_t id, const CarbonHotkey& hotkey,
                                                              std::function<void(const GlobalHotkeyEventContext&)> action,
                                                              bool armsTextInput);
    bool hasMonitors() const { return recentMonitor_ || recentBackwardMonitor_ || currentApplicationMonitor_; }
    std::array<const std::shared_ptr<GlobalHotkeyMonitoring>*, 3> monitors() const {
        return {&recentMonitor_, &recentBackwardMonitor_, &currentApplicationMonitor_};
    }
    static bool isRefused(const std::shared_ptr<GlobalHotkeyMonitoring>& monitor);
    // A monitor whose combination the server gave us, not another program.
    bool hasRegisteredMonitors() const;
    void logDesktopAdvice(const GlobalHotkeyRegistrationInput& input);
    void forgetRecoveryTask(std::uint64_t token);
    bool hasRefusedMonitors() const;
    // Schedules the next try for refused shortcuts (or ends the tries and the watch when none is refused).
    void scheduleRefusalRetry(bool signOfChange, const std::string& cause);
    // While shortcuts another program held are watched for: the lifecycle line, once none is held any more.
    void sayIfTakenMeanwhile(const std::string& cause);
    void retryRefusedShortcuts(const std::string& cause);
    void setWatchingRefusals(bool watching);
    // The lifecycle line of a registration: "Hotkeys registered" or "inactive", the reason and both lines.
    void logRegistration(const std::string& reason);
    static Task<void> runRecovery(std::weak_ptr<GlobalHotkeyCoordinator> weakCoordinator, std::uint64_t token,
                                  int attempts);

    MonitorFactory makeMonitor_;
    GlobalKeyboardCaptureControl keyboardCapture_;
    const int routerRecoveryAttempts_;
    MainExecutor& executor_;
    std::function<void(const std::string&)> logLifecycle_;
    const Logger logger_{"GlobalHotkeyCoordinator"};

    std::shared_ptr<GlobalHotkeyMonitoring> recentMonitor_;
    std::shared_ptr<GlobalHotkeyMonitoring> recentBackwardMonitor_;
    std::shared_ptr<GlobalHotkeyMonitoring> currentApplicationMonitor_;
    TaskHandle<void> routerRecoveryTask_;
    std::uint64_t recoveryTaskToken_ = 0;
    std::uint64_t registrationGeneration_ = 0;
    std::optional<GlobalHotkeyRegistrationInput> registrationInput_;
    bool recoveryPending_ = false;
    bool wasSecureInputActive_ = false;
    // A taken press was logged (once a run); its end is still to be logged.
    bool secureInputReported_ = false;
    bool secureInputEndPending_ = false;
    GlobalHotkeyRuntimeStatus configuredStatus_;
    DesktopAdvice desktopAdvice_;
    std::function<void(bool)> refusalWatch_;
    bool watchingRefusals_ = false;
    RefusedHotkeyRetrySchedule refusalSchedule_;
    ScheduledWork refusalRetry_;
    TimeInterval refusalRetryDue_ = 0;
    std::string refusalRetryCause_;
    // The window manager as last seen by a capture check: a new one (a restart) may have let go of a key.
    std::optional<std::string> lastWindowManager_;
};

}  // namespace vindrel
