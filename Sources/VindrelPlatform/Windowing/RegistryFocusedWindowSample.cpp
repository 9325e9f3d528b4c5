#include "VindrelPlatform/Windowing/RegistryFocusedWindowSample.hpp"

#include "VindrelCore/Domain/Windowing/RegistryWindowFocusVerificationPolicy.hpp"

namespace vindrel {

std::optional<RegistryFocusedWindowSample> RegistryWindowFocusRead::observedSample() const {
    // The policy's observed focus already leaves out no resolution, no evidence, the sole primary window
    // and a window without a number.
    const auto observed = RegistryWindowFocusVerificationPolicy::observedFocus(snapshot);
    if (!observed) return std::nullopt;
    RegistryFocusedWindowSample sample{*observed, nullptr};
    const auto& focused = snapshot.focusedWindow;
    if (observed->evidence == WindowFocusVerificationEvidence::accessibilityFocusedWindow && focused &&
        focused->nativeWindowNumber == observed->windowNumber && focused->isPrimary && !focused->isBlockingModal &&
        focused->classificationAvailable)
        sample.element = focusedElement;
    return sample;
}

}  // namespace vindrel
