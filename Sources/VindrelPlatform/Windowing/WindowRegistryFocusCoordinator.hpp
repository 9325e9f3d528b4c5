#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "VindrelCore/Domain/Models/ApplicationRecord.hpp"
#include "VindrelCore/Domain/Models/WindowIdentity.hpp"
#include "VindrelCore/Domain/Windowing/RegistryWindowFocusSnapshot.hpp"
#include "VindrelCore/Domain/Windowing/WindowActivationRequest.hpp"
#include "VindrelCore/Domain/Windowing/WindowSwitcherPreparationPhase.hpp"
#include "VindrelCore/Domain/Windowing/WindowSwitcherPreparationResult.hpp"
#include "VindrelCore/Support/Clock.hpp"
#include "VindrelCore/Support/Date.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/OneShot.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelCore/Support/Uuid.hpp"
#include "VindrelPlatform/Windowing/NativeWindowIDProvider.hpp"
#include "VindrelPlatform/Windowing/RegistryAXElement.hpp"
#include "VindrelPlatform/Windowing/RegistryActivationTargetAvailability.hpp"
#include "VindrelPlatform/Windowing/RegistryActivationTrace.hpp"
#include "VindrelPlatform/Windowing/RegistryFocusedWindowSample.hpp"
#include "VindrelPlatform/Windowing/RegistrySourcePreparationContext.hpp"
#include "VindrelPlatform/Windowing/RegistrySwitcherPreparation.hpp"

namespace vindrel {

// Finds out which window of the frontmost application holds keyboard focus: whenever focus may have moved
// inside it, a short observation of that application reads its focused window, maps the answer onto a
// registry window and commits it. Stale work is told apart by two counters: the epoch (every
// invalidation) and the read revision (every schedule and identity change). It also keeps the switcher's
// source preparation and the receipt of the last one. Main thread; only the read itself runs elsewhere.
class WindowRegistryFocusCoordinator : public std::enable_shared_from_this<WindowRegistryFocusCoordinator> {
public:
    using PhaseHandler = std::function<void(WindowSwitcherPreparationPhase)>;
    using OpeningWaiter = OneShotResolver<std::monostate>;
    // The registry's identities are shared, never copied: the registry rebuilds its map when they change.
    using SharedIdentities = std::shared_ptr<const RegistryFocusIdentities>;

    // When a focus was observed: the wall-clock date its record keeps, and the uptime that orders it.
    struct FocusTime {
        Date date;
        TimeInterval uptime = 0;

        bool operator==(const FocusTime&) const = default;
    };

    // Everything the coordinator asks of the registry and the desktop; all called on the main thread.
    struct Operations {
        // The focused window of one process, read on the focus executor; none when no focused window was
        // identified or the executor abandoned the read.
        std::function<Task<std::optional<RegistryFocusedWindowSample>>(std::int32_t, NativeWindowIDProvider)> reader;
        // Handed to the reader unchanged.
        NativeWindowIDProvider provider;
        std::function<std::optional<std::int32_t>()> frontmostPID;
        // The registry's window identities by window-server number; empty (or null) while the engine is not
        // ready.
        std::function<SharedIdentities()> identities;
        std::function<std::optional<ApplicationRecord>(std::int32_t)> application;
        // The window the registry holds as focused.
        std::function<std::optional<WindowIdentity>()> currentAnchor;
        // Whether the anchor window closed; reports its phases through the handler.
        std::function<Task<RegistryActivationTargetAvailability>(WindowIdentity, PhaseHandler)> recheckInvalidatedAnchor;
        std::function<void()> requestSourceInventory;
        // None while the window-server tracking is not ready.
        std::function<std::optional<RegistrySourcePreparationState>()> sourceState;
        // Present only while the engine is ready and no desktop transition runs.
        std::function<std::optional<RegistryFocusedBindingContext>()> bindingContext;
        std::function<void(const WindowIdentity&, const RegistryAXElementRef&, const RegistryFocusedBindingContext&)>
            retainFocusedElement;
        // True when the window may not serve as the switcher's source.
        std::function<bool(const WindowIdentity&)> rejectsFocusedSourceEvidence;
        // Records the window as focused; true when the registry accepted it.
        std::function<bool(const WindowIdentity&, const FocusTime&)> commit;
        // Optional: the executor clock's uptime and date, and random preparation tokens.
        std::function<TimeInterval()> uptime;
        std::function<Date()> date;
        UuidGenerator makeToken;
        // Whether the trace lines of a preparation are written; the process's switches unless replaced.
        const RegistryActivationTraceSwitches* traceSwitches = &RegistryActivationTraceSwitches::process();
    };

    // Returns when the time allowed for one focus read is over.
    using Deadline = std::function<Task<void>()>;

    // Why a preparation result no longer describes the world, by case name.
    enum class PreparationRejection {
        missingReceipt,
        receiptID,
        epoch,
        revision,
        sourceContext,
        frontmostPID,
        anchor,
        processIdentity,
        windowIdentity,
        invalidBinding,
        sourceUnavailable,
    };

    // The focus observation of one application; inert once its uptime passed `expiresAt`.
    struct Observation {
        ApplicationRecord application;
        TimeInterval expiresAt = 0;
        RegistryFocusIdentities lastIdentities;
        int retryCount = 0;
    };

    static std::shared_ptr<WindowRegistryFocusCoordinator> make(std::shared_ptr<WindowActivationRequests> requests,
                                                                Operations operations, MainExecutor& executor);
    WindowRegistryFocusCoordinator(const WindowRegistryFocusCoordinator&) = delete;
    WindowRegistryFocusCoordinator& operator=(const WindowRegistryFocusCoordinator&) = delete;
    ~WindowRegistryFocusCoordinator();

    // Every running read, opening wait and the receipt are stale from now on.
    void invalidate(const std::string& reason);
    // Focus may have moved inside this process: observe it and read.
    void schedule(std::int32_t processIdentifier);
    // The window-server tracking saw this application become active.
    void applicationActivated(std::int32_t processIdentifier);
    // The registry's window identities changed.
    void identitiesDidChange();

    // Prepares the recent-windows source: reads focus under a short deadline per read, checks the anchor and
    // whether it closed, and waits for or recovers a changed source context. A result only when the
    // preparation ended with an outcome and the calling task was not cancelled. The default deadline is
    // 0.08 s.
    Task<std::optional<WindowSwitcherPreparationResult>> prepareForSwitcher(PhaseHandler onProgress = {},
                                                                            Deadline deadline = {});
    // The window-server source context changed (an inventory was installed, a desktop transition began).
    void sourceContextDidChange();
    // The first check the result fails against the receipt and the world now, or none when it is current.
    std::optional<PreparationRejection> preparationRejection(const WindowSwitcherPreparationResult& result) const;
    // Logs why when it is not.
    bool isSwitcherPreparationCurrent(const WindowSwitcherPreparationResult& result) const;
    // When only the read revision moved since a verified result: prepares again and answers the fresh result
    // for the same source; none otherwise.
    Task<std::optional<WindowSwitcherPreparationResult>> revalidateSwitcherPreparation(WindowSwitcherPreparationResult result);

    // Ends the preparation when it is still the active one; with an outcome it leaves a receipt.
    void finishPreparation(const std::shared_ptr<RegistrySwitcherPreparation>& preparation,
                           std::optional<WindowSwitcherPreparationOutcome> outcome, RegistryAXElementRef element);
    // Resumes every registered focus-read wait.
    void finishOpeningWaiters();
    void addOpeningWaiter(const Uuid& token, OpeningWaiter waiter);
    // Resumes the wait registered under the token, if it is still there.
    bool releaseOpeningWaiter(const Uuid& token);

    // Both absent, or both numbered alike and the same registered window.
    static bool sameAnchor(const std::optional<WindowIdentity>& a, const std::optional<WindowIdentity>& b);

    const std::shared_ptr<RegistrySwitcherPreparation>& activePreparation() const { return activePreparation_; }
    void setActivePreparation(std::shared_ptr<RegistrySwitcherPreparation> preparation);
    const std::optional<RegistrySwitcherPreparationReceipt>& preparationReceipt() const { return preparationReceipt_; }
    void setPreparationReceipt(std::optional<RegistrySwitcherPreparationReceipt> receipt);
    const RegistryFocusIdentities& lastDiscoveryIdentities() const { return *lastDiscoveryIdentities_; }
    void setLastDiscoveryIdentities(SharedIdentities identities);

    const std::optional<Observation>& observation() const { return observation_; }
    bool hasReadTask() const;
    const std::optional<std::int32_t>& readingPID() const { return readingPID_; }
    std::uint64_t epoch() const { return epoch_; }
    std::uint64_t revision() const { return revision_; }
    const std::string& lastInvalidationReason() const { return lastInvalidationReason_; }
    bool hasPendingFocusNotification() const { return hasPendingFocusNotification_; }
    std::size_t openingWaiterCount() const { return openingWaiters_.size(); }
    // What it was made with, for its owner's diagnostics and tests.
    const Operations& operations() const { return ops_; }
    // Starts both counters elsewhere, to show how they wrap.
    void setCountersForTesting(std::uint64_t epoch, std::uint64_t revision);

private:
    WindowRegistryFocusCoordinator(std::shared_ptr<WindowActivationRequests> requests, Operations operations,
                                   MainExecutor& executor);

    static Task<void> readFocus(std::weak_ptr<WindowRegistryFocusCoordinator> weakSelf, std::int32_t processIdentifier,
                                std::uint64_t epoch);
    static Task<bool> retryUnavailableFocus(std::weak_ptr<WindowRegistryFocusCoordinator> weakSelf, std::uint64_t epoch);

    using PreparationRef = std::shared_ptr<RegistrySwitcherPreparation>;
    using WeakPreparation = std::weak_ptr<RegistrySwitcherPreparation>;
    static Task<std::optional<WindowSwitcherPreparationResult>> prepare(
        std::weak_ptr<WindowRegistryFocusCoordinator> weakSelf, PhaseHandler onProgress, Deadline deadline);
    static Task<void> reconcileSource(std::weak_ptr<WindowRegistryFocusCoordinator> weakSelf, PreparationRef preparation,
                                      Deadline deadline);
    static Task<void> prepareFocusForSwitcher(std::weak_ptr<WindowRegistryFocusCoordinator> weakSelf, Deadline deadline,
                                              PreparationRef preparation);
    static Task<void> releaseAtDeadline(std::weak_ptr<WindowRegistryFocusCoordinator> weakSelf, Uuid token,
                                        Deadline deadline);
    static Task<std::optional<WindowSwitcherPreparationResult>> revalidate(
        std::weak_ptr<WindowRegistryFocusCoordinator> weakSelf, WindowSwitcherPreparationResult result);
    static Task<void> defaultDeadline();

    // The preparation is the active one and the running task, if any, is not cancelled.
    bool isLive(const PreparationRef& preparation) const;
    void report(const PreparationRef& preparation, WindowSwitcherPreparationPhase phase) const;
    // Ends the preparation without a result when it is still the active one (cancellation, expiry).
    void abandonPreparation(const PreparationRef& preparation);
    bool hasSameSource(std::int32_t processIdentifier, const ApplicationRecord& application,
                       const std::optional<RegistrySourcePreparationContext>& context) const;
    void recoverSourceContextOrFinish(const PreparationRef& preparation);
    void tracePreparationMismatch(WindowSwitcherPreparationPhase stage, const RegistrySwitcherPreparation& preparation,
                                  std::int32_t processIdentifier, const ApplicationRecord& application,
                                  const std::optional<RegistrySourcePreparationContext>& context) const;
    void traceSourceRecoveryMismatch(const RegistrySwitcherPreparation& preparation) const;

    void startReadIfNeeded(std::int32_t processIdentifier);
    void endRead(std::int32_t processIdentifier, std::uint64_t epoch);
    bool isCurrent(std::uint64_t epoch);
    // The checks before and after the Accessibility read: no pending notification, the task and epoch
    // current, the observation present, in the foreground (else invalidated) and live.
    bool readMayGoOn(std::uint64_t epoch);
    bool hasSameForegroundProcess(const Observation& observation) const;
    RegistryFocusIdentities focusIdentities(const ApplicationRecord& application) const;
    void traceDiscoveryInvalidation(const RegistryFocusIdentities& previous, const RegistryFocusIdentities& current) const;
    // The read confirms the active preparation's source (all checks in their order).
    bool confirmsSource(const RegistrySwitcherPreparation& preparation, std::int32_t processIdentifier,
                        std::uint64_t epoch, std::uint64_t readRevision,
                        const std::optional<RegistrySourcePreparationContext>& context,
                        const ApplicationRecord& observedApplication, const WindowIdentity& identity,
                        std::int64_t windowNumber, const RegistryAXElement& element);
    // Never null.
    SharedIdentities identities() const;
    TimeInterval uptime() const;
    Date date() const;
    bool isTracing() const { return ops_.traceSwitches != nullptr && ops_.traceSwitches->isEnabled; }

    std::shared_ptr<WindowActivationRequests> requests_;
    Operations ops_;
    MainExecutor& executor_;

    std::shared_ptr<RegistrySwitcherPreparation> activePreparation_;
    std::optional<RegistrySwitcherPreparationReceipt> preparationReceipt_;
    std::unordered_map<Uuid, OpeningWaiter> openingWaiters_;
    TaskHandle<void> task_;
    std::optional<std::int32_t> readingPID_;
    std::uint64_t epoch_ = 0;
    std::uint64_t revision_ = 0;
    std::string lastInvalidationReason_ = "initial";
    std::optional<Observation> observation_;
    bool hasPendingFocusNotification_ = false;
    SharedIdentities lastDiscoveryIdentities_;
};

template <>
struct EnumNames<WindowRegistryFocusCoordinator::PreparationRejection> {
    using E = WindowRegistryFocusCoordinator::PreparationRejection;
    static constexpr std::array<std::pair<E, std::string_view>, 11> table{{
        {E::missingReceipt, "missingReceipt"},
        {E::receiptID, "receiptID"},
        {E::epoch, "epoch"},
        {E::revision, "revision"},
        {E::sourceContext, "sourceContext"},
        {E::frontmostPID, "frontmostPID"},
        {E::anchor, "anchor"},
        {E::processIdentity, "processIdentity"},
        {E::windowIdentity, "windowIdentity"},
        {E::invalidBinding, "invalidBinding"},
        {E::sourceUnavailable, "sourceUnavailable"},
    }};
};

}  // namespace vindrel
