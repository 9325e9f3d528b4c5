#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Domain/Windowing/WindowActivationResult.hpp"
#include "VindrelCore/Domain/Windowing/WindowActivationRetryPolicy.hpp"
#include "VindrelCore/Domain/Windowing/WindowFocusVerification.hpp"
#include "VindrelCore/Support/Hashing.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/Windowing/RegistryFrontmostFallbackPermit.hpp"
#include "VindrelPlatform/Windowing/RegistryWindowPreparationResult.hpp"

namespace vindrel {

// The transaction only hands the target's Accessibility element from one operation to the next; it never
// looks inside it. Null means no element.
class RegistryAXElement;
using RegistryAXElementRef = std::shared_ptr<RegistryAXElement>;

// What bringing the target's application forward did.
struct RegistryApplicationActivationResult {
    // The application is taken to be active.
    bool activated = false;
    // It had been hidden and was shown again.
    bool restoredHidden = false;
    // An Accessibility write to the application (unhide or frontmost) succeeded.
    bool usedAccessibility = false;

    bool operator==(const RegistryApplicationActivationResult&) const = default;
};

// The ordered steps of one attempt to bring one window to the front with keyboard focus, and the result
// they add up to. Everything it does to the desktop goes through the operations of one request, so every
// decision runs without a desktop. Main thread.
struct RegistryWindowActivationTransaction {
    // The effects of one request. Asynchronous operations return tasks; each one's cancellation is the
    // awaiting task's stop token.
    struct Operations {
        // Neither the task nor the request is cancelled.
        std::function<bool()> isCurrent;
        // The workspace's frontmost application is the target's process.
        std::function<bool()> isApplicationFrontmost;
        // Reads the target process's focus and judges it against the target (the element, or none).
        std::function<Task<WindowFocusVerificationResult>(RegistryAXElementRef)> verifyFocus;
        // Finds the target window's element; null when it is not found.
        std::function<Task<RegistryAXElementRef>()> resolveTarget;
        // Makes the window main, restores it when minimised and focuses it. With a permit (the recovery of
        // a window that would not stay selected) each step goes on only while the application reports itself
        // frontmost and the permit is live.
        std::function<Task<RegistryWindowPreparationResult>(RegistryAXElementRef,
                                                            std::shared_ptr<RegistryFrontmostFallbackPermit>)>
            selectTarget;
        // Reads which window the application has selected and judges it against the target.
        std::function<Task<WindowFocusVerificationResult>(RegistryAXElementRef)> verifySelection;
        // Raises the window; true when the action succeeded.
        std::function<Task<bool>(RegistryAXElementRef)> raiseTarget;
        // Brings the application forward; none when that gave none or the application is gone.
        std::function<Task<std::optional<RegistryApplicationActivationResult>>()> activateApplication;
        // The pause between reads; returns early, without error, when cancelled.
        std::function<Task<void>()> waitForSelectionRetry;
        // Asks the window server to front the target window itself; false when it cannot.
        std::function<bool()> activateTarget;
        // Whether `activateTarget` may be tried at all.
        bool allowsTargetActivation = false;
        // The request's one permit for the selection recovery; null when there is none (left).
        std::function<std::shared_ptr<RegistryFrontmostFallbackPermit>()> claimPreviewRecovery;
        // Whether the attempt may go on although the target did not resolve.
        std::function<Task<bool>()> validateUnresolvedTarget;
    };

    // One attempt. None when the attempt stopped being current or `validateUnresolvedTarget` said no; the
    // caller reports either as superseded.
    static Task<std::optional<WindowActivationResult>> run(WindowItem item, bool applicationWasFrontmost,
                                                           bool applicationWasHidden,
                                                           WindowActivationRetryPolicy policy, Operations operations);

private:
    static Task<std::optional<WindowActivationResult>> recoverPreviewSelection(
        WindowItem item, RegistryAXElementRef element, RegistryWindowPreparationResult preparation,
        std::int64_t frontmostPolls, std::int64_t selectionReads, std::shared_ptr<const Operations> operations);
};

}  // namespace vindrel

template <>
struct std::hash<vindrel::RegistryApplicationActivationResult> {
    std::size_t operator()(const vindrel::RegistryApplicationActivationResult& result) const noexcept {
        return vindrel::hashValues(result.activated, result.restoredHidden, result.usedAccessibility);
    }
};
