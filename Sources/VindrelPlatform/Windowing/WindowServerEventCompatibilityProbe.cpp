/*
 * Runs one probe at a time to see whether the required notifications arrive. start opens two
 * panels, subscribes to them and provokes events; consume collects what comes back. A run ends in
 * finish, through a complete set, a failed subscription or the timeout, or in stop, which drops
 * the completion without calling it. epoch_ changes with every stop, so a late timeout cannot
 * touch a newer run.
 */
#include "VindrelPlatform/Windowing/WindowServerEventCompatibilityProbe.hpp"

#include <algorithm>

#include "VindrelCore/Domain/Models/VindrelProduct.hpp"
#include "VindrelPlatform/Windowing/WindowServerClientError.hpp"

namespace vindrel {

namespace {
using Kind = WindowServerEvent::Kind;
const std::set<Kind> requiredKinds{Kind::windowCreated, Kind::windowMoved, Kind::windowResized};
}  // namespace

WindowServerEventCompatibilityProbe::WindowServerEventCompatibilityProbe(ProbePanelInterface& panels,
                                                                         MainExecutor& executor)
    : panels_(panels), executor_(executor) {}

std::shared_ptr<WindowServerEventCompatibilityProbe> WindowServerEventCompatibilityProbe::create(
    ProbePanelInterface& panels, MainExecutor& executor) {
    // make_shared cannot reach the private constructor. Shared ownership is needed because start
    // calls weak_from_this.
    return std::shared_ptr<WindowServerEventCompatibilityProbe>(new WindowServerEventCompatibilityProbe(panels, executor));
}

ProbePanelOptions WindowServerEventCompatibilityProbe::panelOptions() const {
    ProbePanelOptions options;
    options.contentRect = WindowFrame{-20000, -20000, 2, 2};
    // A borderless, non-activating panel.
    options.styleMask = 0x80;
    options.title = std::string(VindrelProduct::displayName) + " Window Event Probe";
    options.alphaValue = 0.01;
    options.isOpaque = false;
    options.hidesOnDeactivate = false;
    // On every desktop, out of the window cycle.
    options.collectionBehavior = 65;
    return options;
}

std::optional<std::uint32_t> WindowServerEventCompatibilityProbe::anchorWindowID() const {
    if (!subscriptionAnchor_) return std::nullopt;
    return panels_.windowNumber(*subscriptionAnchor_);
}

void WindowServerEventCompatibilityProbe::start(WindowServerProviding& provider, TimeInterval timeoutSeconds,
                                                Completion completion) {
    // Ends a run still in progress without calling its completion, so the new one begins with no
    // panels or events left over.
    stop();
    completion_ = std::move(completion);
    try {
        // This first panel is subscribed before the probed one exists, so a subscription is
        // already in place when the second panel's creation is announced.
        subscriptionAnchor_ = panels_.createPanel(panelOptions());
        provider.subscribe({panels_.windowNumber(*subscriptionAnchor_)});
        panel_ = panels_.createPanel(panelOptions());
        windowID_ = panels_.windowNumber(*panel_);
        provider.subscribe({*windowID_});
    } catch (const WindowServerClientError& error) {
        // A typed error keeps its own reason, while the handler below has none to pass on. finish
        // also closes the panels made before the failure.
        finish(Failure{error.reason(), "compatibility-probe-subscribe-" + error.description()});
        return;
    } catch (const std::exception& error) {
        finish(Failure{WindowEngineUnavailableReason::eventProbeFailed,
                       std::string("compatibility-probe-subscribe-") + error.what()});
        return;
    }
    panels_.orderFrontRegardless(*panel_);
    // The origin shifts by 10 and the size grows by 1 each way from panelOptions, so both calls
    // are real changes that can produce events.
    panels_.setFrameOrigin(*panel_, -19990, -19990);
    panels_.setContentSize(*panel_, 3, 3);
    task_ = spawn(executor_, timeout(weak_from_this(), epoch_, timeoutSeconds),
                  SpawnOptions{.owner = weak_from_this(), .label = "event-compatibility-probe-timeout"});
}

Task<void> WindowServerEventCompatibilityProbe::timeout(std::weak_ptr<WindowServerEventCompatibilityProbe> probe,
                                                        std::uint64_t epoch, TimeInterval seconds) {
    const auto slept = co_await sleepFor(seconds);
    if (!slept) co_return;
    // The weak pointer keeps a sleeping timeout from holding the probe alive. A probe that is
    // gone, stopped or in a later epoch ends this quietly.
    auto strong = probe.lock();
    if (!strong || currentStopToken().stop_requested() || strong->epoch_ != epoch) co_return;
    strong->timedOut(epoch);
}

void WindowServerEventCompatibilityProbe::timedOut(std::uint64_t) {
    std::string missing;
    // Case names in ascending order.
    std::set<std::string> names;
    for (const Kind kind : requiredKinds) {
        if (events_.count(kind) == 0) names.insert(std::string(toString(kind)));
    }
    // If only windowMoved arrived, the detail reads missing-events-windowCreated,windowResized.
    for (const auto& name : names) missing += (missing.empty() ? "" : ",") + name;
    finish(Failure{WindowEngineUnavailableReason::eventProbeFailed, "missing-events-" + missing});
}

bool WindowServerEventCompatibilityProbe::consume(const WindowServerEvent& event) {
    // Events of the anchor are claimed but not counted, so they cannot complete the probe.
    if (subscriptionAnchor_ && event.windowID == panels_.windowNumber(*subscriptionAnchor_)) return true;
    if (!windowID_ || event.windowID != *windowID_) return false;
    events_.insert(event.kind);
    const bool complete = std::all_of(requiredKinds.begin(), requiredKinds.end(),
                                      [&](Kind kind) { return events_.count(kind) != 0; });
    if (complete) finish(std::nullopt);
    return true;
}

void WindowServerEventCompatibilityProbe::finish(const std::optional<Failure>& result) {
    // Taken out first because stop clears completion_. It is called last, when the panels are
    // closed and the state is empty, so it may start another probe at once.
    auto completion = std::move(completion_);
    completion_ = nullptr;
    stop();
    if (completion) completion(result);
}

void WindowServerEventCompatibilityProbe::stop() {
    ++epoch_;
    task_.cancel();
    task_ = {};
    completion_ = nullptr;
    // Each panel is reset once closed, so calling stop again closes nothing twice.
    if (panel_) {
        panels_.orderOut(*panel_);
        panels_.close(*panel_);
        panel_.reset();
    }
    if (subscriptionAnchor_) {
        panels_.close(*subscriptionAnchor_);
        subscriptionAnchor_.reset();
    }
    windowID_.reset();
    events_.clear();
}

}  // namespace vindrel
