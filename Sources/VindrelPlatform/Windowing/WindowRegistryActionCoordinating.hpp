#pragma once

#include <functional>
#include <memory>

#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Domain/Windowing/RegistryWindowFocusSnapshot.hpp"
#include "VindrelCore/Domain/Windowing/WindowAction.hpp"
#include "VindrelCore/Domain/Windowing/WindowActionResult.hpp"
#include "VindrelCore/Domain/Windowing/WindowActivationRequest.hpp"
#include "VindrelCore/Domain/Windowing/WindowActivationResult.hpp"
#include "VindrelCore/Domain/Windowing/WindowFocusVerification.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/Windowing/RegistryAXElement.hpp"
#include "VindrelPlatform/Windowing/RegistryFrontmostFallbackPermit.hpp"

namespace vindrel {

// What the registry service asks of the platform half of window activation: one attempt, one passive focus
// check, one window action. `WindowRegistryActionCoordinator` is the one the program runs; tests substitute
// their own. Main thread; the tasks resume on the main executor.
class WindowRegistryActionCoordinating {
public:
    using RequestPointer = std::shared_ptr<WindowActivationRequest>;
    using PermitPointer = std::shared_ptr<RegistryFrontmostFallbackPermit>;
    // The registry's current map from window number to identity. Main thread.
    using FocusIdentities = std::function<RegistryFocusIdentities()>;
    // The request's one permit for the recovery of a window that would not stay selected; null when none.
    using PreviewRecoveryClaim = std::function<PermitPointer()>;
    // Whether an attempt may go on although its target did not resolve.
    using UnresolvedTargetValidation = std::function<Task<bool>()>;
    // A permit to make the application frontmost through Accessibility, when the desktop layout makes it safe.
    using FrontmostFallbackPermitSource = std::function<Task<PermitPointer>()>;

    virtual ~WindowRegistryActionCoordinating() = default;

    // One attempt for the request's window; `cachedElement` is the registry's last element of it, a hint.
    virtual Task<WindowActivationResult> activateWindow(RequestPointer request, RegistryAXElementRef cachedElement,
                                                        FocusIdentities focusIdentities,
                                                        PreviewRecoveryClaim claimPreviewRecovery,
                                                        UnresolvedTargetValidation validateUnresolvedTarget,
                                                        FrontmostFallbackPermitSource frontmostFallbackPermit) const = 0;
    // Close, minimise, hide the application or quit it. Only the awaiting task's cancellation ends it early.
    virtual Task<WindowActionResult> performWindowAction(WindowAction action, WindowItem item,
                                                         RegistryAXElementRef cachedElement) const = 0;
    // One passive check of whether the request's window holds keyboard focus; never changes anything.
    virtual Task<WindowFocusVerificationResult> verifyFocusedWindow(RequestPointer request,
                                                                    FocusIdentities focusIdentities,
                                                                    RegistryAXElementRef cachedElement) const = 0;
};

}  // namespace vindrel
