#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "VindrelCore/Domain/Models/NativeWindowKey.hpp"
#include "VindrelCore/Domain/Windowing/WindowRegistryWindowSeed.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"

namespace vindrel {

// Keeps the registry from deleting windows while the desktops move. A desktop event begins a transition: after
// the desktop settles (0.5 s, or less when the current desktop did not change, within a 1 s barrier) the first
// inventory is asked for, and removals are allowed again only once two consecutive inventories show the same
// current desktops and the same windows on the same desktops. The counters tell collaborators that a
// transition began, restarted or saw a change of the current desktop while they awaited something. Main thread.
class WindowServerSpaceTransitionCoordinator {
public:
    // Runs `work` after `delay` on the main thread unless the handle is cancelled first.
    using Sleep = std::function<ScheduledWork(TimeInterval delay, std::function<void()> work)>;
    // Monotonic seconds.
    using Now = std::function<TimeInterval()>;

    static constexpr TimeInterval settleDelay = 0.5;
    static constexpr TimeInterval barrier = 1.0;
    static constexpr std::string_view firstPassReason = "space-stability-first-pass";
    static constexpr std::string_view confirmationReason = "space-stability-confirmation";
    // How long after a confirming inventory the next one is asked for.
    static constexpr TimeInterval confirmationDelay = 0.080;

    struct Decision {
        // The inventory may remove the windows it does not list.
        bool allowsRemoval = false;
        // Another inventory is needed to confirm this one.
        bool needsConfirmation = false;

        bool operator==(const Decision&) const = default;
    };

    WindowServerSpaceTransitionCoordinator(Sleep sleep, Now now, std::function<void()> requestFirstInventory);
    // Waits and reads the time on the executor.
    WindowServerSpaceTransitionCoordinator(MainExecutor& executor, std::function<void()> requestFirstInventory);
    ~WindowServerSpaceTransitionCoordinator();
    WindowServerSpaceTransitionCoordinator(const WindowServerSpaceTransitionCoordinator&) = delete;
    WindowServerSpaceTransitionCoordinator& operator=(const WindowServerSpaceTransitionCoordinator&) = delete;

    // A desktop event arrived; `desktopChanged` when it means a change of the current desktop.
    void begin(bool desktopChanged);
    // Judges an inventory's windows and current desktops.
    Decision evaluate(const std::vector<WindowRegistryWindowSeed>& windows, const std::set<std::uint64_t>& currentSpaceIDs);
    // Cancels settling and ends the transition; the counters and the last desktops stay.
    void stop();

    bool isTransitioning() const { return phase_ != Phase::idle; }
    std::uint64_t epoch() const { return epoch_; }
    std::uint64_t desktopGeneration() const { return desktopGeneration_; }
    bool involvesDesktopChange() const { return involvesDesktopChange_; }

private:
    enum class Phase { confirming, idle, settling };

    struct StableWindowIdentity {
        NativeWindowKey nativeKey;
        std::vector<std::uint64_t> spaceIDs;
        bool operator==(const StableWindowIdentity&) const = default;
    };
    struct Signature {
        std::vector<std::uint64_t> currentSpaceIDs;
        std::vector<StableWindowIdentity> windows;
        bool operator==(const Signature&) const = default;

        Signature(const std::vector<WindowRegistryWindowSeed>& seeds, const std::set<std::uint64_t>& currentSpaceIDs);
    };

    void restartSettling(TimeInterval delay);

    std::function<void()> requestFirstInventory_;
    Sleep sleep_;
    Now now_;
    std::optional<TimeInterval> barrierStart_;
    Phase phase_ = Phase::idle;
    // The signature a confirming inventory must repeat; none right after settling.
    std::optional<Signature> confirmingSignature_;
    std::uint64_t epoch_ = 0;
    ScheduledWork settlingTask_;
    std::uint64_t desktopGeneration_ = 0;
    bool involvesDesktopChange_ = false;
    std::set<std::uint64_t> lastCurrentSpaceIDs_;
};

}  // namespace vindrel
