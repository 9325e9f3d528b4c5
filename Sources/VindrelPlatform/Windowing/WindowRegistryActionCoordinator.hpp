#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Domain/Windowing/RegistryWindowFocusSnapshot.hpp"
#include "VindrelCore/Domain/Windowing/WindowAction.hpp"
#include "VindrelCore/Domain/Windowing/WindowActionResult.hpp"
#include "VindrelCore/Domain/Windowing/WindowActivationRequest.hpp"
#include "VindrelCore/Domain/Windowing/WindowActivationResult.hpp"
#include "VindrelCore/Domain/Windowing/WindowFocusVerification.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/System/AccessibilityInterface.hpp"
#include "VindrelPlatform/System/WindowListInterface.hpp"
#include "VindrelPlatform/System/WorkspaceInterface.hpp"
#include "VindrelPlatform/Windowing/NativeWindowIDProvider.hpp"
#include "VindrelPlatform/Windowing/RegistryAXElement.hpp"
#include "VindrelPlatform/Windowing/RegistryActivationTrace.hpp"
#include "VindrelPlatform/Windowing/RegistryApplicationActivation.hpp"
#include "VindrelPlatform/Windowing/RegistryBlockingAXExecutor.hpp"
#include "VindrelPlatform/Windowing/RegistryFrontmostFallbackPermit.hpp"
#include "VindrelPlatform/Windowing/RegistryProcessAccess.hpp"
#include "VindrelPlatform/Windowing/WindowRegistryActionCoordinating.hpp"
#include "VindrelPlatform/Windowing/WindowServerTargetActivating.hpp"

namespace vindrel {

// The platform half of window activation: one attempt to bring exactly one window to the front with
// keyboard focus, the four window actions, and the passive focus check. Without Accessibility trust an
// attempt can only show the application; with trust it hands the activation transaction the operations that
// do the work (Accessibility reads and writes, the application's activation, the window server's directed
// activation) and words the outcome. The registry service owns one and decides about retries itself.
//
// Every Accessibility step runs on the one activation executor, serialised per process. The coordinator holds
// no mutable state; an attempt's state lives in its task. Main thread; the tasks resume on the main executor.
class WindowRegistryActionCoordinator final : public WindowRegistryActionCoordinating {
public:

    // What the coordinator works with besides its three fields.
    struct Services {
        std::shared_ptr<AccessibilityInterface> accessibility;
        std::shared_ptr<WorkspaceInterface> workspace;
        std::shared_ptr<WindowListInterface> windowList;
        // Null: directed activation always answers false.
        std::shared_ptr<WindowServerTargetActivating> targetActivator;
        // Whether this program may drive other applications; empty: AccessibilityPermission::isTrusted.
        std::function<bool()> isTrusted;
        // The activation trace's switches; null: the process's.
        const RegistryActivationTraceSwitches* traceSwitches = nullptr;
    };

    // `accessibilityExecutor` is the activation executor; `mainExecutor` is the one the tasks run on, whose
    // clock is the system uptime of every time stamp.
    WindowRegistryActionCoordinator(Services services, NativeWindowIDProvider nativeWindowIDProvider,
                                    RegistryProcessAccess processAccess,
                                    std::shared_ptr<RegistryBlockingAXExecutor> accessibilityExecutor,
                                    MainExecutor& mainExecutor);

    // A new executor as the registry service makes it: "Vindrel.AXActivation", two at once, user-initiated.
    static std::shared_ptr<RegistryBlockingAXExecutor> makeAccessibilityExecutor();

    const NativeWindowIDProvider& nativeWindowIDProvider() const;
    const RegistryProcessAccess& processAccess() const;
    RegistryBlockingAXExecutor& accessibilityExecutor() const;

    Task<WindowActivationResult> activateWindow(RequestPointer request, RegistryAXElementRef cachedElement,
                                                FocusIdentities focusIdentities,
                                                PreviewRecoveryClaim claimPreviewRecovery,
                                                UnresolvedTargetValidation validateUnresolvedTarget,
                                                FrontmostFallbackPermitSource frontmostFallbackPermit) const override;
    Task<WindowActionResult> performWindowAction(WindowAction action, WindowItem item,
                                                 RegistryAXElementRef cachedElement) const override;
    Task<WindowFocusVerificationResult> verifyFocusedWindow(RequestPointer request, FocusIdentities focusIdentities,
                                                            RegistryAXElementRef cachedElement) const override;

    // The operations of one attempt as the transaction receives them; they share the attempt's trace and its
    // count of focus checks. The caller's closures may be empty: no identities, no permits, the target valid.
    RegistryWindowActivationTransaction::Operations activationOperations(
        RequestPointer request, RegistryAXElementRef cachedElement, FocusIdentities focusIdentities,
        PreviewRecoveryClaim claimPreviewRecovery, UnresolvedTargetValidation validateUnresolvedTarget,
        FrontmostFallbackPermitSource frontmostFallbackPermit) const;
    // Brings the item's application forward for the request's attempt; none when the request stopped, the
    // application is gone or the fallback work did not run.
    Task<std::optional<RegistryApplicationActivationResult>> activatePreparedApplication(
        WindowItem item, RequestPointer cancellation, RegistryActivationTrace trace,
        FrontmostFallbackPermitSource frontmostFallbackPermit) const;
    // The trace of an attempt for the request.
    RegistryActivationTrace activationTrace(const WindowActivationRequest& request) const;

    // Rewrites a transaction's result for whether the target's application is frontmost after the attempt,
    // with the message of what was achieved. Pure.
    static WindowActivationResult finalize(const WindowActivationResult& result, bool isFrontmost);

    struct Context;
    struct Attempt;
    struct PreparedApplication;

private:
    static Task<WindowActivationResult> activateWindow(std::shared_ptr<const Context> context, RequestPointer request,
                                                       RegistryAXElementRef cachedElement,
                                                       FocusIdentities focusIdentities,
                                                       PreviewRecoveryClaim claimPreviewRecovery,
                                                       UnresolvedTargetValidation validateUnresolvedTarget,
                                                       FrontmostFallbackPermitSource frontmostFallbackPermit);
    static Task<WindowActionResult> performWindowAction(std::shared_ptr<const Context> context, WindowAction action,
                                                        WindowItem item, RegistryAXElementRef cachedElement);
    static Task<WindowFocusVerificationResult> verifyFocusedWindow(std::shared_ptr<const Context> context,
                                                                   RequestPointer request,
                                                                   FocusIdentities focusIdentities,
                                                                   RegistryAXElementRef cachedElement);
    static Task<std::optional<RegistryApplicationActivationResult>> activatePreparedApplication(
        std::shared_ptr<const Context> context, WindowItem item, RequestPointer cancellation,
        RegistryActivationTrace trace, FrontmostFallbackPermitSource frontmostFallbackPermit);

    static std::shared_ptr<Attempt> makeAttempt(std::shared_ptr<const Context> context, RequestPointer request,
                                                RegistryAXElementRef cachedElement, FocusIdentities focusIdentities,
                                                FrontmostFallbackPermitSource frontmostFallbackPermit);
    static RegistryWindowActivationTransaction::Operations operations(std::shared_ptr<Attempt> attempt,
                                                                      PreviewRecoveryClaim claimPreviewRecovery,
                                                                      UnresolvedTargetValidation validateUnresolvedTarget);

    // The transaction's operations.
    static Task<WindowFocusVerificationResult> verifyFocus(std::shared_ptr<Attempt> attempt,
                                                           RegistryAXElementRef element);
    static Task<RegistryAXElementRef> resolveTarget(std::shared_ptr<Attempt> attempt);
    static Task<RegistryWindowPreparationResult> selectTarget(std::shared_ptr<Attempt> attempt,
                                                              RegistryAXElementRef element, PermitPointer permit);
    static Task<WindowFocusVerificationResult> verifySelection(std::shared_ptr<Attempt> attempt,
                                                               RegistryAXElementRef element);
    static Task<bool> raiseTarget(std::shared_ptr<Attempt> attempt, RegistryAXElementRef element);
    static Task<std::optional<RegistryApplicationActivationResult>> activateApplication(std::shared_ptr<Attempt> attempt);
    static Task<void> waitForSelectionRetry();
    static bool activateTarget(const Attempt& attempt);

    // The application activation's Accessibility fallback, one executor run.
    static Task<std::optional<RegistryApplicationFallbackResult>> performFallback(
        std::shared_ptr<const PreparedApplication> prepared, bool restoreHidden, PermitPointer permit);

    std::shared_ptr<const Context> context_;
};

}  // namespace vindrel
