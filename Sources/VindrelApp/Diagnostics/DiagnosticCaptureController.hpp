#pragma once

#include <concepts>
#include <memory>
#include <optional>

#include "VindrelApp/SystemIntegration/SystemSleepNotices.hpp"
#include "VindrelCore/Diagnostics/ConcurrentDiagnosticSession.hpp"
#include "VindrelCore/Diagnostics/WindowQueryDiagnostics.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/NotificationCenter.hpp"

namespace vindrel {

template <class F>
concept DiagnosticMetricsBuilder = std::invocable<F&> && std::convertible_to<std::invoke_result_t<F&>, DiagnosticMetrics>;

// The application's one owner of the diagnostics capture, used on the main thread only. It makes one
// session per capture, attaches it to the window-query hub, stops it at its deadline or when the computer
// is about to sleep, and posts stateDidChange for every change. Its appending operations do nothing, and
// never build their metrics, unless a capture is recording.
class DiagnosticCaptureController : public std::enable_shared_from_this<DiagnosticCaptureController> {
public:
    static constexpr const char* stateDidChange = "VindrelDiagnosticCaptureStateDidChange";

    struct Dependencies {
        // Runs the deadline and the sleep stop; its clock is the uptime and date source unless one is given.
        std::shared_ptr<MainExecutor> executor;
        std::shared_ptr<const Clock> clock;
        std::shared_ptr<NotificationCenter> notificationCenter = NotificationCenter::shared();
        // None: no sleep notice stops a capture.
        std::shared_ptr<SystemSleepNotices> sleepNotices;
        WindowQueryDiagnostics* hub = &WindowQueryDiagnostics::shared();
    };

    static std::shared_ptr<DiagnosticCaptureController> create(Dependencies dependencies);
    // The application's controller, installed by the shell at launch; none before that.
    static std::shared_ptr<DiagnosticCaptureController> shared();
    static void installShared(std::shared_ptr<DiagnosticCaptureController> controller);

    DiagnosticCaptureController(const DiagnosticCaptureController&) = delete;
    DiagnosticCaptureController& operator=(const DiagnosticCaptureController&) = delete;

    // Ends a running capture first, then records from now with the given limits.
    void start(const DiagnosticRecordingLimits& limits);
    void stop(DiagnosticStopReason reason);
    void markIssue();
    // Stops and forgets the capture.
    void discard();

    // The current capture, running or finished; none before the first capture and after a discard.
    const std::shared_ptr<ConcurrentDiagnosticSession>& recording() const { return recording_; }
    bool isRecording() const { return recording_ && recording_->isRecording(); }

    template <DiagnosticMetricsBuilder F>
    std::optional<DiagnosticInteraction> begin(DiagnosticInteractionKind kind, F&& metrics) {
        if (!isRecording()) return std::nullopt;
        return beginNow(kind, metrics());
    }
    std::optional<DiagnosticInteraction> begin(DiagnosticInteractionKind kind) {
        return begin(kind, [] { return DiagnosticMetrics{}; });
    }

    template <DiagnosticMetricsBuilder F>
    void record(DiagnosticEventName name, const std::optional<DiagnosticInteraction>& interaction, F&& metrics) {
        if (!isRecording() || !interaction) return;
        recordNow(name, *interaction, metrics());
    }
    void record(DiagnosticEventName name, const std::optional<DiagnosticInteraction>& interaction) {
        record(name, interaction, [] { return DiagnosticMetrics{}; });
    }

    template <DiagnosticMetricsBuilder F>
    void finish(const std::optional<DiagnosticInteraction>& interaction, DiagnosticOutcome outcome, F&& metrics) {
        if (!isRecording() || !interaction) return;
        finishNow(*interaction, outcome, metrics());
    }
    void finish(const std::optional<DiagnosticInteraction>& interaction, DiagnosticOutcome outcome) {
        finish(interaction, outcome, [] { return DiagnosticMetrics{}; });
    }

    // Appends to the capture's one sidebar-input interaction, begun at its first event.
    template <DiagnosticMetricsBuilder F>
    void recordSidebarInput(DiagnosticEventName name, F&& metrics) {
        if (!isRecording()) return;
        if (!openSidebarInput()) return;
        recordSidebarInputNow(name, metrics());
    }

    // Notices a capture that stopped by its own rules: disarms, detaches and announces it once.
    void finishCaptureIfNeeded();

private:
    explicit DiagnosticCaptureController(Dependencies dependencies);

    std::optional<DiagnosticInteraction> beginNow(DiagnosticInteractionKind kind, DiagnosticMetrics metrics);
    void recordNow(DiagnosticEventName name, const DiagnosticInteraction& interaction, DiagnosticMetrics metrics);
    void finishNow(const DiagnosticInteraction& interaction, DiagnosticOutcome outcome, DiagnosticMetrics metrics);
    // True when the sidebar-input interaction is open and the capture still records.
    bool openSidebarInput();
    void recordSidebarInputNow(DiagnosticEventName name, DiagnosticMetrics metrics);
    bool isArmed() const { return deadlineTask_.has_value() || sleepObserver_ != nullptr; }
    void postStateDidChange();
    const Clock& clock() const { return clock_ ? *clock_ : dependencies_.executor->clock(); }

    Dependencies dependencies_;
    std::shared_ptr<const Clock> clock_;
    std::optional<DiagnosticInteraction> sidebarInput_;
    std::shared_ptr<ConcurrentDiagnosticSession> recording_;
    std::optional<ScheduledWork> deadlineTask_;
    std::unique_ptr<SystemSleepNotices::Observation> sleepObserver_;
};

}  // namespace vindrel
