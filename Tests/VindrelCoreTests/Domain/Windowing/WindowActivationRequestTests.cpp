#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "Support/SettableClock.hpp"
#include "VindrelCore/Domain/Windowing/WindowActivationRequest.hpp"

using namespace vindrel;
using Reason = WindowActivationCancellationReason;

namespace {

WindowItem item(std::int32_t pid, std::string name = "App") {
    WindowItem window;
    window.identity.processIdentifier = pid;
    window.identity.bundleIdentifier = "org.example.app";
    window.applicationName = std::move(name);
    return window;
}

struct Book {
    test_support::SettableClock clock{100};
    WindowActivationRequests requests{clock, sequentialUuidGenerator()};
};

}  // namespace

TEST(WindowActivationRequestTests, BeginSupersedesAndAdvancesTheGeneration) {
    Book book;
    auto first = book.requests.begin(item(1));
    EXPECT_EQ(book.requests.current(), first);
    EXPECT_EQ(first->id(), Uuid::fromInteger(1));
    EXPECT_EQ(first->intentStartedAt(), 100);
    EXPECT_FALSE(first->isCancelled());

    book.clock.set(101);
    auto second = book.requests.begin(item(2));
    EXPECT_EQ(first->cancellationReason(), Reason::superseded);
    EXPECT_TRUE(first->isCancelled());
    EXPECT_FALSE(first->isFinished());
    EXPECT_EQ(second->intentStartedAt(), 101);
    EXPECT_EQ(second->startedAt(), 101);
    // The older request belongs to an older intent: it can no longer continue.
    EXPECT_EQ(book.requests.continueActivation(first, item(3)), nullptr);

    // Superseding with nothing under way reports false but still ends the intent.
    EXPECT_TRUE(book.requests.finish(second));
    EXPECT_FALSE(book.requests.cancelCurrent(Reason::superseded));
}

TEST(WindowActivationRequestTests, ClosedTargetContinuesOnlyAsTheLatestRequestOfItsIntent) {
    Book book;
    auto first = book.requests.begin(item(1));
    first->foregroundProcessIdentifierAtStart = 77;
    EXPECT_TRUE(book.requests.cancelCurrent(Reason::targetClosed));
    // Nothing is current any more: a second reason finds nothing and the first reason stays.
    EXPECT_FALSE(book.requests.cancelCurrent(Reason::targetUnavailable));
    EXPECT_EQ(first->cancellationReason(), Reason::targetClosed);
    EXPECT_EQ(book.requests.pendingClosedRequest(), first);

    book.clock.set(105);
    auto next = book.requests.continueActivation(first, item(2));
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(first->isFinished());
    EXPECT_NE(next->id(), first->id());
    EXPECT_EQ(next->intentStartedAt(), 100);
    EXPECT_EQ(next->startedAt(), 105);
    EXPECT_EQ(next->foregroundProcessIdentifierAtStart, 77);
    EXPECT_EQ(book.requests.current(), next);
    EXPECT_EQ(book.requests.pendingClosedRequest(), nullptr);
    // A second continuation with the same request is refused: it is no longer the latest.
    EXPECT_EQ(book.requests.continueActivation(first, item(3)), nullptr);

    // A request stopped as unavailable never continues.
    book.requests.cancelCurrent(Reason::targetUnavailable);
    EXPECT_EQ(book.requests.continueActivation(next, item(3)), nullptr);
}

TEST(WindowActivationRequestTests, NewIntentSupersedesAPendingClosedRequest) {
    Book book;
    auto first = book.requests.begin(item(1));
    book.requests.cancelCurrent(Reason::targetClosed);
    auto second = book.requests.begin(item(2));
    EXPECT_EQ(first->cancellationReason(), Reason::superseded);
    EXPECT_EQ(book.requests.continueActivation(first, item(3)), nullptr);

    // Superseding with nothing current but a pending closed request cancels that request.
    book.requests.cancelCurrent(Reason::targetClosed);
    EXPECT_TRUE(book.requests.cancelCurrent(Reason::superseded));
    EXPECT_EQ(second->cancellationReason(), Reason::superseded);
}

TEST(WindowActivationRequestTests, FinishAndClicksAfterTheIntentStart) {
    Book book;
    auto request = book.requests.begin(item(1));
    auto stray = book.requests.begin(item(2));
    EXPECT_FALSE(book.requests.finish(request));  // not current
    EXPECT_TRUE(request->isFinished());
    EXPECT_TRUE(request->isCancelled());

    struct Case {
        double clickAt;
        bool cancels;
    };
    // Intent start is 100: a click at the start or later abandons it; earlier or unordered does not.
    for (const Case c : {Case{99.999, false}, Case{std::nan(""), false}, Case{100, true}, Case{250, true}}) {
        Book fresh;
        auto current = fresh.requests.begin(item(3));
        EXPECT_EQ(fresh.requests.cancelCurrentIfStartedBefore(c.clickAt), c.cancels) << c.clickAt;
        EXPECT_EQ(current->isCancelled(), c.cancels) << c.clickAt;
    }

    // Nothing under way and nothing pending: a click changes nothing.
    EXPECT_TRUE(book.requests.finish(stray));
    EXPECT_FALSE(book.requests.cancelCurrentIfStartedBefore(500));

    // A clock that reads NaN leaves an intent no click can abandon.
    Book unordered;
    unordered.clock.set(std::nan(""));
    unordered.requests.begin(item(4));
    EXPECT_FALSE(unordered.requests.cancelCurrentIfStartedBefore(500));
}

TEST(WindowActivationRequestTests, ClaimsAndActivationTimes) {
    Book book;
    auto request = book.requests.begin(item(1));
    EXPECT_TRUE(request->claimApplicationSpaceStabilityWait());
    EXPECT_FALSE(request->claimApplicationSpaceStabilityWait());
    EXPECT_TRUE(request->claimPreviewRecovery());
    EXPECT_FALSE(request->claimPreviewRecovery());
    EXPECT_TRUE(request->claimApplicationFrontmostFallback());
    EXPECT_FALSE(request->claimApplicationFrontmostFallback());

    EXPECT_EQ(request->applicationActivationSettleStartedAt(), std::nullopt);
    EXPECT_EQ(request->recordApplicationActivationRequest(5.0), 5.0);
    EXPECT_EQ(request->recordApplicationActivationRequest(7.0), 5.0);
    EXPECT_EQ(request->applicationActivationSettleStartedAt(), 5.0);
    request->recordApplicationFrontmostFallbackWrite(6.0);
    request->recordApplicationFrontmostFallbackWrite(8.0);
    EXPECT_EQ(request->applicationActivationSettleStartedAt(), 8.0);
}

TEST(WindowActivationRequestTests, WorkerPollsCancellationWhileMainCancels) {
    Book book;
    auto request = book.requests.begin(item(1));
    std::atomic<bool> sawCancellation{false};
    std::thread worker([request, &sawCancellation] {
        while (!request->isCancelled()) std::this_thread::yield();
        sawCancellation = request->cancellationReason() == Reason::superseded;
    });
    book.requests.begin(item(2));
    worker.join();
    EXPECT_TRUE(sawCancellation);
}
