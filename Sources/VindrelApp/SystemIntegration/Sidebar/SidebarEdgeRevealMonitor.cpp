/*
 * Turns pointer movement into edge contacts and, when the caller's check agrees, into a reveal.
 * Tap events mark a shared context on the tap's thread, the coalescing signal wakes the main
 * executor, and handlePointerEvents() drains the context into one tick(). The fallback timer
 * reaches the same tick() without an event time. A tick reads the pointer, refreshes the display
 * frames when due, tests for the edge and passes the result to updateTrigger(). Queued work holds
 * the monitor weakly, and a tick still queued at stop() does nothing.
 */
#include "VindrelApp/SystemIntegration/Sidebar/SidebarEdgeRevealMonitor.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "VindrelApp/Panels/Sidebar/SidebarPerformanceTelemetry.hpp"
#include "VindrelCore/Domain/Sidebar/SidebarEdgeRevealHitTest.hpp"
#include "VindrelCore/Support/LogFormat.hpp"

namespace vindrel {

std::shared_ptr<SidebarEdgeRevealMonitor> SidebarEdgeRevealMonitor::create(double revealWidth, SidebarScreenEdge screenEdge,
                                                                           PointerStateDidChange pointerStateDidChange,
                                                                           ShouldReveal shouldReveal, Reveal reveal,
                                                                           Environment environment) {
    std::shared_ptr<SidebarEdgeRevealMonitor> monitor(
        new SidebarEdgeRevealMonitor(revealWidth, screenEdge, std::move(pointerStateDidChange), std::move(shouldReveal),
                                     std::move(reveal), std::move(environment)));
    // The signal's handler needs a weak pointer to the monitor, which exists only once a
    // shared_ptr owns it, so this cannot move into the constructor. The tap context is built from
    // the signal and must follow it.
    monitor->pointerEventSource_ = CoalescingSignal::create(*monitor->environment_.executor,
                                                            [weak = monitor->weak_from_this()] {
                                                                if (const auto self = weak.lock()) self->handlePointerEvents();
                                                            });
    monitor->eventTapContext_ = std::make_shared<SidebarEdgeEventTapContext>(monitor->pointerEventSource_);
    return monitor;
}

SidebarEdgeRevealMonitor::SidebarEdgeRevealMonitor(double revealWidth, SidebarScreenEdge screenEdge,
                                                   PointerStateDidChange pointerStateDidChange, ShouldReveal shouldReveal,
                                                   Reveal reveal, Environment environment)
    : revealWidth_(revealWidth),
      screenEdge_(screenEdge),
      pointerStateDidChange_(std::move(pointerStateDidChange)),
      shouldReveal_(std::move(shouldReveal)),
      reveal_(std::move(reveal)),
      environment_(std::move(environment)),
      diagnosticLastTime_(-std::numeric_limits<TimeInterval>::infinity()),
      mainThread_(std::this_thread::get_id()) {
    displayFrames_ = currentDisplayFrames();
}

// stop() asks for no shared reference to the monitor, so it can run here, where none can be
// obtained any more.
SidebarEdgeRevealMonitor::~SidebarEdgeRevealMonitor() { stop(); }

void SidebarEdgeRevealMonitor::start() {
    // A stopped monitor stays stopped: stop() cancels the pointer signal, which only create()
    // makes.
    if (isStarted_ || wasStopped_) return;
    isStarted_ = true;
    startEventTap();
    startFallbackTimer();
    observeScreenChanges();
}

void SidebarEdgeRevealMonitor::startEventTap() {
    // The tap's handler owns the context and not the monitor, so an event that arrives while the
    // monitor is going away still has a live object to signal.
    if (environment_.pointerEvents) {
        // The tap's thread only records and signals; every decision waits for the main thread.
        eventTap_ = environment_.pointerEvents->createTap([context = eventTapContext_](TimeInterval time, std::uint32_t type) {
            context->signal(time, PointerEventType::isPressed(type), type);
        });
    }
    if (eventTap_) {
        eventTap_->setEnabled(true);
        logger_.info("Pointer event tap started");
    } else {
        logger_.error("Could not create pointer event tap; using fallback polling");
    }
}

// Taking a plain function pointer rules out captures: the work can reach the monitor only through
// the reference passed in, which the lock keeps alive for the call.
void SidebarEdgeRevealMonitor::postToSelf(void (*work)(SidebarEdgeRevealMonitor&)) {
    environment_.executor->post([weak = weak_from_this(), work] {
        if (const auto self = weak.lock()) work(*self);
    });
}

void SidebarEdgeRevealMonitor::startFallbackTimer() {
    fallbackTimer_ = environment_.executor->schedule(pollInterval, [weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self || !self->isStarted_) return;
        // Each run arms the next one, so the poll lasts until stop() clears isStarted_ or the
        // monitor is gone.
        self->startFallbackTimer();
        self->postToSelf([](SidebarEdgeRevealMonitor& monitor) { monitor.tick(std::nullopt, false); });
    });
}

void SidebarEdgeRevealMonitor::observeScreenChanges() {
    if (!environment_.screens) return;
    screenParametersObserver_ = environment_.screens->addScreenChangeObserver([weak = weak_from_this()] {
        if (const auto self = weak.lock()) {
            // The reread is posted to the executor rather than done inside the observer callback.
            self->postToSelf([](SidebarEdgeRevealMonitor& monitor) { monitor.displayFrames_ = monitor.currentDisplayFrames(); });
        }
    });
}

void SidebarEdgeRevealMonitor::handlePointerEvents() {
    postToSelf([](SidebarEdgeRevealMonitor& monitor) {
        const auto consumed = monitor.eventTapContext_->consume();
        monitor.recordPointerSample(consumed.time, consumed.count, consumed.type);
        monitor.tick(consumed.time, consumed.hadPressedEvent);
    });
}

void SidebarEdgeRevealMonitor::tick(std::optional<TimeInterval> eventTime, bool hadPressedEvent) {
    if (!isStarted_) return;
    // A disabled tap sends no events to wake the monitor, but the poll also comes through here, so
    // the tap is switched back on at the next poll at the latest.
    if (eventTap_ && !eventTap_->isEnabled()) {
        eventTap_->setEnabled(true);
        logger_.info("Pointer event tap re-enabled");
    }
    // Position and buttons in one reading, which a platform may answer without asking while nothing moved.
    const PointerState pointer = environment_.screens ? environment_.screens->polledPointer() : PointerState{};
    const ScreenPoint location = pointer.location;
    // The previous tick chooses the band. With a reveal width of 4, a pointer 10 units from the
    // edge starts no contact, but it keeps one that has begun, up to 16 units.
    const double band = wasAtEdge_ ? contactBandWidth : revealWidth_;
    // This comes before the edge test so that the test sees the refreshed frames: an edge that has
    // gained a neighbour is no longer outer.
    revalidateDisplaysAtAnEdge(location, band);
    const bool isAtEdge =
        SidebarEdgeRevealHitTest::isAtOuterEdge(location.x, location.y, displayFrames_, band, screenEdge_);
    // A button pressed and released within one burst already reads as up in the polled state; the
    // flag from the tap keeps that press.
    const bool isMouseButtonPressed = hadPressedEvent || pointer.isAnyButtonPressed;
    updateTrigger(isAtEdge, location, eventTime, isMouseButtonPressed);
}

void SidebarEdgeRevealMonitor::updateTrigger(bool isAtEdge, ScreenPoint mouseLocation,
                                             std::optional<TimeInterval> eventTime, bool isMouseButtonPressed) {
    // Called on every tick, changed or not, and before any reveal; the log line below is for
    // transitions only.
    if (pointerStateDidChange_) pointerStateDidChange_(isAtEdge, mouseLocation);
    if (isAtEdge != wasAtEdge_) {
        wasAtEdge_ = isAtEdge;
        logger_.debug(LogFormat::render("Pointer edge state changed: %{bool}d, x=%f, y=%f",
                                        {isAtEdge, mouseLocation.x, mouseLocation.y}));
    }
    // The check is also asked away from the edge, which is how a trigger that keeps state learns
    // that a contact has ended. With no check, nothing is revealed.
    if (!shouldReveal_ || !shouldReveal_(isAtEdge, isMouseButtonPressed)) return;
    logger_.info(std::string("Sidebar edge reveal triggered source=") + (eventTime ? "pointer-event" : "poll"));
    // Only a tap event has a time to measure from: one stamped 10.000 and handled at 10.012
    // records 0.012 s. A stamp later than the clock counts as zero.
    if (eventTime) {
        SidebarPerformanceTelemetry::recordEdgeTrigger(std::max(0.0, environment_.executor->clock().now() - *eventTime));
    }
    if (reveal_) reveal_();
}

void SidebarEdgeRevealMonitor::recordPointerSample(std::optional<TimeInterval> time, std::int64_t count,
                                                   std::uint32_t type) {
    if (count <= 0 || !environment_.diagnostics) return;
    const auto controller = environment_.diagnostics();
    // isRecording() has to be checked first, because recording() is dereferenced right after.
    if (!controller || !controller->isRecording()) return;
    const Uuid session = controller->recording()->sessionID();
    // An empty diagnosticSession_ differs from every session, so the first sample also takes this
    // path. Setting the last time to minus infinity lets the first move of a session through the
    // throttle.
    if (diagnosticSession_ != session) {
        diagnosticSession_ = session;
        diagnosticRawCount_ = 0;
        diagnosticSampleCount_ = 0;
        diagnosticLastTime_ = -std::numeric_limits<TimeInterval>::infinity();
    }
    // Raw events are counted before the throttle, so skipped moves still show in the total. Bursts
    // of 3, 2 and 4 moves at 0, 20 and 60 ms end with a raw count of 9 and a sample count of 2,
    // because the one at 20 ms falls within the 50 ms interval.
    diagnosticRawCount_ += count;
    const TimeInterval now = environment_.executor->clock().now();
    // Other event types pass at once, but they also set the last time and so delay the next
    // recorded move.
    if (type == PointerEventType::mouseMoved && now - diagnosticLastTime_ < moveSampleInterval) return;
    diagnosticLastTime_ = now;
    ++diagnosticSampleCount_;
    controller->recordSidebarInput(DiagnosticEventName::pointerObserved, [&] {
        DiagnosticMetrics metrics{{DiagnosticMetric::rawEventCount, static_cast<double>(diagnosticRawCount_)},
                                  {DiagnosticMetric::sampledEventCount, static_cast<double>(diagnosticSampleCount_)},
                                  {DiagnosticMetric::eventType, static_cast<double>(type)},
                                  {DiagnosticMetric::isMainThread, std::this_thread::get_id() == mainThread_ ? 1.0 : 0.0}};
        if (time) {
            metrics.set(DiagnosticMetric::eventTimestampMs, std::max(0.0, *time * 1000));
            metrics.set(DiagnosticMetric::eventAgeMs, std::max(0.0, (now - *time) * 1000));
        }
        return metrics;
    });
}

// A monitor can come or go without any notice (a client setting or deleting one), and an edge is outer or inner
// only by its neighbours. So when the pointer reaches some display's edge on the chosen side, and then at most
// once a second while it stays there, the displays are read again; elsewhere the pointer costs no request.
void SidebarEdgeRevealMonitor::revalidateDisplaysAtAnEdge(ScreenPoint location, double band) {
    // Each frame is tested alone, as if it had no neighbours, so inner edges count too. An inner
    // edge is where the loss of a display would make an outer one.
    const bool atSomeEdge = std::any_of(displayFrames_.begin(), displayFrames_.end(), [&](const WindowFrame& frame) {
        return SidebarEdgeRevealHitTest::isAtOuterEdge(location.x, location.y, {frame}, band, screenEdge_);
    });
    const TimeInterval now = environment_.executor->clock().now();
    // Arriving at an edge at 10.0 s reads the displays at once; ticks before 11.0 s skip the read
    // and the first one from then on repeats it. Leaving and coming back reads again even within
    // that second.
    const bool due = atSomeEdge && (!wasAtSomeEdge_ || now - displaysReadAt_ >= displayRevalidationInterval);
    wasAtSomeEdge_ = atSomeEdge;
    if (!due) return;
    displaysReadAt_ = now;
    displayFrames_ = currentDisplayFrames();
}

std::vector<WindowFrame> SidebarEdgeRevealMonitor::currentDisplayFrames() const {
    std::vector<WindowFrame> frames;
    if (!environment_.screens) return frames;
    for (const auto& screen : environment_.screens->screens()) frames.push_back(screen.frame);
    return frames;
}

void SidebarEdgeRevealMonitor::stop() {
    // This makes the destructor's call do nothing after an explicit stop(). A monitor that was
    // never started is not marked as stopped, so it can still be started.
    if (!isStarted_) return;
    isStarted_ = false;
    wasStopped_ = true;
    fallbackTimer_.cancel();
    fallbackTimer_ = ScheduledWork();
    if (screenParametersObserver_ != 0 && environment_.screens) environment_.screens->removeObserver(screenParametersObserver_);
    screenParametersObserver_ = 0;
    // The tap is shut down before the signal that it feeds is cancelled.
    if (eventTap_) {
        eventTap_->setEnabled(false);
        eventTap_->invalidate();
        eventTap_.reset();
    }
    pointerEventSource_->cancel();
}

}  // namespace vindrel
