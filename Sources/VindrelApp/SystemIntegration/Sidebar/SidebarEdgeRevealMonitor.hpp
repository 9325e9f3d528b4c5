#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "VindrelApp/Diagnostics/DiagnosticCaptureController.hpp"
#include "VindrelApp/SystemIntegration/Sidebar/SidebarEdgeEventTapContext.hpp"
#include "VindrelCore/Domain/Models/ScreenSpace.hpp"
#include "VindrelCore/Domain/Models/WindowFrame.hpp"
#include "VindrelCore/Domain/Settings/SettingsEnumerations.hpp"
#include "VindrelCore/Support/CoalescingSignal.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/Uuid.hpp"
#include "VindrelPlatform/System/ObservationToken.hpp"
#include "VindrelPlatform/System/PointerEventSource.hpp"
#include "VindrelPlatform/System/Screens.hpp"

namespace vindrel {

// Watches the pointer for contact with the outer edge of the display arrangement on one side. Pointer events
// from a listen-only tap are merged into one main-thread tick per burst, and a 0.25 s poll ticks whether or not
// the tap exists. Each tick reports the pointer to the sidebar and asks whether this contact reveals it. Main
// thread, except the tap's signal. Started once and stopped once; the coordinator makes a new one each time.
class SidebarEdgeRevealMonitor : public std::enable_shared_from_this<SidebarEdgeRevealMonitor> {
public:
    using PointerStateDidChange = std::function<void(bool isAtEdge, ScreenPoint location)>;
    using ShouldReveal = std::function<bool(bool isAtEdge, bool isMouseButtonPressed)>;
    using Reveal = std::function<void()>;

    static constexpr TimeInterval pollInterval = 0.25;
    static constexpr TimeInterval displayRevalidationInterval = 1.0;
    // Moves are recorded for diagnostics at most this often; other events always.
    static constexpr TimeInterval moveSampleInterval = 0.05;
    // While the pointer is at the edge, the band widens so that a small wobble keeps the contact.
    static constexpr double contactBandWidth = 16;

    struct Environment {
        // Runs every tick and gives the uptime; must outlive the monitor.
        MainExecutor* executor = nullptr;
        std::shared_ptr<Screens> screens;
        // None: no tap, the poll alone.
        std::shared_ptr<PointerEventSource> pointerEvents;
        std::function<std::shared_ptr<DiagnosticCaptureController>()> diagnostics = &DiagnosticCaptureController::shared;
    };

    // Reads the display frames once.
    static std::shared_ptr<SidebarEdgeRevealMonitor> create(double revealWidth, SidebarScreenEdge screenEdge,
                                                            PointerStateDidChange pointerStateDidChange,
                                                            ShouldReveal shouldReveal, Reveal reveal,
                                                            Environment environment);
    ~SidebarEdgeRevealMonitor();
    SidebarEdgeRevealMonitor(const SidebarEdgeRevealMonitor&) = delete;
    SidebarEdgeRevealMonitor& operator=(const SidebarEdgeRevealMonitor&) = delete;

    void start();
    void stop();

    double revealWidth() const { return revealWidth_; }
    SidebarScreenEdge screenEdge() const { return screenEdge_; }
    bool isStarted() const { return isStarted_; }
    bool hasEventTap() const { return eventTap_ != nullptr; }
    bool hasFallbackTimer() const { return fallbackTimer_.isValid(); }
    bool isObservingScreens() const { return screenParametersObserver_ != 0; }
    const std::vector<WindowFrame>& displayFrames() const { return displayFrames_; }

private:
    SidebarEdgeRevealMonitor(double revealWidth, SidebarScreenEdge screenEdge, PointerStateDidChange pointerStateDidChange,
                             ShouldReveal shouldReveal, Reveal reveal, Environment environment);

    void startEventTap();
    void startFallbackTimer();
    void observeScreenChanges();
    void handlePointerEvents();
    void tick(std::optional<TimeInterval> eventTime, bool hadPressedEvent);
    void updateTrigger(bool isAtEdge, ScreenPoint mouseLocation, std::optional<TimeInterval> eventTime,
                       bool isMouseButtonPressed);
    void recordPointerSample(std::optional<TimeInterval> time, std::int64_t count, std::uint32_t type);
    std::vector<WindowFrame> currentDisplayFrames() const;
    void revalidateDisplaysAtAnEdge(ScreenPoint location, double band);
    // Runs the work on the main executor while this monitor lives.
    void postToSelf(void (*work)(SidebarEdgeRevealMonitor&));

    double revealWidth_;
    SidebarScreenEdge screenEdge_;
    PointerStateDidChange pointerStateDidChange_;
    ShouldReveal shouldReveal_;
    Reveal reveal_;
    Environment environment_;
    std::shared_ptr<CoalescingSignal> pointerEventSource_;
    std::shared_ptr<SidebarEdgeEventTapContext> eventTapContext_;
    ScheduledWork fallbackTimer_;
    std::shared_ptr<PointerEventTap> eventTap_;
    ObservationToken screenParametersObserver_ = 0;
    std::vector<WindowFrame> displayFrames_;
    std::optional<Uuid> diagnosticSession_;
    std::int64_t diagnosticRawCount_ = 0;
    std::int64_t diagnosticSampleCount_ = 0;
    TimeInterval diagnosticLastTime_;
    bool wasAtEdge_ = false;
    bool wasAtSomeEdge_ = false;
    TimeInterval displaysReadAt_ = 0;
    bool isStarted_ = false;
    bool wasStopped_ = false;
    std::thread::id mainThread_;
    const Logger logger_{"SidebarEdgeReveal"};
};

}  // namespace vindrel
