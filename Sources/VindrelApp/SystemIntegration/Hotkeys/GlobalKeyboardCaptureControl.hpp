#pragma once

#include <functional>
#include <memory>

namespace vindrel {

class GlobalKeyboardEventRouter;

// What the hot-key coordinator asks of the keyboard capture, as five questions.
struct GlobalKeyboardCaptureControl {
    std::function<bool()> hasRegistrations;
    std::function<bool()> isCaptureAvailable;
    // Another program holds the keyboard (Secure Input).
    std::function<bool()> isSecureInputActive;
    std::function<bool()> isAccessibilityTrusted;
    // One recovery attempt of the router's tap; true when nothing is left to recover.
    std::function<bool()> recover;
    // Asks again for the shortcuts another program held; none where nothing can be asked.
    std::function<void()> retryRefused;

    // The router's registrations, capture and recovery, its backend's Secure Input answer, and the trust check.
    static GlobalKeyboardCaptureControl live(std::shared_ptr<GlobalKeyboardEventRouter> router,
                                             std::function<bool()> isAccessibilityTrusted);
};

}  // namespace vindrel
