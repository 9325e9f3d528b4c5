#pragma once

#include <cstdint>
#include <optional>

#include "VindrelCore/Domain/Models/WindowIdentity.hpp"
#include "VindrelCore/Domain/Windowing/RegistryWindowFocusSnapshot.hpp"
#include "VindrelCore/Domain/Windowing/WindowFocusVerification.hpp"

namespace vindrel {

// Decides from one focus read whether exactly the target window holds keyboard focus. Pure: it never
// reads the desktop, and it may run on any thread. The identity-aware evaluation writes one log line when
// it recognises a renumbered target.
struct RegistryWindowFocusVerificationPolicy {
    // Which window the read shows as focused, and whether it is the target by element or number.
    static WindowFocusVerificationResult evaluate(const RegistryWindowFocusSnapshot& snapshot);
    // The same, tolerating a target whose window number changed while the registry still knows it as
    // the same registered window; the identity maps are taken before and after the read.
    static WindowFocusVerificationResult evaluate(const RegistryWindowFocusSnapshot& snapshot,
                                                  const WindowIdentity& target,
                                                  const RegistryFocusIdentities& identitiesBefore,
                                                  const RegistryFocusIdentities& identitiesAfter);
    // Strict: both the main and the focused window (as far as present) must be the target.
    static WindowFocusVerificationResult evaluateSelection(const RegistryWindowFocusSnapshot& snapshot,
                                                           const WindowIdentity& target,
                                                           const RegistryFocusIdentities& identitiesBefore,
                                                           const RegistryFocusIdentities& identitiesAfter);
    // The focused window's number and evidence; none when only inferred or not numbered.
    static std::optional<RegistryObservedWindowFocus> observedFocus(const RegistryWindowFocusSnapshot& snapshot);
    // The target already holds focus by its focused-window attribute and needs no restoring.
    static bool canSkipWindowActions(const WindowFocusVerificationResult& result, bool requiresWindowRestoration);
    // The identity both maps agree on for this number, consistent with the number it carries itself.
    static std::optional<WindowIdentity> stableIdentity(std::int64_t windowNumber,
                                                        const RegistryFocusIdentities& before,
                                                        const RegistryFocusIdentities& after);
    // Same node, process instance, bundle, process and window number; token and title do not count.
    static bool sameRegisteredWindow(const WindowIdentity& a, const WindowIdentity& b);
};

}  // namespace vindrel
