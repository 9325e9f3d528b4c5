/*
 * Checks that the screen lock monitor turns session notices into a known or unknown lock state and
 * reports changes to one callback. Notices go from the fake source to the monitor, which passes
 * them through an executor that runs when the test tells it to. That gap lets the tests stop,
 * restart or release the monitor while a delivery is still queued.
 */
#include <gtest/gtest.h>

#include <map>

#include "VindrelPlatform/Windowing/RegistryScreenLockMonitor.hpp"

using namespace vindrel;

namespace {

// Session notices sent by hand.
class FakeSessionNotices final : public SessionNotices {
public:
    // Stores the observer under the same token it returns. Tokens count up from 1 and are not
    // reused after a removal.
    ObservationToken addObserver(SessionNotice notice, std::function<void()> handler) override {
        observers_.emplace(nextToken_, Observer{notice, std::move(handler)});
        return nextToken_++;
    }
    void removeObserver(ObservationToken token) override { observers_.erase(token); }
    void send(SessionNotice notice) {
        // Handlers are copied out before the first call, because a handler that adds or removes
        // observers would change the map during the loop. A handler removed during the same send
        // is therefore still called.
        std::vector<std::function<void()>> handlers;
        for (const auto& [token, observer] : observers_)
            if (observer.notice == notice) handlers.push_back(observer.handler);
        for (const auto& handler : handlers) handler();
    }
    std::size_t observerCount() const { return observers_.size(); }

private:
    struct Observer {
        SessionNotice notice;
        std::function<void()> handler;
    };
    std::map<ObservationToken, Observer> observers_;
    ObservationToken nextToken_ = 1;
};

// The monitor is created from the notices and the executor, so these two must stay declared before
// it.
struct ScreenLockMonitorTests : ::testing::Test {
    std::shared_ptr<FakeSessionNotices> notices = std::make_shared<FakeSessionNotices>();
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::shared_ptr<RegistryScreenLockMonitor> monitor = RegistryScreenLockMonitor::create(notices, executor);
    std::vector<bool> reported;
    void startRecording() {
        monitor->start([this](bool locked) { reported.push_back(locked); });
    }
    // Sends a notice and runs the queued delivery as well. Tests that need a delivery to stay
    // pending call notices->send directly.
    void send(SessionNotice notice) {
        notices->send(notice);
        executor->runUntilIdle();
    }
};

}  // namespace

TEST_F(ScreenLockMonitorTests, ReportsEachRealChangeOnce) {
    startRecording();
    EXPECT_EQ(monitor->isScreenLocked(), std::nullopt);
    send(SessionNotice::screenUnlocked);  // the first notice after a start is always reported
    EXPECT_EQ(reported, std::vector<bool>{false});
    send(SessionNotice::screenLocked);
    // The repeated notice adds nothing to the report, since the state is already locked.
    send(SessionNotice::screenLocked);
    EXPECT_EQ(reported, (std::vector<bool>{false, true}));
    EXPECT_EQ(monitor->isScreenLocked(), true);

    // A stop forgets the state, so the same notice after a restart is reported again.
    monitor->stop();
    EXPECT_EQ(monitor->isScreenLocked(), std::nullopt);
    // A stop must also give back the registrations, or a later start would add to them.
    EXPECT_EQ(notices->observerCount(), 0u);
    startRecording();
    send(SessionNotice::screenLocked);
    EXPECT_EQ(reported, (std::vector<bool>{false, true, true}));
}

TEST_F(ScreenLockMonitorTests, QueuedDeliveriesAndEarlierStartsAreDropped) {
    startRecording();
    notices->send(SessionNotice::screenLocked);  // delivered to the main loop, not yet run
    // Stopping comes before the executor runs, so the queued delivery has to notice that its start
    // is over and report nothing.
    monitor->stop();
    executor->runUntilIdle();
    EXPECT_TRUE(reported.empty());

    std::vector<bool> first;
    monitor->start([&](bool locked) { first.push_back(locked); });
    // A second start without a stop replaces the first. The observer count stays at two, one for
    // each kind of notice, and the earlier callback hears nothing more.
    startRecording();
    EXPECT_EQ(notices->observerCount(), 2u);
    send(SessionNotice::screenLocked);
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(reported, std::vector<bool>{true});

    // A released monitor's registrations stay with the source and do nothing.
    monitor.reset();
    send(SessionNotice::screenUnlocked);
    EXPECT_EQ(reported, std::vector<bool>{true});
}

TEST_F(ScreenLockMonitorTests, WithoutASourceTheStateStaysUnknown) {
    // A null source is allowed: start and stop still work, the callback stays silent and the state
    // remains unknown.
    auto unsourced = RegistryScreenLockMonitor::create(nullptr, executor);
    bool called = false;
    unsourced->start([&](bool) { called = true; });
    executor->runUntilIdle();
    EXPECT_EQ(unsourced->isScreenLocked(), std::nullopt);
    unsourced->stop();
    EXPECT_FALSE(called);
}
