/*
 * Judges from one focus snapshot whether a target window has focus. resolve picks one candidate
 * and the evidence that named it; the plain evaluate turns that pick into a status, and
 * observedFocus exposes its number. The identity-aware evaluate first requires the target to be
 * stable across both identity maps, then rechecks a differentWindow answer in case the observed
 * number belongs to the same registered window. evaluateSelection bypasses resolve and tests the
 * main and focused windows directly.
 */
#include "VindrelCore/Domain/Windowing/RegistryWindowFocusVerificationPolicy.hpp"

#include "VindrelCore/Support/LogFormat.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelCore/Support/Text.hpp"

namespace vindrel {
namespace {

using Status = WindowFocusVerificationStatus;
using Evidence = WindowFocusVerificationEvidence;
using Candidate = RegistryWindowFocusCandidate;

// The candidate pointer refers into the snapshot given to resolve, so a Resolution must not
// outlive that snapshot.
struct Resolution {
    const Candidate* candidate;
    Evidence evidence;
};

const Logger& identityLogger() {
    static const Logger logger("WindowFocusIdentity");
    return logger;
}

bool sameNumber(const std::optional<std::int64_t>& a, const std::optional<std::int64_t>& b) {
    // Two absent numbers do not count as the same, whereas comparing the optionals directly would
    // call them equal.
    return a && b && *a == *b;
}

// The one candidate among the primary windows that passes, or none when zero or several do.
template <class Predicate>
const Candidate* onlyPrimary(const RegistryWindowFocusSnapshot& snapshot, Predicate passes) {
    const Candidate* found = nullptr;
    for (const Candidate& candidate : snapshot.primaryWindows) {
        if (!passes(candidate)) continue;
        if (found) return nullptr;
        found = &candidate;
    }
    return found;
}

// The first rule that applies names the focused window; the order encodes how much each observation is trusted.
std::optional<Resolution> resolve(const RegistryWindowFocusSnapshot& snapshot) {
    const auto& focused = snapshot.focusedWindow;
    const auto& main = snapshot.mainWindow;
    // A blocking modal outranks the window order and the focus flags, so these three tests must
    // stay ahead of the loop.
    if (focused && focused->isBlockingModal) return Resolution{&*focused, Evidence::accessibilityFocusedWindow};
    // With evidence none, observedFocus returns nothing for this pick.
    if (snapshot.blockingModalWindow) return Resolution{&*snapshot.blockingModalWindow, Evidence::none};
    if (main && main->isBlockingModal) return Resolution{&*main, Evidence::accessibilityMainWindow};

    // The frontmost on-screen primary window; the first candidate listed under a number wins.
    for (const std::int64_t number : snapshot.frontToBackOnScreenWindowNumbers) {
        const Candidate* front = nullptr;
        for (const Candidate& candidate : snapshot.primaryWindows) {
            // An absent number never equals a value, so candidates without a number cannot be
            // chosen in this loop.
            if (candidate.isPrimary && candidate.nativeWindowNumber == number) {
                front = &candidate;
                break;
            }
        }
        // On-screen numbers with no primary window are passed over: for the order 7, 5 with only 5
        // primary, window 5 counts as the front one.
        if (!front) continue;
        // When the focused window is also the front one, it is returned with focused-window
        // evidence, the only kind canSkipWindowActions accepts. If 7 is in front and 5 has the
        // focus attribute, 7 wins.
        if (focused && focused->isPrimary && sameNumber(focused->nativeWindowNumber, front->nativeWindowNumber))
            return Resolution{&*focused, Evidence::accessibilityFocusedWindow};
        return Resolution{front, Evidence::coreGraphicsFrontmostWindow};
    }

    // From here on, no on-screen number led to a primary window, so the window attributes decide.
    if (focused && focused->isPrimary && focused->isIdentifiable())
        return Resolution{&*focused, Evidence::accessibilityFocusedWindow};
    // If two primary windows both report focus, neither is picked and the main window is tried
    // next.
    if (const Candidate* only = onlyPrimary(snapshot, [](const Candidate& c) { return c.reportsFocused && c.isIdentifiable(); }))
        return Resolution{only, Evidence::targetWindowState};
    if (main && main->isPrimary && main->isIdentifiable()) return Resolution{&*main, Evidence::accessibilityMainWindow};
    if (const Candidate* only = onlyPrimary(snapshot, [](const Candidate& c) { return c.reportsMain && c.isIdentifiable(); }))
        return Resolution{only, Evidence::targetWindowState};
    // Without complete classification, an unclassified window could be a second primary one, and a
    // count of one would prove nothing.
    if (snapshot.primaryWindows.size() == 1 && snapshot.hasCompleteWindowClassification)
        return Resolution{&snapshot.primaryWindows.front(), Evidence::solePrimaryWindow};
    return std::nullopt;
}

WindowFocusVerificationResult fallback(const RegistryWindowFocusSnapshot& snapshot) {
    // Explains why no verdict was possible, with the broadest cause first: an unavailable target
    // hides a missing focused window.
    if (!snapshot.targetAvailable) return {Status::targetUnavailable, Evidence::none};
    if (!snapshot.focusedWindow) return {Status::focusedWindowUnavailable, Evidence::none};
    return {Status::indeterminate, Evidence::none};
}

// Steps shared by both identity-aware checks: the target must be the expected window, known the same
// way before and after the read.
bool targetIsStable(const RegistryWindowFocusSnapshot& snapshot, const WindowIdentity& target,
                    const RegistryFocusIdentities& before, const RegistryFocusIdentities& after) {
    // Passing this test also proves that target.windowNumber has a value, which the next line
    // dereferences.
    if (!sameNumber(target.windowNumber, snapshot.expectedWindowNumber)) return false;
    const auto stable = RegistryWindowFocusVerificationPolicy::stableIdentity(*target.windowNumber, before, after);
    return stable && RegistryWindowFocusVerificationPolicy::sameRegisteredWindow(*stable, target);
}

const WindowIdentity* find(const RegistryFocusIdentities& identities, std::int64_t number) {
    const auto found = identities.find(number);
    return found == identities.end() ? nullptr : &found->second;
}

}  // namespace

WindowFocusVerificationResult RegistryWindowFocusVerificationPolicy::evaluate(const RegistryWindowFocusSnapshot& snapshot) {
    const auto resolution = resolve(snapshot);
    if (!resolution) return fallback(snapshot);
    const Candidate& candidate = *resolution->candidate;
    if (candidate.isBlockingModal) return {Status::blockedByModalWindow, resolution->evidence};
    // The element is tested before the numbers, so the target still matches when its number is
    // absent or differs from the expected one.
    if (candidate.matchesTargetElement) return {Status::matched, resolution->evidence};
    // Windows can be called different only when both numbers are known: expected 41 and observed
    // 58 give differentWindow below, but an unread number ends in fallback.
    if (!snapshot.expectedWindowNumber || !candidate.nativeWindowNumber) return fallback(snapshot);
    if (*snapshot.expectedWindowNumber == *candidate.nativeWindowNumber) return {Status::matched, resolution->evidence};
    // A sole window of another number proves nothing about the target.
    if (resolution->evidence == Evidence::solePrimaryWindow) return fallback(snapshot);
    return {Status::differentWindow, resolution->evidence};
}

WindowFocusVerificationResult RegistryWindowFocusVerificationPolicy::evaluate(const RegistryWindowFocusSnapshot& snapshot,
                                                                              const WindowIdentity& target,
                                                                              const RegistryFocusIdentities& identitiesBefore,
                                                                              const RegistryFocusIdentities& identitiesAfter) {
    // Runs before the snapshot is resolved, so an unstable target gives indeterminate even when a
    // modal blocks it. It also guarantees the expected number that the log call below
    // dereferences.
    if (!targetIsStable(snapshot, target, identitiesBefore, identitiesAfter)) return {Status::indeterminate, Evidence::none};
    const WindowFocusVerificationResult plain = evaluate(snapshot);
    // Identities can overturn only a differentWindow answer; the other statuses stand.
    if (plain.status != Status::differentWindow) return plain;
    const auto observed = observedFocus(snapshot);
    if (!observed) return plain;
    // A number in neither map leaves the plain answer standing. A number in just one map goes on
    // to fail stableIdentity and gives indeterminate.
    if (!find(identitiesBefore, observed->windowNumber) && !find(identitiesAfter, observed->windowNumber)) return plain;
    const auto stable = stableIdentity(observed->windowNumber, identitiesBefore, identitiesAfter);
    if (!stable) return {Status::indeterminate, plain.evidence};
    if (!sameRegisteredWindow(*stable, target)) return plain;
    // The observed window is the target under another number.
    identityLogger().info(LogFormat::render("Focus identity matched pid=%d observed=%ld canonical=%ld evidence=%{public}s",
                                            {target.processIdentifier, observed->windowNumber,
                                             *snapshot.expectedWindowNumber, toString(observed->evidence)}));
    return {Status::matched, plain.evidence};
}

WindowFocusVerificationResult RegistryWindowFocusVerificationPolicy::evaluateSelection(
    const RegistryWindowFocusSnapshot& snapshot, const WindowIdentity& target,
    const RegistryFocusIdentities& identitiesBefore, const RegistryFocusIdentities& identitiesAfter) {
    if (!targetIsStable(snapshot, target, identitiesBefore, identitiesAfter)) return {Status::indeterminate, Evidence::none};
    // The main window is placed first, so its failure is the one reported when both windows fail.
    const Candidate* candidates[2] = {nullptr, nullptr};
    std::size_t count = 0;
    if (snapshot.mainWindow) candidates[count++] = &*snapshot.mainWindow;
    if (snapshot.focusedWindow) candidates[count++] = &*snapshot.focusedWindow;
    if (count == 0) return {Status::focusedWindowUnavailable, Evidence::none};
    // Modals get a pass of their own, so a modal focused window is reported even if the main
    // window could not be classified.
    for (std::size_t i = 0; i < count; ++i)
        if (candidates[i]->isBlockingModal) return {Status::blockedByModalWindow, Evidence::none};
    for (std::size_t i = 0; i < count; ++i) {
        const Candidate& candidate = *candidates[i];
        if (!candidate.classificationAvailable || !candidate.isPrimary) return {Status::indeterminate, Evidence::none};
        if (!candidate.nativeWindowNumber) {
            // Without a number there is no identity to look up, so only the element match can
            // accept the window. A numbered window must pass the identity check even if its
            // element matches.
            if (!candidate.matchesTargetElement) return {Status::indeterminate, Evidence::none};
            continue;
        }
        const auto stable = stableIdentity(*candidate.nativeWindowNumber, identitiesBefore, identitiesAfter);
        if (!stable) return {Status::indeterminate, Evidence::none};
        if (!sameRegisteredWindow(*stable, target)) return {Status::differentWindow, Evidence::none};
    }
    return {Status::matched,
            snapshot.focusedWindow ? Evidence::accessibilityFocusedWindow : Evidence::accessibilityMainWindow};
}

std::optional<RegistryObservedWindowFocus> RegistryWindowFocusVerificationPolicy::observedFocus(
    const RegistryWindowFocusSnapshot& snapshot) {
    const auto resolution = resolve(snapshot);
    if (!resolution || !resolution->candidate->nativeWindowNumber) return std::nullopt;
    if (resolution->evidence == Evidence::none || resolution->evidence == Evidence::solePrimaryWindow)
        return std::nullopt;
    return RegistryObservedWindowFocus{*resolution->candidate->nativeWindowNumber, resolution->evidence};
}

bool RegistryWindowFocusVerificationPolicy::canSkipWindowActions(const WindowFocusVerificationResult& result,
                                                                 bool requiresWindowRestoration) {
    return result.status == Status::matched && result.evidence == Evidence::accessibilityFocusedWindow &&
           !requiresWindowRestoration;
}

std::optional<WindowIdentity> RegistryWindowFocusVerificationPolicy::stableIdentity(std::int64_t windowNumber,
                                                                                     const RegistryFocusIdentities& before,
                                                                                     const RegistryFocusIdentities& after) {
    const WindowIdentity* a = find(before, windowNumber);
    const WindowIdentity* z = find(after, windowNumber);
    // Both maps must hold the number and agree on it, which rejects a number that changed hands
    // during the read.
    if (!a || !z || !sameRegisteredWindow(*a, *z)) return std::nullopt;
    if (!a->windowNumber) return std::nullopt;
    // The number looked up may differ from the one the identity carries. If 58 maps to an identity
    // carrying 41, then 41 must map to that same identity in both maps too.
    const WindowIdentity* ownBefore = find(before, *a->windowNumber);
    const WindowIdentity* ownAfter = find(after, *a->windowNumber);
    if (!ownBefore || !ownAfter || !sameRegisteredWindow(*ownBefore, *a) || !sameRegisteredWindow(*ownAfter, *a))
        return std::nullopt;
    // This is the copy from the earlier map, so fields that sameRegisteredWindow does not compare
    // keep their values from before the read.
    return *a;
}

bool RegistryWindowFocusVerificationPolicy::sameRegisteredWindow(const WindowIdentity& a, const WindowIdentity& b) {
    // Two absent window numbers compare equal here, which is why stableIdentity rejects a missing
    // number itself.
    return a.nodeID == b.nodeID && a.processInstanceID == b.processInstanceID &&
           a.processIdentifier == b.processIdentifier && a.windowNumber == b.windowNumber &&
           text::canonicallyEqual(a.bundleIdentifier, b.bundleIdentifier);
}

}  // namespace vindrel
