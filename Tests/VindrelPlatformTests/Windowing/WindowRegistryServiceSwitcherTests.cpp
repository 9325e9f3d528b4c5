/*
 * Drives the registry service through a simulated desktop and checks what the window switcher
 * relies on: which publishes observers hear, which window counts as focused during a session, and
 * how long a preparation result stays current. Desk opens two editor windows, brings the engine up
 * and confirms focus on the first, so a test starts from a known state. Preparations are told
 * apart by their token, and the service is asked whether a given result still holds. Tests move
 * the harness forward with settle or advance before they read the outcome.
 */
#include <gtest/gtest.h>

#include <vector>

#include "VindrelPlatformTests/Support/RegistryServiceHarness.hpp"

using namespace vindrel;
using test_support::RegistryServiceHarness;
using Result = std::optional<WindowSwitcherPreparationResult>;

namespace {

constexpr std::string_view category = WindowRegistryService::logCategory;

// Two windows of the editor, the first focused, with the engine ready and settled.
struct Desk {
    // Must stay declared before first and second: members initialize in declaration order, and
    // both of their initializers call harness.open. The windows therefore exist before the
    // constructor body starts the engine.
    RegistryServiceHarness harness;
    std::uint32_t first = harness.open(RegistryServiceHarness::editor, "First");
    std::uint32_t second = harness.open(RegistryServiceHarness::editor, "Second");

    Desk() {
        harness.startReady();
        harness.desktop.focus(first);
        harness.advance(1.0);
        verifyFocus(first);
    }
    // Commits focus as a verified activation does.
    void verifyFocus(std::uint32_t number) {
        // Dereferences the listed item, so the window must already be known to the service; the
        // constructor calls startReady and advance before it gets here.
        const auto request = harness.service->beginActivationRequest(*harness.item(number));
        harness.service->recordVerifiedFocus(request, harness.world.clock().date(), harness.world.clock().now());
        EXPECT_TRUE(request->hasConfirmedFocus);
        harness.service->finishActivationRequest(request);
        harness.advance(0.1);
    }
    // Folds two absences into one: no focused window and a focused window without a number both
    // give an empty result.
    std::optional<std::int64_t> focusedNumber() const {
        const auto identity = harness.service->currentFocusedWindowIdentity();
        return identity ? identity->windowNumber : std::nullopt;
    }
    Result prepare(std::vector<WindowSwitcherPreparationPhase>* phases = nullptr) {
        // Captures the pointer by value, so the callback does not depend on this function's
        // parameter. The vector it points to has to outlive the run; a null pointer just drops the
        // phases.
        return harness.run(harness.service->prepareForSwitcher([phases](WindowSwitcherPreparationPhase phase) {
            if (phases) phases->push_back(phase);
        }));
    }
};

TEST(WindowRegistryServiceSnapshots, ObserversHearOnlyLaterPublishes) {
    Desk desk;
    auto& harness = desk.harness;
    int heard = 0;
    const auto token = harness.service->observe([&heard](const WindowIndexSnapshot&) { ++heard; });
    harness.settle();
    // Still zero after settling, so subscribing does not replay the snapshot that already exists.
    EXPECT_EQ(heard, 0);
    harness.open(RegistryServiceHarness::viewer, "Photo");
    harness.advance(1.0);
    // A lower bound, because opening one window may publish more than once; the window count of 3
    // below is exact, two from Desk plus this one.
    EXPECT_GE(heard, 1);
    EXPECT_EQ(harness.service->currentSnapshot().windows.size(), 3u);
    harness.service->removeObserver(token);
    harness.service->removeObserver(std::nullopt);
    // Taken after the removal, so closing the second window would raise the count if the observer
    // were still registered.
    const int before = heard;
    harness.desktop.closeWindow(desk.second);
    harness.advance(1.0);
    EXPECT_EQ(heard, before);
}

TEST(WindowRegistryServiceSnapshots, SessionFreezesTheFocusedWindowUntilTheLastSessionEnds) {
    Desk desk;
    auto& harness = desk.harness;
    ASSERT_EQ(desk.focusedNumber(), desk.first);
    harness.service->beginSwitcherSession();
    harness.service->beginSwitcherSession();
    // Focus really moves to the second window here, but the two open sessions keep reporting the
    // first one.
    desk.verifyFocus(desk.second);
    EXPECT_EQ(desk.focusedNumber(), desk.first);
    harness.service->endSwitcherSession();
    EXPECT_EQ(desk.focusedNumber(), desk.first);
    harness.service->endSwitcherSession();
    harness.service->endSwitcherSession();  // none open: stays at none
    EXPECT_FALSE(harness.service->sessionFocusedNodeID());
    harness.service->beginSwitcherSession();
    // A new session picks up the focus verified during the old ones, and the surplus end above did
    // not stop it from opening properly.
    EXPECT_EQ(desk.focusedNumber(), desk.second);
    harness.service->endSwitcherSession();
}

TEST(WindowRegistryServiceSwitcher, BypassResultHoldsOnlyWhileASessionIsOpenAndIsNeverRenewed) {
    Desk desk;
    auto& harness = desk.harness;
    harness.service->beginSwitcherSession();
    std::vector<WindowSwitcherPreparationPhase> phases;
    const Result first = desk.prepare(&phases);
    const Result second = desk.prepare(&phases);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->outcome, WindowSwitcherPreparationOutcome::reconciledFallback);
    EXPECT_NE(first->token, second->token);
    // Both preparations answered without reporting a phase, yet each got its own token, and the
    // later one displaced the earlier.
    EXPECT_TRUE(phases.empty());
    EXPECT_FALSE(harness.service->isSwitcherPreparationCurrent(*first));
    EXPECT_TRUE(harness.service->isSwitcherPreparationCurrent(*second));
    // Gives nothing even though the result was current one line earlier, which is how this outcome
    // differs from an ordinary prepared result.
    EXPECT_FALSE(harness.run(harness.service->revalidateSwitcherPreparation(*second)));
    harness.service->endSwitcherSession();
    EXPECT_FALSE(harness.service->isSwitcherPreparationCurrent(*second));
}

TEST(WindowRegistryServiceSwitcher, RevalidatingAStillCurrentResultKeepsIt) {
    Desk desk;
    auto& harness = desk.harness;
    const Result prepared = desk.prepare();
    ASSERT_TRUE(prepared);
    ASSERT_TRUE(harness.service->isSwitcherPreparationCurrent(*prepared));
    // Renewing a result that still holds hands the same one back, still current, without preparing again.
    auto renewing = spawn(harness.world.executor(), harness.service->revalidateSwitcherPreparation(*prepared));
    harness.settle();
    ASSERT_TRUE(renewing.isFinished());
    // The outer dereference reads the finished task's value, which is itself an optional result
    // and is compared whole with the prepared one.
    EXPECT_EQ(*renewing.value(), prepared);
    EXPECT_TRUE(harness.service->isSwitcherPreparationCurrent(*prepared));
    EXPECT_EQ(harness.service->switcherPreparationResult(), prepared);
}

TEST(WindowRegistryServiceSwitcher, OverlappingPreparationsKeepTheNewer) {
    Desk desk;
    auto& harness = desk.harness;
    // Both tasks are spawned before time advances, so the second starts while the first is
    // unfinished.
    auto older = spawn(harness.world.executor(), harness.service->prepareForSwitcher({}));
    auto newer = spawn(harness.world.executor(), harness.service->prepareForSwitcher({}));
    harness.advance(1.0);
    ASSERT_TRUE(older.isFinished() && newer.isFinished());
    // The older task does finish, but with an empty result; it neither hangs nor overwrites what
    // the newer one stored.
    EXPECT_FALSE(*older.value());
    ASSERT_TRUE(*newer.value());
    EXPECT_EQ(harness.service->switcherPreparationResult(), *newer.value());
}

TEST(WindowRegistryServiceSwitcher, NothingWhileLoadingAndEverythingRejectedAfterStop) {
    {
        RegistryServiceHarness harness;
        // Set before start so that the service is still loading when the preparation is requested.
        harness.holdWorker = true;
        harness.service->start();
        harness.settle();
        ASSERT_EQ(harness.lifecycle(), "loading");
        std::vector<WindowSwitcherPreparationPhase> phases;
        const Result result = harness.run(harness.service->prepareForSwitcher(
            [&phases](WindowSwitcherPreparationPhase phase) { phases.push_back(phase); }));
        EXPECT_FALSE(result);
        EXPECT_FALSE(harness.service->switcherPreparationResult());
        EXPECT_TRUE(phases.empty());
    }
    Desk desk;
    auto& harness = desk.harness;
    const Result prepared = desk.prepare();
    ASSERT_TRUE(prepared);
    harness.service->stop();
    EXPECT_FALSE(harness.service->isSwitcherPreparationCurrent(*prepared));
    // The one currency check above accounts for the one line. It names the token of the result
    // passed in, and storedReceipt=none shows that stopping left no result to compare it with.
    EXPECT_EQ(harness.lines(category, "Source receipt rejected receipt=" + prepared->token.uuidString() +
                                          " rejectReason=serviceReceiptID storedReceipt=none")
                  .size(),
              1u);
}

}  // namespace
