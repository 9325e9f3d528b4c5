#include <gtest/gtest.h>

#include <map>

#include "VindrelApp/AppLifecycle/AccessibilityTrustWorker.hpp"
#include "VindrelApp/AppLifecycle/SystemLifecycleCoordinator.hpp"

using namespace vindrel;

namespace {

class FakeWorkspace final : public WorkspaceInterface {
public:
    std::vector<RunningApplicationInfo> running;
    std::optional<RunningApplicationInfo> frontmost;
    // Tokens rise with each registration and the map is ordered by token, so handlers are called
    // in the order they were added.
    std::map<ObservationToken, std::pair<WorkspaceNotice, WorkspaceNoticeHandler>> observers;
    ObservationToken next = 1;

    std::vector<RunningApplicationInfo> runningApplications() override { return running; }
    // Searches the list as it stands at the time of the call, so a test can make a process quit or
    // reuse its pid just by assigning a new list to running.
    std::optional<RunningApplicationInfo> runningApplication(std::int32_t pid) override {
        for (const auto& application : running)
            if (application.processIdentifier == pid) return application;
        return std::nullopt;
    }
    std::optional<RunningApplicationInfo> frontmostApplication() override { return frontmost; }
    bool activate(std::int32_t, bool) override { return true; }
    bool hide(std::int32_t) override { return true; }
    bool unhide(std::int32_t) override { return true; }
    bool terminate(std::int32_t) override { return true; }
    ObservationToken addObserver(WorkspaceNotice notice, WorkspaceNoticeHandler handler) override {
        observers.emplace(next, std::make_pair(notice, std::move(handler)));
        // Returns the token stored on the line above and only then moves on, so the first observer
        // gets 1 and no token is handed out twice.
        return next++;
    }
    // Erasing an unknown token does nothing, so the fake tolerates a repeated removal.
    void removeObserver(ObservationToken token) override { observers.erase(token); }

    std::size_t count(WorkspaceNotice notice) const {
        std::size_t result = 0;
        for (const auto& [token, entry] : observers) result += entry.first == notice ? 1 : 0;
        return result;
    }
    // Passing no application still delivers the notice but leaves the frontmost application as it
    // was.
    void activateApplication(const std::optional<RunningApplicationInfo>& application) {
        if (application) frontmost = application;
        // Handlers may add or remove observers while they run, which could invalidate an iterator
        // into the live map. Because of the copy, a handler removed during the round is still
        // called in it.
        auto copy = observers;
        for (const auto& [token, entry] : copy)
            if (entry.first == WorkspaceNotice::didActivateApplication) entry.second(application);
    }
};

class FakeSessionNotices final : public SessionNotices {
public:
    std::map<ObservationToken, std::pair<SessionNotice, std::function<void()>>> observers;
    ObservationToken next = 1;
    ObservationToken addObserver(SessionNotice notice, std::function<void()> handler) override {
        observers.emplace(next, std::make_pair(notice, std::move(handler)));
        return next++;
    }
    void removeObserver(ObservationToken token) override { observers.erase(token); }
    void post(SessionNotice notice) {
        auto copy = observers;
        for (const auto& [token, entry] : copy)
            if (entry.first == notice) entry.second();
    }
};

// The launch time is what tells two processes with the same pid apart in these tests.
RunningApplicationInfo application(std::int32_t pid, std::optional<std::string> name, double launchedAt) {
    RunningApplicationInfo info;
    info.processIdentifier = pid;
    info.localizedName = std::move(name);
    info.launchDate = Date(launchedAt);
    return info;
}

struct SystemLifecycleCoordinatorTests : ::testing::Test {
    static constexpr std::int32_t ownPid = 100;
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    FakeWorkspace workspace;
    FakeSessionNotices session;
    // Holds on to the members above it, so it must stay declared after them: members are built in
    // declaration order and destroyed in reverse.
    SystemLifecycleCoordinator coordinator{workspace, session, ownPid, executor};
    int sessionActivations = 0;
    int wakes = 0;

    void start() {
        coordinator.start([this] { ++sessionActivations; }, [this] { ++wakes; });
    }
};

}  // namespace

TEST_F(SystemLifecycleCoordinatorTests, OwnActivationIsIgnoredAndOthersReplaceTheLastApplicationOneHopLater) {
    const auto self = application(ownPid, "Vindrel", 1);
    const auto editor = application(7, std::nullopt, 2);
    workspace.running = {self, editor};
    workspace.frontmost = self;
    start();
    EXPECT_EQ(coordinator.lastExternalApplication(), std::nullopt) << "this application frontmost at start";
    EXPECT_EQ(coordinator.currentApplication(), std::nullopt);

    workspace.activateApplication(editor);
    workspace.activateApplication(std::nullopt);  // a notice without an application changes nothing
    // Puts this application back in front before the queued work runs, so the 7 expected below has
    // to come from the notice and not from a late look at the frontmost application.
    workspace.frontmost = self;
    EXPECT_EQ(coordinator.lastExternalApplication(), std::nullopt) << "applied one main-executor hop later";
    executor->runUntilIdle();
    // The editor was given no name, which shows up here as an empty string.
    EXPECT_EQ(coordinator.lastExternalApplication(), (FrontmostApplicationInfo{7, ""}));

    workspace.activateApplication(self);
    executor->runUntilIdle();
    // The activation of pid 100 is the coordinator's own, so the remembered editor survives it.
    EXPECT_EQ(coordinator.currentApplication(), (FrontmostApplicationInfo{7, ""}));
}

TEST_F(SystemLifecycleCoordinatorTests, ARememberedApplicationWhosePidWasReusedIsNoLongerCurrent) {
    const auto self = application(ownPid, "Vindrel", 1);
    workspace.running = {self, application(7, "Editor", 2)};
    // An external application in front at start is remembered at once; no notice and no executor
    // run are needed before the first check.
    workspace.frontmost = application(7, "Editor", 2);
    start();
    workspace.frontmost = self;
    EXPECT_EQ(coordinator.currentApplication(), (FrontmostApplicationInfo{7, "Editor"}));
    // The editor quits and an unrelated program starts under the same pid.
    workspace.running = {self, application(7, "Impostor", 50)};
    // The pid still matches, but the launch time is now 50 where 2 was remembered, so the newcomer
    // is not taken for the editor.
    EXPECT_EQ(coordinator.currentApplication(), std::nullopt);
    // With pid 7 gone from the list altogether, the last external application is dropped too.
    workspace.running = {self};
    EXPECT_EQ(coordinator.lastExternalApplication(), std::nullopt);
}

// A notice that names the process alone (as X11's does) is completed from the running application, so the
// remembered application stays current while a panel of ours is in front.
TEST_F(SystemLifecycleCoordinatorTests, ANoticeWithThePidAloneIsRememberedWithItsLaunch) {
    const auto self = application(ownPid, "Vindrel", 1);
    workspace.running = {self, application(7, "Editor", 2)};
    workspace.frontmost = self;
    start();
    // Carries neither a name nor a launch date, so both have to be looked up by pid.
    RunningApplicationInfo notice;
    notice.processIdentifier = 7;
    notice.isActive = true;
    workspace.activateApplication(notice);
    // The fake made the bare notice the frontmost application; undoing that forces the answer to
    // come from what was remembered.
    workspace.frontmost = self;
    executor->runUntilIdle();
    // "Editor" appears only in the running list, which proves the lookup happened.
    EXPECT_EQ(coordinator.currentApplication(), (FrontmostApplicationInfo{7, "Editor"}));
    workspace.running = {self, application(7, "Impostor", 50)};
    EXPECT_EQ(coordinator.currentApplication(), std::nullopt);
}

TEST_F(SystemLifecycleCoordinatorTests, StartTwiceRegistersOnceAndForwardsSessionAndWakeOneHopLater) {
    start();
    start();
    EXPECT_EQ(workspace.count(WorkspaceNotice::didActivateApplication), 1U);
    // Two session observers, one for activation and one for waking; a second start adds none.
    EXPECT_EQ(session.observers.size(), 2U);
    session.post(SessionNotice::sessionDidBecomeActive);
    session.post(SessionNotice::didWake);
    // Posted to show that an unrelated session notice moves neither counter.
    session.post(SessionNotice::screenLocked);
    EXPECT_EQ(sessionActivations + wakes, 0);
    executor->runUntilIdle();
    EXPECT_EQ(sessionActivations, 1);
    EXPECT_EQ(wakes, 1);
    coordinator.stop();
    // The second stop must be harmless, as everything is already unregistered.
    coordinator.stop();
    EXPECT_TRUE(workspace.observers.empty());
    EXPECT_TRUE(session.observers.empty());
}

TEST(AccessibilityTrustWorkerTests, ReadsOffTheMainThreadAndAnswersOnIt) {
    auto executor = std::make_shared<ManualExecutor>();
    bool trusted = false;
    AccessibilityTrustWorker worker([&trusted] { return trusted; }, executor, SerialWorker::Mode::manual);
    std::vector<bool> answers;
    worker.read([&answers](bool answer) { answers.push_back(answer); });
    // Changed after the first request was queued. Both answers come out true, so the value is read
    // when the worker runs and not when read() is called.
    trusted = true;
    worker.read([&answers](bool answer) { answers.push_back(answer); });
    executor->runUntilIdle();
    EXPECT_TRUE(answers.empty()) << "nothing is read on the caller's thread";
    // Performs both queued reads on the test's thread; their answers then wait for the executor
    // run that follows.
    worker.worker().runPending();
    executor->runUntilIdle();
    EXPECT_EQ(answers, (std::vector<bool>{true, true}));
}
