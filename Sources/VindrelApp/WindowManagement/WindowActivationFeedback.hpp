#pragma once

#include <memory>
#include <optional>
#include <string>

#include "VindrelApp/WindowManagement/CoordinatedWindowActivation.hpp"
#include "VindrelCore/Diagnostics/WindowSwitchFeedbackEvent.hpp"
#include "VindrelCore/Domain/Windowing/WindowActivationRequest.hpp"

namespace vindrel {

// Whether a choice may continue with fallback candidates after its window closed.
enum class WindowActivationInteraction {
    // Every sidebar activation, and switcher activations that may not skip closed windows.
    singleTarget,
    // Switcher activations that hand the coordinator candidates to continue with when the window closed.
    closedWindowRecovery,
};

// The failure feedback the switcher and the sidebar show for one coordinated activation.
struct WindowActivationFeedback {
    enum class Kind { windowClosed, windowUnavailable, couldNotSwitch };

    Kind kind = Kind::couldNotSwitch;
    std::string title;
    std::string message;

    bool operator==(const WindowActivationFeedback&) const = default;

    // None when nothing is to be shown: a superseded choice (by its outcome or its request), a success of
    // any kind, a failure the result keeps quiet about, or a closed window the choice recovers from.
    static std::optional<WindowActivationFeedback> make(const CoordinatedWindowActivation& activation,
                                                        WindowActivationInteraction interaction,
                                                        const WindowActivationRequest& request);
};

// The switching-feedback diagnostics count each kind under its own name.
WindowSwitchFeedbackKind feedbackKind(WindowActivationFeedback::Kind kind);

}  // namespace vindrel
