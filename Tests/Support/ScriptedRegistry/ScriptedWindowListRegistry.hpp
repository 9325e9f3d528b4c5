#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "VindrelCore/Support/Clock.hpp"
#include "VindrelPlatform/Windowing/WindowListRegistry.hpp"

namespace vindrel::test_support {

// A registry whose answers a test scripts, for the switcher, the sidebar and the activation coordinator. It
// keeps a real request book, records every call by name in `calls`, and runs `onCall` at each asynchronous
// call before answering, so a test can supersede or cancel the request between calls. An activation answering
// that the target closed or is unavailable cancels the current request so, as the registry service does.
// Every asynchronous answer comes after one yield to the executor. Each answer list repeats its last entry
// once the others are used up. Main thread only, like the service it stands for.
class ScriptedWindowListRegistry final : public WindowListRegistry,
                                         public std::enable_shared_from_this<ScriptedWindowListRegistry> {
public:
    struct RecordedFocus {
        std::string title;
        Date at;
        TimeInterval uptime;
    };
    struct RecordedAction {
        WindowAction action;
        std::string title;
    };
    struct RecordedRefresh {
        RefreshReason reason;
        TimeInterval delay;
    };

    explicit ScriptedWindowListRegistry(const Clock& clock);

    // Activation.
    RequestPointer beginActivationRequest(const WindowItem& item) override;
    RequestPointer continueActivationRequest(const RequestPointer& previous, const WindowItem& item) override;
    void cancelActivationRequest() override;
    void finishActivationRequest(const RequestPointer& request) override;
    void recordVerifiedFocus(const RequestPointer& request, Date at, TimeInterval uptime) override;
    Task<WindowActivationResult> activateWindow(RequestPointer request) override;
    Task<WindowFocusVerificationResult> verifyFocusedWindowWithoutBlocking(RequestPointer request) override;
    Task<WindowActivationResult> finalizeActivationFailure(RequestPointer request, WindowActivationResult result) override;

    // Window lists.
    WindowIndexSnapshot currentSnapshot() const override { return snapshot; }
    bool hasLoadedSnapshot() const override { return loaded; }
    WindowEngineStatus windowEngineStatus() const override { return snapshot.windowEngineStatus; }
    std::optional<WindowIdentity> currentFocusedWindowIdentity() const override { return focusedWindow; }
    Uuid observe(SnapshotObserver observer) override;
    void removeObserver(const std::optional<Uuid>& token) override;
    Task<std::optional<WindowSwitcherPreparationResult>> prepareForSwitcher(PreparationProgress onProgress) override;
    Task<std::optional<WindowSwitcherPreparationResult>> revalidateSwitcherPreparation(
        WindowSwitcherPreparationResult result) override;
    bool isSwitcherPreparationCurrent(const WindowSwitcherPreparationResult& result) override;
    WindowIndexSnapshot beginSwitcherSession() override;
    void endSwitcherSession() override;
    void requestRefresh(RefreshReason reason, TimeInterval delay) override;
    void retryWindowEngine() override;
    WindowServerQueryDeferralLease deferQueriesForAnimation() override;
    bool isApplicationAvailable(const ApplicationRecord& application) override;
    bool removeUnavailableApplication(const ApplicationRecord& application) override;
    Task<WindowActionResult> performWindowAction(WindowAction action, WindowItem item) override;

    // Makes the snapshot current and loaded, then hands it to every observer, in registration order.
    void publish(WindowIndexSnapshot published);

    // How many calls of that name were made.
    std::size_t count(const std::string& call) const;

    std::vector<std::string> calls;
    std::function<void(const std::string& call, const RequestPointer& request)> onCall;

    // Activation script.
    WindowActivationRequests book;
    // Titles of windows found closed when their request opens: the request comes back cancelled so.
    std::set<std::string> closedOnBegin;
    std::deque<WindowActivationResult> activations;
    std::deque<WindowFocusVerificationResult> verifications{{}};
    // The failed result as it comes back from settling; unchanged unless a test says otherwise.
    std::function<WindowActivationResult(WindowActivationResult)> finalize;
    bool refusesContinuation = false;
    std::vector<RecordedFocus> recordedFocus;
    std::vector<std::string> finishedTitles;
    // When the activation answers, whether the request then was the current one of the book.
    std::vector<bool> activationWasCurrent;

    // Window-list script.
    WindowIndexSnapshot snapshot;
    bool loaded = false;
    std::optional<WindowIdentity> focusedWindow;
    // The frozen list a session start returns; the current snapshot when none.
    std::optional<WindowIndexSnapshot> sessionSnapshot;
    std::int64_t openSessions = 0;
    std::int64_t sessionsBegun = 0;
    std::map<Uuid, SnapshotObserver> observers;
    std::deque<std::optional<WindowSwitcherPreparationResult>> preparations{std::nullopt};
    // Reported, in order, before the preparation answers.
    std::vector<WindowSwitcherPreparationPhase> preparationPhases;
    std::deque<std::optional<WindowSwitcherPreparationResult>> revalidations{std::nullopt};
    // How long a revalidation takes on the executor's clock before it answers.
    TimeInterval revalidationDelay = 0;
    bool preparationIsCurrent = true;
    std::vector<WindowSwitcherPreparationResult> checkedPreparations;
    std::vector<RecordedRefresh> refreshes;
    std::int64_t engineRetries = 0;
    std::int64_t activeDeferralLeases = 0;
    std::set<std::int32_t> unavailableProcesses;
    std::vector<std::int32_t> removedApplications;
    std::deque<WindowActionResult> actionResults;
    std::vector<RecordedAction> performedActions;

private:
    void note(const std::string& call, const RequestPointer& request);
    WindowActivationResult nextActivation(const RequestPointer& request);
    template <class T>
    static T next(std::deque<T>& answers);
    static Task<WindowActivationResult> answerActivation(std::shared_ptr<ScriptedWindowListRegistry> self,
                                                         RequestPointer request);
    static Task<WindowFocusVerificationResult> answerVerification(std::shared_ptr<ScriptedWindowListRegistry> self,
                                                                  RequestPointer request);
    static Task<WindowActivationResult> answerFinalization(std::shared_ptr<ScriptedWindowListRegistry> self,
                                                           RequestPointer request, WindowActivationResult result);
    static Task<std::optional<WindowSwitcherPreparationResult>> answerPreparation(
        std::shared_ptr<ScriptedWindowListRegistry> self, PreparationProgress onProgress);
    static Task<std::optional<WindowSwitcherPreparationResult>> answerRevalidation(
        std::shared_ptr<ScriptedWindowListRegistry> self);
    static Task<WindowActionResult> answerWindowAction(std::shared_ptr<ScriptedWindowListRegistry> self,
                                                       WindowAction action, WindowItem item);

    UuidGenerator makeToken_ = sequentialUuidGenerator();
};

// Activation results as the registry answers them, the item filled in by the answer.
// Trusted and taken up, the window not (yet) known to hold focus.
WindowActivationResult unconfirmedResult();
// Taken up with keyboard focus on the window, proven by the evidence.
WindowActivationResult focusedResult(
    WindowFocusVerificationEvidence evidence = WindowFocusVerificationEvidence::accessibilityFocusedWindow);
// The window had closed.
WindowActivationResult closedResult();

}  // namespace vindrel::test_support
