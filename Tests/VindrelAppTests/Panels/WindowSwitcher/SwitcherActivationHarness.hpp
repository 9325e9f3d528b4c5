#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ScriptedRegistry/ScriptedWindowListRegistry.hpp"
#include "Support/SwitcherFixtures.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "VindrelApp/Panels/WindowSwitcher/SwitcherSelectionHost.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherActivationHandler.hpp"
#include "VindrelCore/Diagnostics/WindowQueryDiagnostics.hpp"
#include "VindrelCore/Persistence/NotificationNames.hpp"

namespace vindrel::test_support {

// The result table as the selection coordinator sees it, remembering every row it was told to select.
class RecordingSelectionTable final : public SwitcherSelectionHost {
public:
    std::int64_t selectedRow() const override { return selected; }
    void selectRowAndScrollToVisible(std::int64_t row) override {
        selected = row;
        scrolledTo.push_back(row);
    }
    double visibleHeight() const override { return visible; }
    double rowHeight() const override { return height; }

    std::int64_t selected = -1;
    double visible = 300;
    double height = 28;
    std::vector<std::int64_t> scrolledTo;
};

// The switcher's activation handler over the scripted registry and the real activation coordinator, on the
// manual clock, with a manual save worker, its own notification centre, diagnostics capture and feedback
// tally, and a support folder of its own. Shown feedback is collected as "title: message".
struct SwitcherActivationHarness {
    static constexpr std::int32_t pid = 100;

    SwitcherActivationHarness() {
        WindowActivationCoordinator::Operations operations;
        operations.frontmostProcessIdentifier = [this] { return frontmost; };
        operations.sleep = [](WindowActivationCoordinator::Duration duration) {
            return sleepOn(WindowActivationRetryPolicy::seconds(duration));
        };
        operations.uptime = [this] { return executor->clock().now(); };
        operations.date = [this] { return executor->clock().date(); };
        operations.activateOwnWindow = [](const WindowItem&) { return std::optional<WindowActivationResult>(); };
        WindowSwitcherActivationHandler::Dependencies dependencies;
        dependencies.resultsModel = model;
        dependencies.activationCoordinator = std::make_shared<WindowActivationCoordinator>(registry, operations);
        dependencies.executor = executor;
        dependencies.feedbackDiagnostics = &feedback;
        dependencies.persistenceWorker = worker;
        dependencies.notificationCenter = center;
        dependencies.capture = capture;
        dependencies.showFeedback = [this](const std::string& message, const std::string& title) {
            shown.push_back(title + ": " + message);
        };
        handler = WindowSwitcherActivationHandler::make(ApplicationPaths(folder.path()), std::move(dependencies));
    }

    static Task<void> sleepOn(TimeInterval seconds) {
        co_await sleepFor(seconds);
    }

    // Runs the executor and the save worker until both are idle, moving the clock in small steps.
    void settle(TimeInterval seconds = 2) {
        for (TimeInterval passed = 0; passed < seconds; passed += 0.01) {
            worker->runPending();
            executor->advance(0.01);
        }
        worker->runPending();
        executor->runUntilIdle();
    }

    // The history notifications posted by the handler, each with whether the handler said it was publishing.
    void observeHistory() {
        historyToken = center->addObserver(std::string(NotificationName::vindrelHistoryDidChange), nullptr,
                                           [this](const Notification& notification) {
                                               historyPosts.push_back({executor->clock().now(),
                                                                       notification.object == handler.get() &&
                                                                           handler->isPublishingHistoryChange()});
                                           });
    }

    // Starts a recording with one open interaction of the recent-windows kind.
    std::optional<DiagnosticInteraction> recordInteraction() {
        capture->start({60, 10000, 4194304});
        return capture->begin(DiagnosticInteractionKind::recent);
    }
    // Stops the recording (a running one has no snapshot) and reads its events.
    std::vector<DiagnosticEvent> recordedEvents() {
        if (capture->isRecording()) capture->stop(DiagnosticStopReason::userStopped);
        const auto snapshot = capture->recording()->snapshot();
        return snapshot ? snapshot->events : std::vector<DiagnosticEvent>{};
    }

    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::shared_ptr<ScriptedWindowListRegistry> registry = std::make_shared<ScriptedWindowListRegistry>(executor->clock());
    std::shared_ptr<WindowSwitcherResultsModel> model = std::make_shared<WindowSwitcherResultsModel>(executor->clock());
    std::shared_ptr<SerialWorker> worker = std::make_shared<SerialWorker>("test.search-memory", SerialWorker::Mode::manual);
    std::shared_ptr<NotificationCenter> center = NotificationCenter::create();
    WindowQueryDiagnostics hub{executor->clock()};
    std::shared_ptr<DiagnosticCaptureController> capture =
        DiagnosticCaptureController::create({executor, nullptr, center, nullptr, &hub});
    WindowSwitchFeedbackDiagnostics feedback{capture};
    TemporaryDirectory folder;
    std::optional<std::int32_t> frontmost = pid;
    std::vector<std::string> shown;
    std::shared_ptr<WindowSwitcherActivationHandler> handler;
    NotificationObserverToken historyToken;
    std::vector<std::pair<TimeInterval, bool>> historyPosts;
};

// A window of process `SwitcherActivationHarness::pid`, titled and numbered as given.
inline WindowItem activationWindow(std::uint64_t node, std::string title) {
    return switcherWindow(node, std::move(title), node, SwitcherActivationHarness::pid);
}

}  // namespace vindrel::test_support
