#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VindrelApp/Diagnostics/DiagnosticCaptureController.hpp"
#include "VindrelApp/Diagnostics/WindowSwitchFeedbackDiagnostics.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherResultsModel.hpp"
#include "VindrelApp/WindowManagement/CoordinatedWindowActivation.hpp"
#include "VindrelApp/WindowManagement/WindowActivationCoordinator.hpp"
#include "VindrelApp/WindowManagement/WindowActivationFeedback.hpp"
#include "VindrelCore/Persistence/ApplicationPaths.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/NotificationCenter.hpp"
#include "VindrelCore/Support/SerialWorker.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelCore/Support/Uuid.hpp"

namespace vindrel {

class Logger;

// Carries one switcher activation from its opened request to the caller's completion: runs it through the
// activation coordinator, records its diagnostics, writes its terminal log line, tallies and shows failure
// feedback. A window whose focus is confirmed is remembered for the query that found it: in the live search
// memory at once, in the search-memory file through a serial worker (saves one at a time, in the order the
// choices were confirmed), and announced with the history notification once saves have been quiet for 0.3 s.
// Main thread only, except the file writes; shared ownership, as its callbacks hold it weakly.
class WindowSwitcherActivationHandler : public std::enable_shared_from_this<WindowSwitcherActivationHandler> {
public:
    using RequestPointer = WindowActivationCoordinator::RequestPointer;
    using Completion = std::function<void(std::optional<CoordinatedWindowActivation>)>;
    // Shows a short message; by default the lists' shared transient feedback.
    using FeedbackPresenter = std::function<void(const std::string& message, const std::string& title)>;

    static constexpr TimeInterval historyNotificationDelay = 0.3;
    static constexpr const char* saveFailureTitle = "Could Not Save Search History";
    static constexpr const char* saveFailureMessage = "Window activated, but its search history could not be saved.";

    struct Dependencies {
        // Holds the live search memory that confirmed choices are recorded in.
        std::shared_ptr<WindowSwitcherResultsModel> resultsModel;
        std::shared_ptr<WindowActivationCoordinator> activationCoordinator;
        // Runs the notification delay and receives the save results; its clock dates and times activations.
        std::shared_ptr<MainExecutor> executor;
        // None: the shared tally.
        WindowSwitchFeedbackDiagnostics* feedbackDiagnostics = nullptr;
        // None: a worker thread of its own.
        std::shared_ptr<SerialWorker> persistenceWorker;
        std::shared_ptr<NotificationCenter> notificationCenter = NotificationCenter::shared();
        // None: the application's shared controller, whenever it is installed.
        std::shared_ptr<DiagnosticCaptureController> capture;
        FeedbackPresenter showFeedback;
    };

    // `paths` locate the search-memory file.
    static std::shared_ptr<WindowSwitcherActivationHandler> make(ApplicationPaths paths, Dependencies dependencies);
    WindowSwitcherActivationHandler(const WindowSwitcherActivationHandler&) = delete;
    WindowSwitcherActivationHandler& operator=(const WindowSwitcherActivationHandler&) = delete;

    // Runs the opened request to its end and calls the completion with the outcome, or with none when the
    // activation was interrupted (the calling task cancelled, the request superseded). `query` is what found
    // the window; `logsPerformance` writes the terminal and timing lines; the interaction and the presented
    // flag belong to the presentation's diagnostics; `fallbackCandidates` are tried when the target closed.
    Task<void> activate(RequestPointer request, std::string query, bool logsPerformance,
                        std::optional<DiagnosticInteraction> diagnosticInteraction, bool diagnosticWasPresented,
                        std::vector<WindowItem> fallbackCandidates, WindowActivationInteraction interaction,
                        Completion completion);

    // The confirmed window is remembered for the query. Called by the activation's confirmation.
    void recordConfirmedActivation(const WindowItem& window, const std::string& query);

    // The request being run; set by whoever opens it, cleared at its end unless a newer one replaced it.
    std::optional<Uuid> pendingActivationID;
    bool isActivationPending() const { return pendingActivationID.has_value(); }
    // True only while the handler itself posts the history notification.
    bool isPublishingHistoryChange() const { return isPublishingHistoryChange_; }

    const WindowActivationCoordinator& activationCoordinator() const { return *activationCoordinator_; }
    // Saves started and not yet answered on the main thread.
    std::size_t pendingSaveCount() const { return pendingSaves_; }

    // Where the switcher's diagnostics go: the given controller, else the application's shared one (none
    // before it is installed).
    DiagnosticCaptureController* diagnosticCapture() const;

    static const Logger& logger();

private:
    WindowSwitcherActivationHandler(ApplicationPaths paths, Dependencies dependencies);

    static Task<void> run(std::shared_ptr<WindowSwitcherActivationHandler> self, RequestPointer request,
                          std::string query, bool logsPerformance,
                          std::optional<DiagnosticInteraction> diagnosticInteraction, bool diagnosticWasPresented,
                          std::vector<WindowItem> fallbackCandidates, WindowActivationInteraction interaction,
                          Completion completion);
    void recordDiagnostic(DiagnosticEventName name, const std::optional<DiagnosticInteraction>& interaction,
                          DiagnosticMetrics metrics) const;
    void finishDiagnostic(const std::optional<DiagnosticInteraction>& interaction, DiagnosticOutcome outcome) const;
    void showFeedback(const std::string& message, const std::string& title) const;
    void saveFinished(bool saved);
    void scheduleHistoryChangedNotification();
    void postHistoryChanged();
    void clearPending(const RequestPointer& request);

    ApplicationPaths paths_;
    std::shared_ptr<WindowSwitcherResultsModel> resultsModel_;
    std::shared_ptr<WindowActivationCoordinator> activationCoordinator_;
    WindowSwitchFeedbackDiagnostics* feedbackDiagnostics_;
    std::shared_ptr<SerialWorker> persistenceWorker_;
    std::shared_ptr<MainExecutor> executor_;
    std::shared_ptr<NotificationCenter> notificationCenter_;
    std::shared_ptr<DiagnosticCaptureController> capture_;
    FeedbackPresenter showFeedback_;
    std::size_t pendingSaves_ = 0;
    ScheduledWork historyNotification_;
    bool isPublishingHistoryChange_ = false;
};

}  // namespace vindrel
