/*
 * Fills the control's functions with lambdas that forward to the router, so its holder can query
 * and recover the capture without depending on the router's type.
 */
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalKeyboardCaptureControl.hpp"

#include "VindrelApp/SystemIntegration/Hotkeys/GlobalKeyboardEventRouter.hpp"

namespace vindrel {

GlobalKeyboardCaptureControl GlobalKeyboardCaptureControl::live(std::shared_ptr<GlobalKeyboardEventRouter> router,
                                                                std::function<bool()> isAccessibilityTrusted) {
    GlobalKeyboardCaptureControl control;
    // Each router lambda holds its own shared reference, so the router lives as long as the
    // control or a copy of it. The lambdas call it unchecked: it must not be null.
    control.hasRegistrations = [router] { return router->hasRegistrations(); };
    control.isCaptureAvailable = [router] { return router->isCaptureAvailable(); };
    control.isSecureInputActive = [router] { return router->isSecureInputActive(); };
    control.isAccessibilityTrusted = std::move(isAccessibilityTrusted);
    control.recover = [router] { return router->recoverAfterSessionActivation(); };
    control.retryRefused = [router] { router->retryRefusedHotkeys(); };
    return control;
}

}  // namespace vindrel
