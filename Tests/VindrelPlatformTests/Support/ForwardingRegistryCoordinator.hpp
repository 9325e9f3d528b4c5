/*
 * Passes each call of the coordinator interface to a real coordinator, so a derived class can
 * override single members and keep real behaviour for the rest. An override catches only calls
 * made through this object: when the real coordinator calls its own members, it does not come back
 * here. State stays in the real coordinator, and the wrapper adds none of its own.
 */
#pragma once

#include <memory>
#include <utility>

#include "VindrelPlatform/Windowing/WindowServerRegistryCoordinator.hpp"

namespace vindrel::test_support {

// A substitute for the window-server tracking that hands every call to a real coordinator; tests derive from
// it and script the few members they care about.
class ForwardingRegistryCoordinator : public WindowServerRegistryCoordinating {
public:
    // The pointer must not be null, since each member dereferences it without a check.
    explicit ForwardingRegistryCoordinator(std::shared_ptr<WindowServerRegistryCoordinator> real) : real_(std::move(real)) {}

    // Lets a test reach members of the concrete class that the interface lacks, or bypass an
    // override.
    WindowServerRegistryCoordinator& real() const { return *real_; }

    // Here and in the other members that return references, the object referred to is supplied by
    // the real coordinator, not stored in this wrapper.
    const Lifecycle& lifecycleState() const override { return real_->lifecycleState(); }
    void beginInitialization(const std::string& reason) override { real_->beginInitialization(reason); }
    void stop() override { real_->stop(); }
    void resumeAfterSessionChange(const std::string& reason, TimeInterval delay, bool activatesSession) override {
        real_->resumeAfterSessionChange(reason, delay, activatesSession);
    }
    void suspendSession() override { real_->suspendSession(); }
    void requestInventory(TimeInterval delay, const std::string& reason) override { real_->requestInventory(delay, reason); }
    bool hasInventoryDueWithin(TimeInterval delay) const override { return real_->hasInventoryDueWithin(delay); }
    // The lease comes from the real coordinator, so it acts there even when a derived class
    // overrides requestInventory().
    WindowServerQueryDeferralLease beginQueryDeferral() override { return real_->beginQueryDeferral(); }

    void applicationActivated(const std::optional<RunningApplicationInfo>& application) override {
        real_->applicationActivated(application);
    }
    void applicationTerminated(ProcessInstanceID processInstanceID) override {
        real_->applicationTerminated(std::move(processInstanceID));
    }
    const WindowServerIdentityIndex& identities() const override { return real_->identities(); }
    const RegistryRunningApplicationSource& runningApplicationSource() const override {
        return real_->runningApplicationSource();
    }
    std::optional<std::int32_t> frontmostProcessIdentifier() const override { return real_->frontmostProcessIdentifier(); }

    WindowRegistryFocusCoordinator& focusCoordinator() override { return real_->focusCoordinator(); }
    // This and focusCoordinator() are forwarded separately. A derived class that substitutes the
    // focus coordinator has to override both, or callers will see two different ones.
    std::shared_ptr<WindowRegistryFocusCoordinator> sharedFocusCoordinator() override {
        return real_->sharedFocusCoordinator();
    }
    bool recordVerifiedFocus(const WindowItem& item, const FocusTime& at) override {
        return real_->recordVerifiedFocus(item, at);
    }
    WindowRegistryFocusCoordinator::SharedIdentities focusIdentities() override { return real_->focusIdentities(); }

    bool validateActivationTarget(const RequestPointer& request) override {
        return real_->validateActivationTarget(request);
    }
    // This is a plain function that returns the real coordinator's task, not a coroutine, so it
    // adds no suspension of its own. The request is taken by value and moved on, which leaves no
    // reference to the caller's variable in the task.
    Task<RegistryActivationTargetAvailability> adjudicateActivationTarget(RequestPointer request) override {
        return real_->adjudicateActivationTarget(std::move(request));
    }
    Task<bool> recheckUnresolvedActivationTarget(RequestPointer request) override {
        return real_->recheckUnresolvedActivationTarget(std::move(request));
    }
    RegistryAXElementRef cachedElement(const std::optional<WindowNodeID>& node) const override {
        return real_->cachedElement(node);
    }
    Task<PermitPointer> prepareFrontmostFallbackPermit(RequestPointer request) override {
        return real_->prepareFrontmostFallbackPermit(std::move(request));
    }
    PermitPointer visibleWindowRecoveryPermit(const RequestPointer& request) override {
        return real_->visibleWindowRecoveryPermit(request);
    }
    bool removeUnavailableProcess(const WindowIdentity& identity) override {
        return real_->removeUnavailableProcess(identity);
    }
    bool removeUnavailableApplication(const ApplicationRecord& application) override {
        return real_->removeUnavailableApplication(application);
    }

    // These diagnostic values also come from the real coordinator, so they do not reflect calls
    // that an override answered itself.
    int lastResolvedSymbolCount() const override { return real_->lastResolvedSymbolCount(); }
    const WindowServerSubscriptions& subscriptions() const override { return real_->subscriptions(); }
    const std::optional<int>& lastEventProfileMajorVersion() const override {
        return real_->lastEventProfileMajorVersion();
    }
    bool lastUsedRuntimeEventProbe() const override { return real_->lastUsedRuntimeEventProbe(); }
    const std::optional<Date>& lastSuccessfulInventoryAt() const override { return real_->lastSuccessfulInventoryAt(); }
    const std::optional<Date>& lastEventAt() const override { return real_->lastEventAt(); }

private:
    // Ownership is shared, so a test may keep its own pointer to the same coordinator.
    std::shared_ptr<WindowServerRegistryCoordinator> real_;
};

}  // namespace vindrel::test_support
