/*
 * Steps a diagnostic capture through its life on a manual executor: start, recording, the ways it
 * can stop, and discard. The fixture counts state-change notifications, and the tests compare that
 * count with the snapshot, the pending tasks, the sleep observers and the query hub. Advancing the
 * executor moves time, so deadlines are exact and need no waiting. A snapshot is available only
 * after the capture has stopped, which is why tests stop before they read events.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "Support/SettableClock.hpp"
#include "VindrelApp/Diagnostics/DiagnosticCaptureController.hpp"

using namespace vindrel;

namespace {

class FakeSleepNotices final : public SystemSleepNotices {
public:
    // Ties an observer's lifetime to an object: destroying the registration erases the handler. It
    // refers back to the fake, which must therefore outlive it.
    class Registration final : public Observation {
    public:
        Registration(FakeSleepNotices& owner, int id) : owner_(owner), id_(id) {}
        ~Registration() override { owner_.handlers_.erase(id_); }

    private:
        FakeSleepNotices& owner_;
        int id_;
    };

    std::unique_ptr<Observation> observeWillSleep(std::function<void()> handler) override {
        const int id = nextId_++;
        handlers_[id] = std::move(handler);
        return std::make_unique<Registration>(*this, id);
    }
    void fire() {
        // A handler may drop its registration while it runs and so erase from the live map;
        // iterating over a copy keeps the loop valid.
        auto handlers = handlers_;
        for (auto& [id, handler] : handlers) handler();
    }
    std::size_t observerCount() const { return handlers_.size(); }

private:
    std::map<int, std::function<void()>> handlers_;
    int nextId_ = 1;
};

// A capture lasts 60 seconds and holds up to 10000 events; most tests use these limits so that
// only the deadline is within reach.
const DiagnosticRecordingLimits windowLimits{60, 10000, 4194304};

class DiagnosticCaptureControllerTests : public ::testing::Test {
protected:
    void SetUp() override {
        observation_ = center_->addObserver(DiagnosticCaptureController::stateDidChange, nullptr,
                                            [this](const Notification& notification) {
                                                // Reads controller_ when a post arrives, not when
                                                // the observer is added, so make() has to assign it
                                                // before anything is posted.
                                                EXPECT_EQ(notification.object, controller_.get());
                                                ++posts_;
                                            });
    }

    // Without a clock argument the capture's time follows the executor, so advancing by 5 gives a
    // duration of 5000 ms.
    std::shared_ptr<DiagnosticCaptureController> make(std::shared_ptr<const Clock> clock = nullptr) {
        controller_ = DiagnosticCaptureController::create({executor_, std::move(clock), center_, sleep_, &hub_});
        return controller_;
    }
    // Needs a recording to exist; after a discard or before the first start there is none to
    // dereference.
    std::optional<DiagnosticRecordingSnapshot> snapshot() const { return controller_->recording()->snapshot(); }

    std::shared_ptr<ManualExecutor> executor_ = std::make_shared<ManualExecutor>();
    std::shared_ptr<NotificationCenter> center_ = NotificationCenter::create();
    std::shared_ptr<FakeSleepNotices> sleep_ = std::make_shared<FakeSleepNotices>();
    // Takes its clock from the executor, so it must be declared after it. The controller is given
    // a raw pointer to this hub and is declared later, so it is released first.
    WindowQueryDiagnostics hub_{executor_->clock()};
    std::shared_ptr<DiagnosticCaptureController> controller_;
    NotificationObserverToken observation_;
    int posts_ = 0;
};

}  // namespace

TEST_F(DiagnosticCaptureControllerTests, TheDeadlineStopsTheCaptureAtExactlyItsDurationWithOnePost) {
    auto controller = make();
    controller->start(windowLimits);
    EXPECT_EQ(posts_, 1);
    EXPECT_TRUE(controller->isRecording());
    // The hub accepts a query only while a capture is running, which makes begin() a test of
    // whether the controller has connected it.
    EXPECT_TRUE(hub_.begin(WindowQueryDiagnosticKind::inventory));
    EXPECT_EQ(sleep_->observerCount(), 1u);

    // One millisecond short of the limit; the step of 0.001 further down brings the total to
    // exactly 60.
    executor_->advance(59.999);
    EXPECT_TRUE(controller->isRecording());
    EXPECT_EQ(posts_, 1);
    executor_->advance(0.001);
    EXPECT_FALSE(controller->isRecording());
    EXPECT_EQ(posts_, 2);
    EXPECT_EQ(snapshot()->stopReason, DiagnosticStopReason::timeLimit);
    EXPECT_EQ(snapshot()->durationMs, 60000);
    EXPECT_FALSE(hub_.begin(WindowQueryDiagnosticKind::inventory));
    EXPECT_EQ(sleep_->observerCount(), 0u);
    // The deadline task, the sleep observer and the hub connection all have to go when the capture
    // stops.
    EXPECT_EQ(executor_->pendingCount(), 0u);

    // Nothing left armed: a later stop posts nothing.
    controller->stop(DiagnosticStopReason::userStopped);
    EXPECT_EQ(posts_, 2);
}

TEST_F(DiagnosticCaptureControllerTests, AStartWithANonFiniteUptimeIsStoppedAndArmsNothing) {
    // No deadline can be computed from NaN, so the capture must end at once instead of arming a
    // task.
    auto clock = std::make_shared<test_support::SettableClock>(std::numeric_limits<double>::quiet_NaN());
    auto controller = make(clock);
    controller->start(windowLimits);
    // Start and immediate stop are reported as one change.
    EXPECT_EQ(posts_, 1);
    // ASSERT, because the next line dereferences the recording.
    ASSERT_TRUE(controller->recording());
    EXPECT_EQ(snapshot()->stopReason, DiagnosticStopReason::clockDiscontinuity);
    EXPECT_EQ(executor_->pendingCount(), 0u);
    EXPECT_EQ(sleep_->observerCount(), 0u);
    EXPECT_FALSE(hub_.begin(WindowQueryDiagnosticKind::inventory));
}

TEST_F(DiagnosticCaptureControllerTests, SleepStopsTheCaptureOnceAndAStaleSleepTaskDoesNothing) {
    auto controller = make();
    controller->start(windowLimits);
    sleep_->fire();
    EXPECT_TRUE(controller->isRecording());  // the stop runs on the main executor
    executor_->runUntilIdle();
    EXPECT_EQ(snapshot()->stopReason, DiagnosticStopReason::sleep);
    EXPECT_EQ(posts_, 2);
    sleep_->fire();
    executor_->runUntilIdle();
    // Still 2, one for the start and one for the stop: a second sleep notice changes nothing.
    EXPECT_EQ(posts_, 2);

    // A sleep notice whose task runs after the capture was replaced leaves the new capture alone.
    controller->start(windowLimits);
    // Queues a stop meant for the capture running now; the start on the next line replaces that
    // capture before the queue runs.
    sleep_->fire();
    controller->start(windowLimits);
    // Taken after the replacement's own posts, so any difference later could come only from the
    // stale task.
    const int postsBefore = posts_;
    executor_->runUntilIdle();
    EXPECT_TRUE(controller->isRecording());
    EXPECT_EQ(posts_, postsBefore);
}

TEST_F(DiagnosticCaptureControllerTests, AStaleDeadlineOfAReleasedControllerDoesNothing) {
    auto controller = make();
    controller->start(windowLimits);
    // Keeps the recording alive on its own, so its state can still be read once the controller is
    // gone.
    auto session = controller->recording();
    controller_.reset();
    // Both the fixture's and the test's references must go, or the controller would survive and
    // the deadline would stop the capture.
    controller.reset();
    executor_->advance(60);
    // Still recording after the full 60 seconds: the deadline did nothing without its controller,
    // and releasing the controller doesn't stop the recording either.
    EXPECT_TRUE(session->isRecording());
}

TEST_F(DiagnosticCaptureControllerTests, StartingOverARunningCaptureStopsItAndPostsTwice) {
    auto controller = make();
    controller->start(windowLimits);
    auto first = controller->recording();
    executor_->advance(5);
    controller->start(windowLimits);
    // One post for the first start, then one for stopping it and one for the second start.
    EXPECT_EQ(posts_, 3);
    EXPECT_EQ(first->snapshot()->stopReason, DiagnosticStopReason::userStopped);
    EXPECT_EQ(first->snapshot()->durationMs, 5000);
    EXPECT_NE(controller->recording(), first);
    // Only the new capture's deadline is left.
    EXPECT_EQ(executor_->pendingCount(), 1u);
    // Reaches the new deadline, 60 seconds after the second start and 65 after the first, which
    // adds a single post.
    executor_->advance(60);
    EXPECT_EQ(posts_, 4);
}

TEST_F(DiagnosticCaptureControllerTests, CapacityReachedInsideARecordIsNoticedByThatSameCall) {
    auto controller = make();
    // Room for two events: beginning the interaction takes the first place and rowsUpdated the
    // second, so tableWillDraw no longer fits and ends the capture.
    controller->start(DiagnosticRecordingLimits(60, 2, 4194304));
    const auto interaction = controller->begin(DiagnosticInteractionKind::recent);
    controller->record(DiagnosticEventName::rowsUpdated, interaction);
    EXPECT_EQ(posts_, 1);
    controller->record(DiagnosticEventName::tableWillDraw, interaction);
    EXPECT_EQ(posts_, 2);
    EXPECT_EQ(snapshot()->stopReason, DiagnosticStopReason::capacityLimit);
    EXPECT_EQ(executor_->pendingCount(), 0u);
    EXPECT_EQ(sleep_->observerCount(), 0u);
}

TEST_F(DiagnosticCaptureControllerTests, DiscardPostsTwiceWhenRunningAndOnceWhenFinished) {
    auto controller = make();
    controller->start(windowLimits);
    controller->discard();
    // One post for the start, then two from the discard, which first stops the running capture and
    // then removes it.
    EXPECT_EQ(posts_, 3);
    EXPECT_FALSE(controller->recording());

    controller->start(windowLimits);
    controller->stop(DiagnosticStopReason::userStopped);
    // Clears the posts of the start and the stop, so only the discard is counted.
    posts_ = 0;
    controller->discard();
    EXPECT_EQ(posts_, 1);
    EXPECT_FALSE(controller->recording());
}

TEST_F(DiagnosticCaptureControllerTests, IdleCallsNeverBuildTheirMetrics) {
    auto controller = make();
    int built = 0;
    // Counts how often it is called, which shows whether the controller asks for metrics it is not
    // going to record.
    auto metrics = [&built] {
        ++built;
        return DiagnosticMetrics{{DiagnosticMetric::rowCount, 1}};
    };
    // Made up from fixed ids: with no capture running, even a well-formed interaction must be
    // ignored.
    const DiagnosticInteraction someInteraction{Uuid::fromInteger(1), Uuid::fromInteger(2),
                                                DiagnosticInteractionKind::recent};
    EXPECT_FALSE(controller->begin(DiagnosticInteractionKind::recent, metrics));
    controller->record(DiagnosticEventName::rowsUpdated, someInteraction, metrics);
    controller->finish(someInteraction, DiagnosticOutcome::completed, metrics);
    controller->recordSidebarInput(DiagnosticEventName::hoverReceived, metrics);
    controller->markIssue();
    EXPECT_EQ(built, 0);
    EXPECT_EQ(posts_, 0);

    // During a capture an absent interaction still builds nothing.
    controller->start(windowLimits);
    controller->record(DiagnosticEventName::rowsUpdated, std::nullopt, metrics);
    controller->finish(std::nullopt, DiagnosticOutcome::completed, metrics);
    EXPECT_EQ(built, 0);
    EXPECT_TRUE(controller->begin(DiagnosticInteractionKind::recent, metrics));
    EXPECT_EQ(built, 1);
    // A running capture has no snapshot yet.
    EXPECT_EQ(snapshot(), std::nullopt);
}

TEST_F(DiagnosticCaptureControllerTests, SidebarInputOpensOnceAndIsCompletedByStop) {
    auto controller = make();
    controller->start(windowLimits);
    // The first sidebar input opens an interaction by itself, so this one call records two events:
    // the start and the hover.
    controller->recordSidebarInput(DiagnosticEventName::hoverReceived,
                                   [] { return DiagnosticMetrics{{DiagnosticMetric::keyWindow, 1}}; });
    executor_->advance(1);
    controller->recordSidebarInput(DiagnosticEventName::sidebarClick, [] { return DiagnosticMetrics{}; });
    controller->markIssue();
    // One post for the start and one for the marked issue; the sidebar inputs themselves post
    // nothing.
    EXPECT_EQ(posts_, 2);
    // Also closes the sidebar interaction, which no caller finishes, and that adds the fifth
    // event.
    controller->stop(DiagnosticStopReason::userStopped);
    EXPECT_EQ(posts_, 3);

    const auto events = snapshot()->events;
    // ASSERT guards the indexing below. The five are the start, the hover, the click, the marked
    // issue and the finish.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].name, DiagnosticEventName::interactionStarted);
    EXPECT_EQ(events[0].kind, DiagnosticInteractionKind::sidebarInput);
    // The hover's metrics are not copied to the start event that it caused.
    EXPECT_TRUE(events[0].metrics.empty());
    EXPECT_EQ(events[1].name, DiagnosticEventName::hoverReceived);
    EXPECT_EQ(events[2].name, DiagnosticEventName::sidebarClick);
    // The click joins the interaction the hover opened instead of starting another.
    EXPECT_EQ(events[2].interactionID, events[0].interactionID);
    EXPECT_EQ(events[3].name, DiagnosticEventName::issueMarked);
    EXPECT_EQ(events[4].name, DiagnosticEventName::interactionFinished);
    EXPECT_EQ(events[4].outcome, DiagnosticOutcome::completed);
    EXPECT_EQ(snapshot()->stopReason, DiagnosticStopReason::userStopped);
}
