#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "VindrelCore/Diagnostics/ConcurrentDiagnosticSession.hpp"
#include "VindrelCore/Diagnostics/WindowQueryDiagnosticKind.hpp"
#include "VindrelCore/Support/Clock.hpp"

namespace vindrel {

// One traced window-server query: it keeps its session alive and appends through the session's lock,
// so it may travel across threads. Once the session has stopped, nothing it does changes anything.
struct WindowQueryDiagnosticTrace {
    std::shared_ptr<ConcurrentDiagnosticSession> session;
    DiagnosticInteraction interaction;

    // The hub's clock, read inside the session's lock.
    const Clock* uptime = &SystemClock::shared();

    void record(DiagnosticEventName name, DiagnosticMetrics metrics = {}) const;
    void finish(DiagnosticOutcome outcome) const;
};

// The process-wide hub through which window-server tracking, on its own worker, times each query into
// the current capture. It refers to the capture's session weakly; its lock guards that reference only
// and is always released before a session's lock is taken.
class WindowQueryDiagnostics {
public:
    // Detached. Traces read the given clock, the system uptime but in tests that drive a manual clock.
    explicit WindowQueryDiagnostics(const Clock& uptime = SystemClock::shared());
    WindowQueryDiagnostics(const WindowQueryDiagnostics&) = delete;
    WindowQueryDiagnostics& operator=(const WindowQueryDiagnostics&) = delete;

    static WindowQueryDiagnostics& shared();

    void setSession(const std::shared_ptr<ConcurrentDiagnosticSession>& session);
    // Detaches only when the attached session is this very one, so a late clear never detaches a newer one.
    void clearSession(const std::shared_ptr<ConcurrentDiagnosticSession>& session);
    // Nothing when no recording session is attached or the session refuses the start.
    std::optional<WindowQueryDiagnosticTrace> begin(WindowQueryDiagnosticKind kind) const;

private:
    const Clock* uptime_;
    mutable std::mutex lock_;
    std::weak_ptr<ConcurrentDiagnosticSession> session_;
};

}  // namespace vindrel
