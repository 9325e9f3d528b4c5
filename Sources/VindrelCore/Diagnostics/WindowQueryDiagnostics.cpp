/*
 * Times window-server queries into whichever capture session is attached when a query starts. The
 * hub hands out a trace only while that session is recording, and the trace then writes its events
 * and its outcome straight to the session it holds, without going back to the hub. Replacing or
 * detaching the session therefore changes later begins only; traces already running still write to
 * their own session.
 */
#include "VindrelCore/Diagnostics/WindowQueryDiagnostics.hpp"

namespace vindrel {

WindowQueryDiagnostics::WindowQueryDiagnostics(const Clock& uptime) : uptime_(&uptime) {}

WindowQueryDiagnostics& WindowQueryDiagnostics::shared() {
    static WindowQueryDiagnostics hub;
    return hub;
}

void WindowQueryDiagnostics::setSession(const std::shared_ptr<ConcurrentDiagnosticSession>& session) {
    std::lock_guard guard(lock_);
    session_ = session;
}

void WindowQueryDiagnostics::clearSession(const std::shared_ptr<ConcurrentDiagnosticSession>& session) {
    std::shared_ptr<ConcurrentDiagnosticSession> released;
    {
        std::lock_guard guard(lock_);
        // An expired session locks to null, so clearing with a live session then finds no match
        // and returns.
        auto current = session_.lock();
        if (current != session) return;
        session_.reset();
        // The last reference may go here; its session is destroyed outside the hub lock.
        released = std::move(current);
    }
}

std::optional<WindowQueryDiagnosticTrace> WindowQueryDiagnostics::begin(WindowQueryDiagnosticKind kind) const {
    std::shared_ptr<ConcurrentDiagnosticSession> session;
    {
        std::lock_guard guard(lock_);
        session = session_.lock();
    }
    // Asked after the hub lock is released, so the session may stop before the next call; the
    // empty result of begin covers that case.
    if (!session || !session->isRecording()) return std::nullopt;
    auto interaction = session->begin(DiagnosticInteractionKind::windowServerQuery, *uptime_,
                                      DiagnosticMetrics{{DiagnosticMetric::queryKind, rawValue(kind)}});
    if (!interaction) return std::nullopt;
    // The trace owns a share of the session but only points at the clock, so the clock must
    // outlive every trace.
    return WindowQueryDiagnosticTrace{std::move(session), *interaction, uptime_};
}

void WindowQueryDiagnosticTrace::record(DiagnosticEventName name, DiagnosticMetrics metrics) const {
    session->record(name, interaction, *uptime, std::move(metrics));
}

void WindowQueryDiagnosticTrace::finish(DiagnosticOutcome outcome) const {
    session->finish(interaction, outcome, *uptime, {});
}

}  // namespace vindrel
