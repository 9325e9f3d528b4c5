#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "VindrelCore/Support/Clock.hpp"

namespace vindrel {

class PointerMonitorInterface;
class WorkspaceInterface;

// Tells the hold gesture when the user did something that makes a hidden hold obsolete: a click at or after
// the shortcut press, or (while the source is prepared) another application coming to the front. One watch
// at a time, each with its generation, so a late delivery after a stop or a new start does nothing.
// Main thread only; shared ownership, as the observers' handler holds it weakly.
class RecentHoldPreparationInputMonitor : public std::enable_shared_from_this<RecentHoldPreparationInputMonitor> {
public:
    // A mouse button went down; seconds of uptime, the time base of a shortcut press.
    struct PointerDown {
        TimeInterval at = 0;
    };
    struct ApplicationActivated {
        std::int32_t processIdentifier = 0;
    };
    using Input = std::variant<PointerDown, ApplicationActivated>;
    using InputHandler = std::function<void(const Input&)>;
    using StopObserving = std::function<void()>;
    // Installs the observers; the answer removes them.
    using Observe = std::function<StopObserving(InputHandler)>;
    using FrontmostProcessIdentifier = std::function<std::optional<std::int32_t>()>;
    // Installs a watch over mouse presses on this program's own windows; the answer removes it.
    using LocalMouseDowns = std::function<StopObserving(std::function<void(TimeInterval)>)>;

    // `applicationBehindOwnWindows`: the application our own windows stand in front of. When a watch starts
    // with our own window in front (a panel that is closing), the window manager refocuses that application as
    // the window goes, which is no choice of the user's. Empty: no such hand-back is expected.
    static std::shared_ptr<RecentHoldPreparationInputMonitor> make(
        FrontmostProcessIdentifier frontmostProcessIdentifier, std::int32_t ownProcessIdentifier, Observe observe,
        FrontmostProcessIdentifier applicationBehindOwnWindows = {});
    // The application's watch: the workspace's frontmost application, its activations, the pointer monitor and
    // Qt's presses on our windows, whose X server times `serverTimeToUptime` converts (the keyboard backend's);
    // the application behind our own windows is the last other one the workspace brought to the front, first
    // the one `initialFrontmost` answers when the watch begins (the workspace's frontmost when not given).
    static std::shared_ptr<RecentHoldPreparationInputMonitor> live(
        std::shared_ptr<WorkspaceInterface> workspace, std::shared_ptr<PointerMonitorInterface> pointerMonitor,
        std::int32_t ownProcessIdentifier, std::function<TimeInterval(std::uint32_t serverTime)> serverTimeToUptime,
        const FrontmostProcessIdentifier& initialFrontmost = {});
    // The workspace's frontmost application's process; none when there is none.
    static FrontmostProcessIdentifier frontmostProcess(std::shared_ptr<WorkspaceInterface> workspace);
    RecentHoldPreparationInputMonitor(const RecentHoldPreparationInputMonitor&) = delete;
    RecentHoldPreparationInputMonitor& operator=(const RecentHoldPreparationInputMonitor&) = delete;

    // Replaces any earlier watch; `superseded` runs at most once for this watch.
    void start(TimeInterval startedAt, bool observesApplicationChanges, std::function<void()> superseded);
    // Ends the watch without calling anything.
    void stop();
    bool isWatching() const { return static_cast<bool>(stopObserving_); }

    // The system's observers: clicks elsewhere (the pointer monitor, own windows excluded), clicks on our own
    // windows (`localMouseDowns`) and the workspace's frontmost-application changes. Each part may be absent.
    static Observe observeSystemInput(std::shared_ptr<PointerMonitorInterface> pointerMonitor,
                                      std::shared_ptr<WorkspaceInterface> workspace, LocalMouseDowns localMouseDowns);
    // Mouse presses on this program's Qt windows, their event time (X server milliseconds) turned into uptime.
    static LocalMouseDowns qtMouseDowns(std::function<TimeInterval(std::uint32_t serverTime)> toUptime);

private:
    // The front a watch starts from: the application in front, and the one a closing window of ours hands back to.
    struct Front {
        std::optional<std::int32_t> frontmost;
        std::optional<std::int32_t> handBack;
    };

    RecentHoldPreparationInputMonitor(FrontmostProcessIdentifier frontmostProcessIdentifier,
                                      std::int32_t ownProcessIdentifier, Observe observe,
                                      FrontmostProcessIdentifier applicationBehindOwnWindows);
    void handle(const Input& input, std::uint64_t generation, TimeInterval startedAt, bool observesApplicationChanges,
                const Front& initial, const std::function<void()>& superseded);
    void removeObservers();

    FrontmostProcessIdentifier frontmostProcessIdentifier_;
    std::int32_t ownProcessIdentifier_;
    Observe observe_;
    FrontmostProcessIdentifier applicationBehindOwnWindows_;
    StopObserving stopObserving_;
    std::uint64_t generation_ = 0;
};

}  // namespace vindrel
