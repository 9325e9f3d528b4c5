#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "VindrelCore/Domain/Models/WindowEngineStatus.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/System/ProbePanelInterface.hpp"
#include "VindrelPlatform/Windowing/WindowServerEvent.hpp"
#include "VindrelPlatform/Windowing/WindowServerProviding.hpp"

namespace vindrel {

// Proves at run time that window-server notifications really arrive before the registry relies on them: a
// tiny panel far off screen is subscribed, moved and resized, and its created, moved and resized events must
// arrive before the timeout. Main thread; reused for every probe.
class WindowServerEventCompatibilityProbe : public std::enable_shared_from_this<WindowServerEventCompatibilityProbe> {
public:
    struct Failure {
        WindowEngineUnavailableReason reason;
        std::string detail;
        bool operator==(const Failure&) const = default;
    };
    // Empty on success.
    using Completion = std::function<void(const std::optional<Failure>&)>;

    static std::shared_ptr<WindowServerEventCompatibilityProbe> create(ProbePanelInterface& panels,
                                                                       MainExecutor& executor);

    void start(WindowServerProviding& provider, TimeInterval timeout, Completion completion);
    // True when the event belongs to the probe (the caller then drops it).
    bool consume(const WindowServerEvent& event);
    void stop();

    bool isRunning() const { return static_cast<bool>(completion_); }
    std::optional<std::uint32_t> windowID() const { return windowID_; }
    std::optional<std::uint32_t> anchorWindowID() const;

private:
    WindowServerEventCompatibilityProbe(ProbePanelInterface& panels, MainExecutor& executor);
    ProbePanelOptions panelOptions() const;
    void finish(const std::optional<Failure>& result);
    void timedOut(std::uint64_t epoch);
    static Task<void> timeout(std::weak_ptr<WindowServerEventCompatibilityProbe> probe, std::uint64_t epoch,
                              TimeInterval seconds);

    ProbePanelInterface& panels_;
    MainExecutor& executor_;
    std::optional<ProbePanelID> subscriptionAnchor_;
    std::optional<ProbePanelID> panel_;
    std::optional<std::uint32_t> windowID_;
    std::set<WindowServerEvent::Kind> events_;
    TaskHandle<void> task_;
    std::uint64_t epoch_ = 0;
    Completion completion_;
};

}  // namespace vindrel
