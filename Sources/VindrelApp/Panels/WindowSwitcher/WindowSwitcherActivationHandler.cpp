/*
 * Runs a window activation from request to outcome and remembers the choice behind it. run()
 * awaits the coordinator, then closes the diagnostic, logs, shows or counts feedback, calls the
 * completion and clears the pending request, in that order. A confirmed activation takes a side
 * path: it is recorded in memory at once, saved to file on the persistence worker, and reported
 * back through the executor. Successful saves then lead to one delayed history notification.
 * Callbacks that may fire later hold the handler weakly, while a running activation owns it.
 */
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherActivationHandler.hpp"

#include <cmath>
#include <utility>

#include "VindrelApp/Panels/Shared/WindowListTransientFeedback.hpp"
#include "VindrelApp/Panels/WindowSwitcher/SwitcherPerformanceTelemetry.hpp"
#include "VindrelCore/Persistence/NotificationNames.hpp"
#include "VindrelCore/Persistence/SearchMemoryStore.hpp"
#include "VindrelCore/Support/LogFormat.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelCore/Support/Text.hpp"

namespace vindrel {

namespace {

using Resolution = WindowActivationResolution;
using CancellationReason = WindowActivationCancellationReason;

// A duration worth tallying: finite and not negative.
std::optional<double> tallied(double seconds) {
    // If the clock is set back from 10.0 to 9.5, the result of -0.5 is dropped; the feedback event
    // is still recorded, just without an elapsed time.
    if (!std::isfinite(seconds) || seconds < 0) return std::nullopt;
    return seconds;
}

}  // namespace

const Logger& WindowSwitcherActivationHandler::logger() {
    static const Logger logger("SwitcherHold");
    return logger;
}

std::shared_ptr<WindowSwitcherActivationHandler> WindowSwitcherActivationHandler::make(ApplicationPaths paths,
                                                                                     Dependencies dependencies) {
    // The handler must be owned by a shared pointer from the start, because activate() calls
    // shared_from_this(), which throws for an object without such an owner.
    return std::shared_ptr<WindowSwitcherActivationHandler>(
        new WindowSwitcherActivationHandler(std::move(paths), std::move(dependencies)));
}

// Only the feedback diagnostics and the persistence worker get a default here. The results model,
// coordinator, executor and notification centre are dereferenced later without a test, so the
// caller must supply them.
WindowSwitcherActivationHandler::WindowSwitcherActivationHandler(ApplicationPaths paths, Dependencies dependencies)
    : paths_(std::move(paths)),
      resultsModel_(std::move(dependencies.resultsModel)),
      activationCoordinator_(std::move(dependencies.activationCoordinator)),
      feedbackDiagnostics_(dependencies.feedbackDiagnostics ? dependencies.feedbackDiagnostics
                                                            : &WindowSwitchFeedbackDiagnostics::shared()),
      persistenceWorker_(dependencies.persistenceWorker
                             ? std::move(dependencies.persistenceWorker)
                             : std::make_shared<SerialWorker>("Vindrel.SearchMemoryPersistence")),
      executor_(std::move(dependencies.executor)),
      notificationCenter_(std::move(dependencies.notificationCenter)),
      capture_(std::move(dependencies.capture)),
      showFeedback_(std::move(dependencies.showFeedback)) {}

DiagnosticCaptureController* WindowSwitcherActivationHandler::diagnosticCapture() const {
    // A supplied controller wins over the shared one. The result can be null, which is why both
    // diagnostic methods test it.
    if (capture_) return capture_.get();
    return DiagnosticCaptureController::shared().get();
}

void WindowSwitcherActivationHandler::recordDiagnostic(DiagnosticEventName name,
                                                       const std::optional<DiagnosticInteraction>& interaction,
                                                       DiagnosticMetrics metrics) const {
    DiagnosticCaptureController* controller = diagnosticCapture();
    if (!controller || !controller->isRecording() || !interaction) return;
    // The metrics are moved out when the callable runs, so it can deliver them only once.
    controller->record(name, interaction, [&] { return std::move(metrics); });
    controller->finishCaptureIfNeeded();
}

void WindowSwitcherActivationHandler::finishDiagnostic(const std::optional<DiagnosticInteraction>& interaction,
                                                       DiagnosticOutcome outcome) const {
    DiagnosticCaptureController* controller = diagnosticCapture();
    if (!controller || !controller->isRecording() || !interaction) return;
    controller->finish(interaction, outcome);
    controller->finishCaptureIfNeeded();
}

void WindowSwitcherActivationHandler::showFeedback(const std::string& message, const std::string& title) const {
    if (showFeedback_) {
        showFeedback_(message, title);
    } else {
        WindowListTransientFeedback::presenter().show(message, title);
    }
}

void WindowSwitcherActivationHandler::clearPending(const RequestPointer& request) {
    // A newer request opened meanwhile keeps its place.
    if (pendingActivationID == request->id()) pendingActivationID.reset();
}

Task<void> WindowSwitcherActivationHandler::activate(RequestPointer request, std::string query, bool logsPerformance,
                                                     std::optional<DiagnosticInteraction> diagnosticInteraction,
                                                     bool diagnosticWasPresented,
                                                     std::vector<WindowItem> fallbackCandidates,
                                                     WindowActivationInteraction interaction, Completion completion) {
    // run() takes the owner as a parameter, which is stored in the coroutine frame. The handler
    // therefore lives until the activation ends, even if everyone else lets go of it meanwhile.
    return run(shared_from_this(), std::move(request), std::move(query), logsPerformance,
               std::move(diagnosticInteraction), diagnosticWasPresented, std::move(fallbackCandidates), interaction,
               std::move(completion));
}

Task<void> WindowSwitcherActivationHandler::run(std::shared_ptr<WindowSwitcherActivationHandler> self,
                                                RequestPointer request, std::string query, bool logsPerformance,
                                                std::optional<DiagnosticInteraction> diagnosticInteraction,
                                                bool diagnosticWasPresented, std::vector<WindowItem> fallbackCandidates,
                                                WindowActivationInteraction interaction, Completion completion) {
    // A request the registry stopped only because its window closed still runs: the coordinator moves on to
    // the fallback candidates. Any other stop ends the activation before it starts.
    const bool stoppedBeforeStart =
        currentStopToken().stop_requested() ||
        (request->isCancelled() && request->cancellationReason() != CancellationReason::targetClosed);
    // The coordinator is never called on this path, but the diagnostic is still closed and the
    // completion still gets its answer, an empty one.
    if (stoppedBeforeStart) {
        self->finishDiagnostic(diagnosticInteraction, DiagnosticOutcome::interrupted);
        if (completion) completion(std::nullopt);
        self->clearPending(request);
        co_return;
    }

    self->recordDiagnostic(DiagnosticEventName::activationStarted, diagnosticInteraction, {});
    const Clock& clock = self->executor_->clock();
    // Both the logged duration and the elapsed time of the feedback events count from here, so
    // they include the coordinator's retries.
    const TimeInterval startedAt = clock.now();

    std::weak_ptr<WindowSwitcherActivationHandler> weakSelf = self;
    WindowActivationCoordinator::ConfirmationHandler onConfirmed = [weakSelf, query](const WindowItem& window) {
        if (auto strong = weakSelf.lock()) strong->recordConfirmedActivation(window, query);
    };
    // The request is copied rather than moved, because its id and cancellation reason are still
    // needed after the await.
    Task<CoordinatedWindowActivation> running =
        self->activationCoordinator_->activate(request, std::move(fallbackCandidates), std::move(onConfirmed));
    const auto activation = co_await std::move(running);
    // Refers into the local activation, which stays in the coroutine frame until the end.
    const WindowActivationResult& result = activation.result;

    // The first attempt is not a retry: 3 attempts give a retry count of 2, and 0 attempts give 0
    // instead of -1.
    self->recordDiagnostic(DiagnosticEventName::activationFinished, diagnosticInteraction,
                           {{DiagnosticMetric::targetFocused, result.targetWindowFocused ? 1.0 : 0.0},
                            {DiagnosticMetric::usedApplicationFallback, result.usedApplicationFallback ? 1.0 : 0.0},
                            {DiagnosticMetric::retryCount,
                             static_cast<double>(activation.activationAttempts > 0 ? activation.activationAttempts - 1 : 0)}});

    // Read once after the await, so the outcome, the feedback and the completion below agree even
    // if a stop is requested in between.
    const bool taskCancelled = currentStopToken().stop_requested();
    DiagnosticOutcome outcome = DiagnosticOutcome::failed;
    // Interruption is tested before success: a switch that worked but was superseded still counts
    // as interrupted. A success counts as completed or as a quick switch, depending on whether the
    // caller said it was presented.
    if (activation.resolution == Resolution::superseded || taskCancelled) {
        outcome = DiagnosticOutcome::interrupted;
    } else if (result.success) {
        outcome = diagnosticWasPresented ? DiagnosticOutcome::completed : DiagnosticOutcome::quickSwitch;
    }
    self->finishDiagnostic(diagnosticInteraction, outcome);

    if (logsPerformance) {
        // The bundle identifier stands for the application: names from other programs stay out of the log.
        logger().info(LogFormat::render(
            "Activation terminal app=%{public}s window=%ld resolution=%{public}s attempts=%ld appActivated=%{bool}d "
            "targetFocused=%{bool}d evidence=%{public}s modalFocused=%{bool}d",
            {text::printableAscii(result.item.identity.bundleIdentifier), result.item.identity.windowNumber.value_or(-1),
             toString(activation.resolution), activation.activationAttempts, result.usedApplicationFallback,
             result.targetWindowFocused, toString(result.focusVerificationEvidence), result.focusedModalWindow}));
        // The line above is logged for any duration, while this one is also subject to the
        // telemetry's own slow-step threshold.
        SwitcherPerformanceTelemetry::recordWindowActivate(clock.now() - startedAt);
    }

    if (!taskCancelled) {
        const std::optional<double> elapsed = tallied(clock.now() - startedAt);
        // A cancelled task never gets here, so it neither shows a message nor adds to the tallies.
        // When there is a message, its event is recorded before it is shown.
        if (const auto feedback = WindowActivationFeedback::make(activation, interaction, *request)) {
            self->feedbackDiagnostics_->record(WindowSwitchFeedbackEvent(
                feedbackKind(feedback->kind), WindowSwitchFeedbackSurface::switcher, std::nullopt, elapsed));
            self->showFeedback(feedback->message, feedback->title);
        } else if (activation.resolution == Resolution::targetClosed &&
                   interaction == WindowActivationInteraction::closedWindowRecovery && !result.success &&
                   request->cancellationReason() != CancellationReason::superseded) {
            // Cycling past a window that closed is not worth a message; it is only counted.
            self->feedbackDiagnostics_->record(WindowSwitchFeedbackEvent(WindowSwitchFeedbackKind::cyclingClosedNoOp,
                                                                         WindowSwitchFeedbackSurface::switcher,
                                                                         std::nullopt, elapsed));
        }
    }

    // Both sources are checked, since the request can carry a superseded reason while the
    // coordinator reports another resolution.
    const bool superseded = activation.resolution == Resolution::superseded ||
                            request->cancellationReason() == CancellationReason::superseded;
    if (completion) {
        // An empty value means the activation was overtaken or stopped. One that ran and failed is
        // still passed on in full, so the receiver must look at its result.
        if (superseded || taskCancelled) {
            completion(std::nullopt);
        } else {
            completion(activation);
        }
    }
    // Runs after the completion, which may itself open a new request; the id comparison in
    // clearPending() then leaves that one alone.
    self->clearPending(request);
}

void WindowSwitcherActivationHandler::recordConfirmedActivation(const WindowItem& window, const std::string& query) {
    historyNotification_.cancel();
    historyNotification_ = {};
    // Taken once, so the entry in memory and the one in the file carry the same time even if the
    // save waits in the queue.
    const Date at = executor_->clock().date();
    // The results model learns of the choice right away, without waiting for the file.
    resultsModel_->searchMemory().record(query, window, at);
    // A blank query is remembered for this run only: the file never holds one.
    if (text::trimmedWhitespaceAndNewlines(query).empty()) return;

    // Counted before the save is queued and taken back in saveFinished(), so the count covers
    // saves still waiting as well as the one running.
    ++pendingSaves_;
    // The save itself uses only copied values, so it can finish after the handler is gone; only
    // the report back needs the handler.
    std::weak_ptr<WindowSwitcherActivationHandler> weakSelf = weak_from_this();
    // The worker runs one save at a time in submission order, so saves keep the order of the choices.
    persistenceWorker_->submit([weakSelf, executor = executor_, paths = paths_, query, window, at] {
        bool saved = false;
        // An exception must not leave the worker's task. Any failure becomes saved = false, which
        // saveFinished() turns into a message.
        try {
            SearchMemoryStore(paths).record(query, window, at);
            saved = true;
        } catch (...) {
            // The error's text may quote the file, which holds titles and typed queries: it stays out of the log.
            logger().error("Search history could not be saved.");
        }
        // Goes back through the executor, so the worker's task itself never touches the save count
        // or the notification timer.
        executor->post([weakSelf, saved] {
            if (auto self = weakSelf.lock()) self->saveFinished(saved);
        });
    });
}

void WindowSwitcherActivationHandler::saveFinished(bool saved) {
    // The guard keeps the count from dropping below zero.
    if (pendingSaves_ > 0) --pendingSaves_;
    if (saved) {
        scheduleHistoryChangedNotification();
    } else {
        // No notification follows a failed save, but the entry already made in the results model
        // stays.
        showFeedback(saveFailureMessage, saveFailureTitle);
    }
}

void WindowSwitcherActivationHandler::scheduleHistoryChangedNotification() {
    // Each successful save restarts the delay, so a quick series is announced once. With a delay
    // of d, saves that finish at 0 and d/2 lead to a single post at 1.5d.
    historyNotification_.cancel();
    std::weak_ptr<WindowSwitcherActivationHandler> weakSelf = weak_from_this();
    historyNotification_ = executor_->schedule(historyNotificationDelay, [weakSelf] {
        if (auto self = weakSelf.lock()) self->postHistoryChanged();
    });
}

void WindowSwitcherActivationHandler::postHistoryChanged() {
    // The timer has fired, so its handle is dropped before observers run.
    historyNotification_ = {};
    // Observers run inside the post, so they can tell this handler's own announcement apart.
    struct PublishingScope {
        bool& flag;
        explicit PublishingScope(bool& publishing) : flag(publishing) { flag = true; }
        // Clearing the flag in a destructor resets it even when an observer throws out of the
        // post.
        ~PublishingScope() { flag = false; }
        PublishingScope(const PublishingScope&) = delete;
        PublishingScope& operator=(const PublishingScope&) = delete;
    } publishing(isPublishingHistoryChange_);
    // The handler passes itself along with the post, next to the flag that is set while observers
    // run.
    notificationCenter_->post(NotificationName::vindrelHistoryDidChange, this);
}

}  // namespace vindrel
