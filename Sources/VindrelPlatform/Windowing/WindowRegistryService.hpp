#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "VindrelCore/Domain/Windowing/WindowRegistrySnapshot.hpp"
#include "VindrelCore/Persistence/ApplicationPaths.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/SerialWorker.hpp"
#include "VindrelPlatform/System/SystemInterfaces.hpp"
#include "VindrelPlatform/Windowing/NativeWindowIDProvider.hpp"
#include "VindrelPlatform/Windowing/RegistryActivationTargetAvailability.hpp"
#include "VindrelPlatform/Windowing/RegistryActivationTrace.hpp"
#include "VindrelPlatform/Windowing/RegistryBlockingAXExecutor.hpp"
#include "VindrelPlatform/Windowing/RegistryScreenLockMonitor.hpp"
#include "VindrelPlatform/Windowing/RegistryWindowCreationObserver.hpp"
#include "VindrelPlatform/Windowing/WindowListRegistry.hpp"
#include "VindrelPlatform/Windowing/WindowRegistryActionCoordinating.hpp"
#include "VindrelPlatform/Windowing/WindowRegistryActionCoordinator.hpp"
#include "VindrelPlatform/Windowing/WindowRegistryStateStore.hpp"
#include "VindrelPlatform/Windowing/WindowServerRegistryCoordinating.hpp"
#include "VindrelPlatform/Windowing/WindowServerRegistryCoordinator.hpp"

namespace vindrel {

// The one main-thread object through which the program drives the live window registry. It builds and
// wires the trackers (state store, window-server registry coordinator, Accessibility executors, action
// coordinator, screen-lock monitor, window-creation observers), turns system events into refresh requests
// and session changes, publishes and freezes the window list, prepares the recent-windows source, and is
// the door of window activation, focus verification and window actions.
//
// Every callback it installs holds it weakly; releasing it stops nothing, only `stop()` does.
class WindowRegistryService final : public WindowListRegistry,
                                    public std::enable_shared_from_this<WindowRegistryService> {
public:
    using PermitPointer = std::shared_ptr<RegistryFrontmostFallbackPermit>;

    static constexpr std::string_view logCategory = "WindowRegistry";
    static constexpr TimeInterval reconciliationInterval = 30.0;

    struct Dependencies {
        SystemInterfaces interfaces;
        // Runs every task, delay and delivery; its clock is the uptime of every time stamp.
        std::shared_ptr<MainExecutor> executor;
        ApplicationPaths paths{std::filesystem::path()};
        NativeWindowIDProvider nativeWindowIDProvider;
        std::int32_t ownProcessIdentifier = 0;
        std::set<std::string> allowedOwnWindowTitles;

        // Substitutes; each one left empty is built as the program builds it.
        // The ledger writer of the state store; null: the history files' writer.
        SerialWorker* persistenceWorker = nullptr;
        std::shared_ptr<NotificationCenter> notificationCenter = NotificationCenter::shared();
        UuidGenerator uuidGenerator = randomUuidGenerator();
        // "Vindrel.AXActivation" and "Vindrel.AXFocus".
        std::shared_ptr<RegistryBlockingAXExecutor> activationExecutor;
        std::shared_ptr<RegistryBlockingAXExecutor> focusExecutor;
        // Installs one process's window-creation observer; empty: through Accessibility on the focus executor.
        RegistryWindowCreationObserver::Install creationInstall;
        // Null: the directed activator over the system's front-process entry points, when it has a loader.
        std::shared_ptr<WindowServerTargetActivating> targetActivator;
        std::function<bool()> isTrusted;
        // Final say over the registry coordinator's wiring (client factory, workers, executors).
        std::function<void(WindowServerRegistryCoordinator::Dependencies&)> adjustCoordinator;
        const RegistryActivationTraceSwitches* traceSwitches = &RegistryActivationTraceSwitches::process();
    };

    // What the service made before its two coordinators, for substitutes that must share it. The makers build
    // the coordinators as the program has them; they may be called only while the service is being made.
    struct Assembly {
        std::shared_ptr<WindowRegistryStateStore> stateStore;
        std::shared_ptr<WindowActivationRequests> activationRequests;
        std::function<std::shared_ptr<WindowServerRegistryCoordinator>()> makeReconciliationCoordinator;
        std::function<std::shared_ptr<WindowRegistryActionCoordinator>()> makeActionCoordinator;
    };
    // The coordinators the service reaches only through their abstract bases; each one left empty is built as
    // the program builds it.
    struct Substitutes {
        std::function<std::shared_ptr<WindowServerRegistryCoordinating>(const Assembly&)> reconciliationCoordinator;
        std::function<std::shared_ptr<WindowRegistryActionCoordinating>(const Assembly&)> actionCoordinator;
    };

    // Builds everything; nothing observes the system until `start()`.
    static std::shared_ptr<WindowRegistryService> make(Dependencies dependencies);
    static std::shared_ptr<WindowRegistryService> make(Dependencies dependencies, Substitutes substitutes);
    ~WindowRegistryService() override;
    WindowRegistryService(const WindowRegistryService&) = delete;
    WindowRegistryService& operator=(const WindowRegistryService&) = delete;

    // Lifecycle and refresh.
    void start();
    void stop();
    void requestRefresh(RefreshReason reason, TimeInterval delay) override;
    void accessibilityPermissionDidChange();
    void retryWindowEngine() override;
    WindowServerQueryDeferralLease deferQueriesForAnimation() override;

    // Snapshots and observers.
    WindowIndexSnapshot currentSnapshot() const override;
    bool hasLoadedSnapshot() const override;
    WindowRegistrySnapshot currentRegistrySnapshot() const;
    WindowEngineStatus windowEngineStatus() const override;
    // Every window the registry holds is classified and no metadata read (enrichment, title subscription or
    // title) is under way: the lists show what the desktop holds, and nothing competes with a switch's reads.
    bool isMetadataSettled() const;
    std::optional<WindowIdentity> currentFocusedWindowIdentity() const override;
    Uuid observe(SnapshotObserver observer) override;
    void removeObserver(const std::optional<Uuid>& token) override;

    // Diagnostics.
    int windowEngineResolvedSymbolCount() const;
    std::size_t windowEngineSubscribedWindowCount() const;
    std::optional<int> windowEngineEventProfileMajorVersion() const;
    bool windowEngineUsesRuntimeEventProbe() const;
    std::optional<Date> windowEngineLastSuccessfulInventoryAt() const;
    std::optional<Date> windowEngineLastEventAt() const;
    std::size_t activityEntryCount() const;

    // The recent-windows gesture.
    Task<std::optional<WindowSwitcherPreparationResult>> prepareForSwitcher(PreparationProgress onProgress) override;
    Task<std::optional<WindowSwitcherPreparationResult>> revalidateSwitcherPreparation(
        WindowSwitcherPreparationResult result) override;
    bool isSwitcherPreparationCurrent(const WindowSwitcherPreparationResult& result) override;
    WindowIndexSnapshot beginSwitcherSession() override;
    void endSwitcherSession() override;

    // Activation, verification and window actions.
    RequestPointer beginActivationRequest(const WindowItem& item) override;
    RequestPointer continueActivationRequest(const RequestPointer& previous, const WindowItem& item) override;
    void cancelActivationRequest() override;
    void finishActivationRequest(const RequestPointer& request) override;
    void recordVerifiedFocus(const RequestPointer& request, Date at, TimeInterval uptime) override;
    Task<WindowActivationResult> activateWindow(RequestPointer request) override;
    Task<WindowFocusVerificationResult> verifyFocusedWindowWithoutBlocking(RequestPointer request) override;
    Task<WindowActivationResult> finalizeActivationFailure(RequestPointer request, WindowActivationResult result) override;
    Task<WindowActionResult> performWindowAction(WindowAction action, WindowItem item) override;
    bool isApplicationAvailable(const ApplicationRecord& application) override;
    bool removeUnavailableApplication(const ApplicationRecord& application) override;

    // The answer for a request found cancelled, built on `base` (or on a blank failure). Pure but for the trust.
    WindowActivationResult cancelledActivationResult(const WindowActivationRequest& request,
                                                     const std::optional<WindowActivationResult>& base) const;

    // State, for the program's diagnostics and tests.
    bool hasStarted() const { return hasStarted_; }
    std::size_t workspaceObserverCount() const { return workspaceObservers_.size(); }
    bool hasPointerMonitor() const { return pointerMonitor_ != 0; }
    bool hasReconciliationTimer() const { return reconciliationTimer_.isValid() && !reconciliationTimer_.isCancelled(); }
    const std::optional<WindowNodeID>& sessionFocusedNodeID() const { return sessionFocusedNodeID_; }
    const std::optional<WindowSwitcherPreparationResult>& switcherPreparationResult() const {
        return switcherPreparationResult_;
    }
    WindowServerRegistryCoordinating& reconciliationCoordinator() const { return *coordinator_; }
    WindowRegistryStateStore& stateStore() const { return *stateStore_; }
    const std::shared_ptr<WindowActivationRequests>& activationRequests() const { return activationRequests_; }
    RegistryScreenLockMonitor& screenLockMonitor() const { return *screenLockMonitor_; }
    RegistryWindowCreationObserver& creationObserver();

private:
    explicit WindowRegistryService(Dependencies dependencies);
    void build(Substitutes substitutes);
    std::shared_ptr<WindowServerRegistryCoordinator> makeReconciliationCoordinator();
    std::shared_ptr<WindowRegistryActionCoordinator> makeActionCoordinator();

    void installWorkspaceObservers();
    void reconcileCreationObservers();
    void handleMouseDown(TimeInterval timestamp);
    // A key press, or another program's activation request: the latter supersedes an activation of another window.
    void handleChoice(const ObservedChoice& choice);
    void handleScreenLock(bool locked);
    void handleApplicationActivated(const std::optional<RunningApplicationInfo>& application, TimeInterval uptime);
    void handleApplicationTerminated(const std::optional<RunningApplicationInfo>& application);
    bool isOwnProcess(std::int32_t processIdentifier) const;
    // Records the frontmost application a new request starts under, and where our own window hands focus back.
    void recordForegroundAtStart(WindowActivationRequest& request,
                                 const std::optional<RunningApplicationInfo>& frontmost) const;
    void scheduleReconciliationTick();
    void requestInventory(TimeInterval delay, const std::string& reason);
    void rearmFocusTracking();
    // Posts `work` to the main executor, run only while the service still exists.
    void deliver(std::function<void(WindowRegistryService&)> work);

    bool validateActivationTarget(const RequestPointer& request);
    RegistryAXElementRef cachedElement(const WindowItem& item) const;
    RegistryFocusIdentities focusIdentities() const;
    void cancelCurrentForAvailability(RegistryActivationTargetAvailability availability);

    static Task<std::optional<WindowSwitcherPreparationResult>> prepare(std::weak_ptr<WindowRegistryService> weakSelf,
                                                                        PreparationProgress onProgress);
    static Task<std::optional<WindowSwitcherPreparationResult>> revalidate(std::weak_ptr<WindowRegistryService> weakSelf,
                                                                           WindowSwitcherPreparationResult result);
    static Task<WindowActivationResult> activate(std::shared_ptr<WindowRegistryService> self, RequestPointer request);
    static Task<WindowActivationResult> activateAttempt(std::shared_ptr<WindowRegistryService> self,
                                                        RequestPointer request);
    static Task<RegistryActivationTargetAvailability> adjudicate(std::shared_ptr<WindowRegistryService> self,
                                                                 RequestPointer request);
    static Task<WindowActivationResult> resolveActivationFailure(std::shared_ptr<WindowRegistryService> self,
                                                                 RequestPointer request, WindowActivationResult result,
                                                                 RegistryAXElementRef originalBinding);
    static Task<WindowActivationResult> finalize(std::shared_ptr<WindowRegistryService> self, RequestPointer request,
                                                 WindowActivationResult result);
    static Task<WindowFocusVerificationResult> verify(std::shared_ptr<WindowRegistryService> self,
                                                      RequestPointer request);

    Dependencies deps_;
    MainExecutor& executor_;
    std::shared_ptr<WindowActivationRequests> activationRequests_;
    std::shared_ptr<RegistryScreenLockMonitor> screenLockMonitor_;
    std::shared_ptr<WindowRegistryStateStore> stateStore_;
    std::shared_ptr<RegistryBlockingAXExecutor> activationExecutor_;
    std::shared_ptr<RegistryBlockingAXExecutor> focusExecutor_;
    std::shared_ptr<WindowRegistryActionCoordinating> actionCoordinator_;
    std::shared_ptr<WindowServerRegistryCoordinating> coordinator_;
    std::vector<std::pair<bool, ObservationToken>> workspaceObservers_;  // true: a workspace token, else a session one
    ObservationToken pointerMonitor_ = 0;
    ObservationToken choiceMonitor_ = 0;
    ScheduledWork reconciliationTimer_;
    bool hasStarted_ = false;
    // The last frontmost application other than this program: the one our own frontmost window stands in front of.
    std::optional<std::int32_t> lastForeignFrontmostPID_;
    std::optional<WindowNodeID> sessionFocusedNodeID_;
    std::shared_ptr<RegistryWindowCreationObserver> creationObserver_;
    std::optional<Uuid> switcherPreparationRequestID_;
    std::optional<WindowSwitcherPreparationResult> switcherPreparationResult_;
    bool switcherPreparationWasBypassed_ = false;
};

}  // namespace vindrel
