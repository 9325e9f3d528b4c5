/*
 * Holds back window inventories while desktops are changing. begin() starts or restarts a settling
 * delay, after which the phase becomes confirming and a first inventory is requested. evaluate()
 * judges each inventory by phase: idle accepts it, settling rejects it, and confirming accepts it
 * only when its signature equals the one before. An epoch counter, raised by every stop(), ties
 * delayed work to the settling run that scheduled it.
 */
#include "VindrelPlatform/Windowing/WindowServerSpaceTransitionCoordinator.hpp"

#include <algorithm>
#include <utility>

namespace vindrel {

WindowServerSpaceTransitionCoordinator::WindowServerSpaceTransitionCoordinator(
    Sleep sleep, Now now, std::function<void()> requestFirstInventory)
    : requestFirstInventory_(std::move(requestFirstInventory)), sleep_(std::move(sleep)), now_(std::move(now)) {}

// The lambdas hold the executor by reference, so it has to outlive their use by this coordinator.
WindowServerSpaceTransitionCoordinator::WindowServerSpaceTransitionCoordinator(
    MainExecutor& executor, std::function<void()> requestFirstInventory)
    : WindowServerSpaceTransitionCoordinator(
          [&executor](TimeInterval delay, std::function<void()> work) {
              return executor.schedule(delay, std::move(work));
          },
          [&executor] { return executor.clock().now(); }, std::move(requestFirstInventory)) {}

WindowServerSpaceTransitionCoordinator::~WindowServerSpaceTransitionCoordinator() { settlingTask_.cancel(); }

void WindowServerSpaceTransitionCoordinator::begin(bool desktopChanged) {
    const TimeInterval now = now_();
    // Only a begin() from idle opens a new barrier; later events keep its start, so they cannot
    // push the deadline back.
    if (phase_ == Phase::idle) {
        involvesDesktopChange_ = false;
        barrierStart_ = now;
    }
    if (desktopChanged) {
        involvesDesktopChange_ = true;
        ++desktopGeneration_;
    }
    // A desktop change always waits the full delay after its latest event; anything else settles within the
    // barrier, however many events follow.
    TimeInterval delay = settleDelay;
    if (!involvesDesktopChange_ && barrierStart_) {
        // For example, with a settleDelay of 3 and a barrier of 5, an event 1 after the start
        // waits 3 (capped from 4), one 4 after it waits 1, and one 6 after it waits 0.
        delay = std::min(std::max((*barrierStart_ + barrier) - now, TimeInterval{0}), settleDelay);
    }
    restartSettling(delay);
}

void WindowServerSpaceTransitionCoordinator::restartSettling(TimeInterval delay) {
    // stop() resets the phase to idle and raises the epoch, so it must run before the phase is set
    // and the epoch captured.
    stop();
    phase_ = Phase::settling;
    const std::uint64_t epoch = epoch_;
    // The handle is cancelled by every restart, by stop() and by the destructor, so the work never outlives us.
    settlingTask_ = sleep_(delay, [this, epoch] {
        // Work left from before a stop() or restart carries an older epoch and does nothing.
        if (epoch_ != epoch) return;
        settlingTask_ = {};
        // The phase is set before the request, so an inventory evaluated directly from the
        // callback is already judged as confirming.
        phase_ = Phase::confirming;
        confirmingSignature_.reset();
        if (requestFirstInventory_) requestFirstInventory_();
    });
}

// Keeps the last desktops seen and the desktop generation, so a later evaluate() can still detect
// a change.
void WindowServerSpaceTransitionCoordinator::stop() {
    ++epoch_;
    settlingTask_.cancel();
    settlingTask_ = {};
    phase_ = Phase::idle;
    confirmingSignature_.reset();
}

WindowServerSpaceTransitionCoordinator::Decision WindowServerSpaceTransitionCoordinator::evaluate(
    const std::vector<WindowRegistryWindowSeed>& windows, const std::set<std::uint64_t>& currentSpaceIDs) {
    // Both sets must be non-empty, so neither the first desktops seen nor an inventory without any
    // counts as a change.
    if (!lastCurrentSpaceIDs_.empty() && !currentSpaceIDs.empty() && lastCurrentSpaceIDs_ != currentSpaceIDs) {
        // The current desktop changed under us.
        if (phase_ == Phase::idle) {
            // While idle the change is only recorded; the inventory is still accepted below
            // without settling.
            involvesDesktopChange_ = true;
            ++desktopGeneration_;
            lastCurrentSpaceIDs_ = currentSpaceIDs;
        } else {
            const bool alreadyInvolved = involvesDesktopChange_;
            involvesDesktopChange_ = true;
            ++desktopGeneration_;
            lastCurrentSpaceIDs_ = currentSpaceIDs;
            // Only the first desktop change of a transition restarts settling here. Later ones
            // leave the phase alone, and while confirming, the space IDs in the signature take
            // part in the comparison.
            if (!alreadyInvolved) {
                restartSettling(settleDelay);
                return Decision{false, false};
            }
        }
    }
    // An empty set never replaces the last desktops seen.
    if (!currentSpaceIDs.empty()) lastCurrentSpaceIDs_ = currentSpaceIDs;

    switch (phase_) {
        case Phase::idle:
            return Decision{true, false};
        case Phase::settling:
            return Decision{false, false};
        case Phase::confirming:
            break;
    }
    Signature signature(windows, currentSpaceIDs);
    // Inventories A, B, B go as follows: A is stored, B differs and replaces it, and the second B
    // matches and returns the phase to idle.
    if (confirmingSignature_ && *confirmingSignature_ == signature) {
        phase_ = Phase::idle;
        confirmingSignature_.reset();
        return Decision{true, false};
    }
    confirmingSignature_ = std::move(signature);
    return Decision{false, true};
}

WindowServerSpaceTransitionCoordinator::Signature::Signature(const std::vector<WindowRegistryWindowSeed>& seeds,
                                                             const std::set<std::uint64_t>& spaceIDs)
    : currentSpaceIDs(spaceIDs.begin(), spaceIDs.end()) {
    windows.reserve(seeds.size());
    for (const auto& seed : seeds) {
        // Without a native number there is no key to compare, so such seeds do not affect
        // confirmation.
        if (!seed.nativeWindowNumber) continue;
        windows.push_back(StableWindowIdentity{NativeWindowKey{seed.processInstanceID, *seed.nativeWindowNumber},
                                               std::vector<std::uint64_t>(seed.spaceIDs.begin(), seed.spaceIDs.end())});
    }
    // Sorting lets the same windows listed in a different order give the same sequence; entries
    // with equal pid and number keep their input order.
    std::stable_sort(windows.begin(), windows.end(), [](const StableWindowIdentity& a, const StableWindowIdentity& b) {
        if (a.nativeKey.processInstanceID.processIdentifier != b.nativeKey.processInstanceID.processIdentifier)
            return a.nativeKey.processInstanceID.processIdentifier < b.nativeKey.processInstanceID.processIdentifier;
        return a.nativeKey.windowNumber < b.nativeKey.windowNumber;
    });
}

}  // namespace vindrel
