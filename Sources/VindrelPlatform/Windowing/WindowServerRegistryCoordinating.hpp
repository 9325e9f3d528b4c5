#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "VindrelCore/Domain/Models/ApplicationRecord.hpp"
#include "VindrelCore/Domain/Models/ProcessInstanceID.hpp"
#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Domain/Windowing/WindowActivationRequest.hpp"
#include "VindrelCore/Domain/Windowing/WindowServerIdentityIndex.hpp"
#include "VindrelCore/Support/Date.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/System/RunningApplicationInfo.hpp"
#include "VindrelPlatform/Windowing/RegistryAXElement.hpp"
#include "VindrelPlatform/Windowing/RegistryActivationTargetAvailability.hpp"
#include "VindrelPlatform/Windowing/RegistryFrontmostFallbackPermit.hpp"
#include "VindrelPlatform/Windowing/RegistryRunningApplicationSource.hpp"
#include "VindrelPlatform/Windowing/WindowRegistryFocusCoordinator.hpp"
#include "VindrelPlatform/Windowing/WindowServerQueryDeferralLease.hpp"
#include "VindrelPlatform/Windowing/WindowServerRegistryLifecycleState.hpp"
#include "VindrelPlatform/Windowing/WindowServerSubscriptions.hpp"

namespace vindrel {

// What the registry service asks of the window-server tracking, and nothing more: the engine's lifecycle, the
// system events it forwards, the focus coordinator, the checks of an activation target and the engine's
// diagnostics. `WindowServerRegistryCoordinator` is the one the program runs; tests substitute their own.
// Main thread.
class WindowServerRegistryCoordinating {
public:
    using Lifecycle = WindowServerRegistryLifecycleState;
    using FocusTime = WindowRegistryFocusCoordinator::FocusTime;
    using RequestPointer = std::shared_ptr<WindowActivationRequest>;
    using PermitPointer = std::shared_ptr<RegistryFrontmostFallbackPermit>;

    virtual ~WindowServerRegistryCoordinating() = default;

    // Lifecycle.
    virtual const Lifecycle& lifecycleState() const = 0;
    virtual void beginInitialization(const std::string& reason) = 0;
    virtual void stop() = 0;
    virtual void resumeAfterSessionChange(const std::string& reason, TimeInterval delay, bool activatesSession) = 0;
    virtual void suspendSession() = 0;
    // An inventory through the refresh coordinator; the caller decides whether the engine may take one.
    virtual void requestInventory(TimeInterval delay, const std::string& reason) = 0;
    // Whether an inventory not begun yet is due within `delay` from now.
    virtual bool hasInventoryDueWithin(TimeInterval delay) const = 0;
    virtual WindowServerQueryDeferralLease beginQueryDeferral() = 0;

    // System events.
    virtual void applicationActivated(const std::optional<RunningApplicationInfo>& application) = 0;
    virtual void applicationTerminated(ProcessInstanceID processInstanceID) = 0;
    virtual const WindowServerIdentityIndex& identities() const = 0;
    virtual const RegistryRunningApplicationSource& runningApplicationSource() const = 0;
    virtual std::optional<std::int32_t> frontmostProcessIdentifier() const = 0;

    // Focus.
    virtual WindowRegistryFocusCoordinator& focusCoordinator() = 0;
    virtual std::shared_ptr<WindowRegistryFocusCoordinator> sharedFocusCoordinator() = 0;
    virtual bool recordVerifiedFocus(const WindowItem& item, const FocusTime& at) = 0;
    // Window numbers to identities, leaving out windows confirmed closed; whatever the lifecycle.
    virtual WindowRegistryFocusCoordinator::SharedIdentities focusIdentities() = 0;

    // Activation targets.
    virtual bool validateActivationTarget(const RequestPointer& request) = 0;
    virtual Task<RegistryActivationTargetAvailability> adjudicateActivationTarget(RequestPointer request) = 0;
    virtual Task<bool> recheckUnresolvedActivationTarget(RequestPointer request) = 0;
    virtual RegistryAXElementRef cachedElement(const std::optional<WindowNodeID>& node) const = 0;
    virtual Task<PermitPointer> prepareFrontmostFallbackPermit(RequestPointer request) = 0;
    virtual PermitPointer visibleWindowRecoveryPermit(const RequestPointer& request) = 0;
    virtual bool removeUnavailableProcess(const WindowIdentity& identity) = 0;
    virtual bool removeUnavailableApplication(const ApplicationRecord& application) = 0;

    // Diagnostics.
    virtual int lastResolvedSymbolCount() const = 0;
    virtual const WindowServerSubscriptions& subscriptions() const = 0;
    virtual const std::optional<int>& lastEventProfileMajorVersion() const = 0;
    virtual bool lastUsedRuntimeEventProbe() const = 0;
    virtual const std::optional<Date>& lastSuccessfulInventoryAt() const = 0;
    virtual const std::optional<Date>& lastEventAt() const = 0;

    // No metadata read (enrichment, title subscription or title) is under way.
    virtual bool isMetadataIdle() const { return true; }
};

}  // namespace vindrel
