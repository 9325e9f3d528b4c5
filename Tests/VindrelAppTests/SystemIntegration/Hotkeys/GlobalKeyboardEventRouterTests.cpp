/*
 * Exercises a router that owns a keyboard event tap on a background thread and passes its key and
 * modifier events to registered handlers. A simulated tap lets the tests hold, fail, disable or
 * lose the tap and inject events, either inline on the test's thread or on the tap's own thread.
 * The lifecycle tests follow registration through tap creation to teardown and recovery; the
 * routing tests check which handler takes a key, whether it is swallowed and what the modifier
 * timeline records. Starting and stopping happen asynchronously, so tests wait for a running
 * capture before sending through the tap and for a thread count of zero after the last
 * registration goes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Support/SimulatedKeyboard/SimulatedKeyboardEventTap.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalKeyboardEventRouter.hpp"
#include "VindrelCore/Domain/Shortcuts/KeyboardModifierFlags.hpp"
#include "VindrelCore/Domain/Shortcuts/VirtualKeyCode.hpp"

using namespace vindrel;
using test_support::SimulatedKeyboardEventTap;
namespace Flags = KeyboardModifierFlags;

namespace {

constexpr auto tabKey = static_cast<std::uint32_t>(VirtualKeyCode::tab);
constexpr auto aKey = static_cast<std::uint32_t>(VirtualKeyCode::a);
constexpr auto vKey = static_cast<std::uint32_t>(VirtualKeyCode::v);
constexpr auto commandMask = Flags::commandKey;

// The default time of 50 is the one the routing table expects to see again in its hot key entry.
KeyboardTapEvent keyDown(std::uint32_t keyCode, std::uint64_t flags, double time = 50) {
    return {KeyboardTapEventType::keyDown, keyCode, flags, time};
}

// The flags are the whole modifier state after the change, so 0 means that every modifier has been
// let go.
KeyboardTapEvent flagsChanged(std::uint64_t flags, double time) {
    return {KeyboardTapEventType::flagsChanged, 0, flags, time};
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

long countOf(const std::vector<std::string>& lines, const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
}

struct RouterFixture : ::testing::Test {
    ScopedLogCapture log;
    std::shared_ptr<SimulatedKeyboardEventTap> tap = SimulatedKeyboardEventTap::create();
    std::shared_ptr<ModifierReleaseTimeline> timeline = std::make_shared<ModifierReleaseTimeline>();
    std::shared_ptr<GlobalKeyboardEventRouter> router = GlobalKeyboardEventRouter::create({tap, timeline});
    // Guards calls, because handlers run on the test's thread after send() but on the tap's thread
    // after sendOnTapThread().
    std::mutex callsLock;
    std::vector<std::string> calls;

    void note(std::string call) {
        std::lock_guard guard(callsLock);
        calls.push_back(std::move(call));
    }
    // Swapping in an empty vector means that a check sees just the calls made since the previous
    // one.
    std::vector<std::string> takeCalls() {
        std::lock_guard guard(callsLock);
        return std::exchange(calls, {});
    }
    // Until the tap thread has started and entered its loop (its start line is written by then).
    bool waitForCapture() {
        return SimulatedKeyboardEventTap::waitUntil([&] {
            // Kept in a local so that the null test and isRunning() look at the same handle, even
            // if the tap changes in between.
            auto handle = tap->liveHandle();
            return router->isCaptureAvailable() && handle && handle->isRunning();
        });
    }
    // Unregistering the last handler does not wait for the tap's thread to finish, so the count
    // has to be polled.
    bool waitForNoThread() {
        return SimulatedKeyboardEventTap::waitUntil([&] { return router->runningThreadCount() == 0; });
    }
    std::vector<std::string> lines() { return log.sink().messages(); }
    // Sends inline on the test's thread through the running tap.
    std::optional<bool> send(const KeyboardTapEvent& event) {
        // With no live tap the result is an empty optional, which equals neither true nor false,
        // so a comparison fails instead of dereferencing null.
        auto handle = tap->liveHandle();
        return handle ? handle->send(event) : std::nullopt;
    }
};

}  // namespace

TEST_F(RouterFixture, TheTapRunsOnItsOwnThreadOnlyWhileSomethingIsRegistered) {
    EXPECT_FALSE(router->hasRegistrations());
    EXPECT_EQ(router->runningThreadCount(), 0u);
    EXPECT_EQ(tap->createCalls(), 0);

    const auto first = router->registerHotkey(tabKey, commandMask, [](const GlobalHotkeyEventContext&) {});
    ASSERT_TRUE(waitForCapture());
    const auto firstGeneration = router->startGeneration();
    // Held past the teardown, so the test can ask this handle whether it was invalidated and
    // compare it with the one the next start creates.
    auto handle = tap->liveHandle();
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->creatingThreadName(), "keyboard-router");
    EXPECT_NE(handle->creatingThread(), std::this_thread::get_id());
    EXPECT_EQ(router->runningThreadCount(), 1u);
    EXPECT_TRUE(contains(lines(), "Global keyboard event tap started"));

    router->unregisterHotkey(first);
    ASSERT_TRUE(waitForNoThread());
    EXPECT_FALSE(handle->isValid());
    EXPECT_FALSE(router->isCaptureAvailable());
    EXPECT_TRUE(contains(lines(), "Global keyboard event tap stopped"));

    router->registerKeyDown(tabKey, {HotkeyModifier::command}, [] {});
    ASSERT_TRUE(waitForCapture());
    // The generation grows with a new start, which tells this tap apart from the one that was torn
    // down.
    EXPECT_GT(router->startGeneration(), firstGeneration);
    EXPECT_EQ(tap->createCalls(), 2);
    EXPECT_NE(tap->liveHandle(), handle);
    // Destroying the router with a registration left stops and joins its thread.
    router.reset();
    // Read without polling, since the router's thread has been joined by now. The fixture's own
    // reference to the simulated tap keeps the list of handles readable after the router is gone.
    EXPECT_FALSE(tap->handles().back()->isValid());
}

TEST_F(RouterFixture, ATapThreadThatFinishesAfterATeardownDiscardsItsTap) {
    // Parks the tap thread inside creation, which opens the gap between a start and its result
    // where the teardown has to land.
    tap->holdCreations();
    const auto identifier = router->registerModifierFlagsChanged([](std::uint64_t, double) {});
    // Without this wait the handler could be removed before the thread reached creation, and the
    // late finish would not be tested.
    ASSERT_TRUE(SimulatedKeyboardEventTap::waitUntil([&] { return tap->creationsWaiting() == 1; }));
    router->unregisterModifierFlagsChanged(identifier);
    tap->releaseCreations();
    ASSERT_TRUE(waitForNoThread());

    ASSERT_EQ(tap->handles().size(), 1u);
    EXPECT_FALSE(tap->handles().front()->isValid());
    EXPECT_FALSE(tap->handles().front()->isRunning());
    EXPECT_FALSE(router->isCaptureAvailable());
    // The tap was created successfully, yet nobody wanted it any more, so it must not be announced
    // as started.
    EXPECT_FALSE(contains(lines(), "Global keyboard event tap started"));
}

TEST_F(RouterFixture, AWaitForTheStartEndsOnceTheTapIsEnabledOrHasFailed) {
    tap->holdCreations();
    const auto identifier = router->registerHotkey(tabKey, commandMask, [](const GlobalHotkeyEventContext&) {});
    // Creation is held, so this wait can end only when its 20 ms run out.
    EXPECT_FALSE(router->waitUntilStarted(std::chrono::milliseconds(20))) << "still being created";
    tap->releaseCreations();
    EXPECT_TRUE(router->waitUntilStarted(std::chrono::seconds(30)));
    EXPECT_TRUE(router->isCaptureAvailable()) << "enabled when the wait ends";

    router->unregisterHotkey(identifier);
    ASSERT_TRUE(waitForNoThread());
    tap->failCreations(1);
    router->registerHotkey(tabKey, commandMask, [](const GlobalHotkeyEventContext&) {});
    // False also covers a start that failed, so the answer alone does not separate a failure from
    // the timeout above; the log line does.
    EXPECT_FALSE(router->waitUntilStarted(std::chrono::seconds(30)));
    EXPECT_TRUE(contains(lines(), "Could not create global keyboard event tap"));
}

TEST_F(RouterFixture, AFailedCreationClearsTheStartSoTheNextRegistrationRetries) {
    // Only the next creation fails, so the retry set off by the second registration can succeed.
    tap->failCreations(1);
    router->registerHotkey(tabKey, commandMask, [](const GlobalHotkeyEventContext&) {});
    ASSERT_TRUE(waitForNoThread());
    EXPECT_TRUE(contains(lines(), "Could not create global keyboard event tap"));
    // The hot key stays registered although its tap could not be created; what must be cleared is
    // the record of a start, or the next registration would believe one was under way.
    EXPECT_TRUE(router->hasRegistrations());
    EXPECT_FALSE(router->isCaptureAvailable());

    router->registerKeyDown(vKey, {}, [] {});
    ASSERT_TRUE(waitForCapture());
    EXPECT_EQ(tap->createCalls(), 2);
}

TEST_F(RouterFixture, AHandlerThatRemovesTheLastRegistrationStopsItsOwnLoop) {
    // The handler needs the identifier that registerKeyDown returns, which does not exist while
    // the lambda is being built. Both share this Uuid, and it is filled in before any event is
    // sent.
    auto identifier = std::make_shared<Uuid>();
    *identifier = router->registerKeyDown(tabKey, {HotkeyModifier::command}, [this, identifier] {
        router->unregisterKeyDown(*identifier);
        note("handled");
    });
    ASSERT_TRUE(waitForCapture());
    // Sent on the tap's own thread, because there the handler asks the router to stop the very
    // loop it is running in. A stop that joined that thread at this point would wait for itself.
    auto answer = tap->liveHandle()->sendOnTapThread(keyDown(tabKey, Flags::command));
    // The limit turns such a deadlock into a failed assertion instead of an endless wait on the
    // result.
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(answer.get());
    ASSERT_TRUE(waitForNoThread());
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"handled"});
    EXPECT_FALSE(router->hasRegistrations());
}

// The tap's thread holds the router for a moment on each event: its owner letting go meanwhile still ends the router
// on the owner's thread, its tap threads joined first, so nothing of the router outlives what its owner took down.
TEST_F(RouterFixture, AnOwnerLettingGoWhileTheTapThreadRoutesEndsTheRouterOnItsOwnThread) {
    // Fulfilled from within the handler, so the owner lets go once the tap thread is known to be
    // inside the router. The 50 ms sleep then keeps it there while reset() runs.
    std::promise<void> inside;
    router->registerKeyDown(tabKey, {HotkeyModifier::command}, [&] {
        inside.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    ASSERT_TRUE(waitForCapture());
    // A weak reference watches for the router's end without prolonging it.
    const std::weak_ptr<GlobalKeyboardEventRouter> core = router->weak_from_this();
    auto handle = tap->liveHandle();
    auto answer = handle->sendOnTapThread(keyDown(tabKey, Flags::command));
    inside.get_future().wait();
    router.reset();
    // Checked with no wait: by the time reset() returns, the tap thread must have been joined and
    // have dropped its temporary reference.
    EXPECT_TRUE(core.expired()) << "the tap thread took the router's last reference";
    EXPECT_FALSE(handle->isRunning());
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST_F(RouterFixture, KeyDownsMatchTheirRegistrationsAndAreSwallowedWhenClaimed) {
    router->registerHotkey(tabKey, commandMask, [this](const GlobalHotkeyEventContext& context) {
        note("hot key at " + std::to_string(context.eventTime));
    });
    router->registerKeyDown(tabKey, {HotkeyModifier::command}, [this] { note("key-down"); });
    // Listens for both keys but claims A alone, so one registration covers a key it takes and a
    // key it lets through.
    router->registerTextInputInterceptor({tabKey, aKey}, [this](std::uint32_t keyCode, std::uint64_t) {
        note("interceptor " + std::to_string(keyCode));
        return keyCode == aKey;
    });
    ASSERT_TRUE(waitForCapture());

    struct Case {
        const char* name;
        KeyboardTapEvent event;
        bool swallowed;
        std::vector<std::string> calls;
        // How many times the event may ask the timeline for a context, measured as a difference
        // because the timeline's counter keeps running across the rows.
        std::uint64_t contextsBuilt;
    };
    const std::string hotKey = "hot key at " + std::to_string(50.0);
    // The hot key wants exactly Command, though Caps Lock and the numeric pad flag are ignored;
    // the key-down wants Command and tolerates Shift or Option on top. The interceptor lists Tab
    // as well, yet is absent from the rows with Command, so it is asked only when neither of the
    // others claimed the key. An unclaimed V still builds one context.
    const Case cases[] = {
        {"Command-Tab", keyDown(tabKey, Flags::command), true, {hotKey, "key-down"}, 1},
        {"Command-Shift-Tab", keyDown(tabKey, Flags::command | Flags::shift), true, {"key-down"}, 1},
        {"Command-Option-Tab", keyDown(tabKey, Flags::command | Flags::option), true, {"key-down"}, 1},
        {"Command-Tab with Caps Lock", keyDown(tabKey, Flags::command | Flags::capsLock | Flags::numericPad), true,
         {hotKey, "key-down"}, 1},
        {"Tab alone, interceptor declines", keyDown(tabKey, 0), false, {"interceptor 48"}, 1},
        // A consumed key builds no context.
        {"A, interceptor consumes", keyDown(aKey, Flags::shift), true, {"interceptor 0"}, 0},
        {"V, not the interceptor's key", keyDown(vKey, 0), false, {}, 1},
    };
    for (const auto& testCase : cases) {
        const auto contextsBefore = timeline->contextCount();
        EXPECT_EQ(send(testCase.event), testCase.swallowed) << testCase.name;
        EXPECT_EQ(takeCalls(), testCase.calls) << testCase.name;
        EXPECT_EQ(timeline->contextCount() - contextsBefore, testCase.contextsBuilt) << testCase.name;
    }
}

TEST_F(RouterFixture, AHotKeyCarriesTheReleaseContextOfItsKeyDown) {
    // Set before registering, because registration starts the tap and the timeline is seeded
    // during that start.
    tap->setSessionModifierFlags(Flags::command);
    std::optional<GlobalHotkeyEventContext> received;
    router->registerHotkey(tabKey, commandMask, [&](const GlobalHotkeyEventContext& context) { received = context; });
    ASSERT_TRUE(waitForCapture());
    // The tap seeded the timeline with the session's flags: this release counts.
    EXPECT_EQ(send(flagsChanged(0, 10)), false);
    EXPECT_EQ(send(flagsChanged(Flags::command, 11)), false);
    EXPECT_EQ(send(keyDown(tabKey, Flags::command, 12)), true);
    ASSERT_TRUE(received);
    EXPECT_EQ(*received, timeline->context(12));
    // Command is down at the start, let go at 10 and down again at 11, so the key at 12 sees one
    // release. Unseeded, the event at 10 would be a change from 0 to 0 and the count would stay 0.
    EXPECT_EQ(received->releaseSnapshot.command, 1u);
}

TEST_F(RouterFixture, ModifierChangesAreRecordedBeforeTheHandlersAndNeverSwallowed) {
    tap->setSessionModifierFlags(Flags::option);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;  // flags, option releases when the handler ran
    // The handler queries the timeline while it runs. If the change were recorded after the
    // handlers, it would read 0 releases of Option here instead of 1.
    router->registerModifierFlagsChanged([&](std::uint64_t flags, double time) {
        seen.emplace_back(flags, timeline->context(time).releaseSnapshot.option);
    });
    ASSERT_TRUE(waitForCapture());
    EXPECT_EQ(send(flagsChanged(0, 20)), false);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (std::pair<std::uint64_t, std::uint64_t>{0, 1}));
}

// A reset (the tap off and on again) as Command is let go: the session already says no modifier is held, and the
// tap reports the release it missed only once enabled again. The timeline keeps its view over the reset, so that
// report counts as a release and a hold begun with Command ends.
TEST_F(RouterFixture, AResetKeepsTheTimelinesViewSoAReleaseReportedAfterItCounts) {
    router->registerHotkey(tabKey, commandMask, [](const GlobalHotkeyEventContext&) {});
    ASSERT_TRUE(waitForCapture());
    EXPECT_EQ(send(flagsChanged(Flags::command, 30)), false);
    // Taken while Command is held, so the final check measures the one release that follows,
    // whatever the count was before.
    const auto atPress = timeline->context(31).releaseSnapshot.command;
    tap->setSessionModifierFlags(0);
    // If the reset read the session's flags again, the timeline would already hold 0, and the
    // report at 32 would change nothing and add no release.
    EXPECT_TRUE(router->recoverAfterSessionActivation());
    EXPECT_EQ(send(flagsChanged(0, 32)), false);
    EXPECT_EQ(timeline->context(33).releaseSnapshot.command, atPress + 1);
}

TEST_F(RouterFixture, ASecondInterceptorReplacesTheFirstWhoseIdentifierNoLongerCounts) {
    const auto first = router->registerTextInputInterceptor({aKey}, [this](std::uint32_t, std::uint64_t) {
        note("first");
        return true;
    });
    const auto second = router->registerTextInputInterceptor({aKey}, [this](std::uint32_t, std::uint64_t) {
        note("second");
        return true;
    });
    ASSERT_TRUE(waitForCapture());
    // The identifier is stale by now. Removing whichever interceptor happens to be current would
    // take away the second one and, with it, the last registration.
    router->unregisterTextInputInterceptor(first);
    EXPECT_TRUE(router->hasRegistrations());
    EXPECT_EQ(send(keyDown(aKey, 0)), true);
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"second"});
    EXPECT_EQ(tap->capture().interceptedKeys, std::vector<std::uint32_t>{aKey});

    router->unregisterTextInputInterceptor(second);
    EXPECT_FALSE(router->hasRegistrations());
    EXPECT_TRUE(tap->capture().isEmpty());
    ASSERT_TRUE(waitForNoThread());
}

// The press of an arming hot key makes the standby the interceptor before the press is answered: the tap is
// told to capture its keys inside the press's own callback, and the next key is the standby's.
TEST_F(RouterFixture, AnArmingPressMakesTheStandbyTheInterceptorBeforeItIsAnswered) {
    // The trailing true marks this hot key as the arming one. The one on V lacks it, and its press
    // must leave the standby waiting. Recording the capture size inside the handler shows what the
    // tap had been told by that moment.
    router->registerHotkey(tabKey, commandMask, [this](const GlobalHotkeyEventContext&) {
        note("hot key, capturing " + std::to_string(tap->capture().interceptedKeys.size()));
    }, true);
    router->registerHotkey(vKey, commandMask, [this](const GlobalHotkeyEventContext&) { note("other hot key"); });
    const auto standby = router->registerStandbyTextInputInterceptor(
        {aKey},
        [this](std::uint32_t, std::uint64_t) {
            note("standby");
            return true;
        },
        [this] { note("armed"); });
    ASSERT_TRUE(waitForCapture());
    // Waiting, it captures nothing and takes no key.
    EXPECT_TRUE(tap->capture().interceptedKeys.empty());
    EXPECT_EQ(send(keyDown(aKey, Flags::command)), false);
    EXPECT_EQ(send(keyDown(vKey, Flags::command)), true);
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"other hot key"});

    EXPECT_EQ(send(keyDown(tabKey, Flags::command)), true);
    // The order is the point: the capture already counts one key when the hot key's handler runs,
    // and the standby's own callback comes after that handler.
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"hot key, capturing 1", "armed"}));
    EXPECT_EQ(send(keyDown(aKey, Flags::command)), true);
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"standby"});
    // Armed already: arming again changes nothing, and a second press does not arm anything.
    EXPECT_TRUE(router->armStandbyTextInputInterceptor(standby));
    EXPECT_EQ(send(keyDown(tabKey, Flags::command)), true);
    // The hot key still fires, but there is no second "armed", since the standby is already the
    // interceptor.
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"hot key, capturing 1"});

    router->unregisterTextInputInterceptor(standby);
    EXPECT_TRUE(tap->capture().interceptedKeys.empty());
    // Its identifier died with the unregistration, so arming it reports failure and does not bring
    // it back.
    EXPECT_FALSE(router->armStandbyTextInputInterceptor(standby));
    // Armed by its owner, a standby is the interceptor at once.
    const auto next = router->registerStandbyTextInputInterceptor({aKey}, [](std::uint32_t, std::uint64_t) { return true; },
                                                                  [this] { note("armed by a press"); });
    EXPECT_TRUE(router->armStandbyTextInputInterceptor(next));
    EXPECT_EQ(tap->capture().interceptedKeys, std::vector<std::uint32_t>{aKey});
    EXPECT_EQ(send(keyDown(aKey, 0)), true);
    // The callback belongs to arming by a press; an owner that arms the standby itself knows from
    // the return value and gets no call.
    EXPECT_TRUE(takeCalls().empty());
}

// A standby alone wants no tap; armed, it keeps the tap like any interceptor.
TEST_F(RouterFixture, AStandbyWantsTheTapOnlyOnceArmed) {
    const auto standby =
        router->registerStandbyTextInputInterceptor({aKey}, [](std::uint32_t, std::uint64_t) { return true; }, [] {});
    // A waiting standby does not count as a registration, so no tap thread is started on its
    // account.
    EXPECT_FALSE(router->hasRegistrations());
    EXPECT_EQ(router->runningThreadCount(), 0u);
    EXPECT_TRUE(router->armStandbyTextInputInterceptor(standby));
    EXPECT_TRUE(router->hasRegistrations());
    ASSERT_TRUE(waitForCapture());
    router->unregisterTextInputInterceptor(standby);
    EXPECT_FALSE(router->hasRegistrations());
    ASSERT_TRUE(waitForNoThread());
}

TEST_F(RouterFixture, TheTapIsToldWhatToCaptureAndWhichHotKeysAreRefused) {
    const auto commandTab = router->registerHotkey(tabKey, commandMask, [](const GlobalHotkeyEventContext&) {});
    const auto optionTab = router->registerHotkey(tabKey, Flags::optionKey, [](const GlobalHotkeyEventContext&) {});
    router->registerKeyDown(vKey, {HotkeyModifier::control}, [] {});
    // Set after both hot keys were registered, so an answer remembered from registration would
    // miss it. Both use Tab, so the refusal has to be matched on key and modifiers together.
    tap->setRefused({{tabKey, Flags::optionKey}});

    auto capture = tap->capture();
    EXPECT_EQ(capture.hotKeys.size(), 2u);
    // Searched for rather than compared by position, so the order of the hot keys in the request
    // is left open.
    EXPECT_NE(std::find(capture.hotKeys.begin(), capture.hotKeys.end(), KeyboardHotKeyCombination{tabKey, commandMask}),
              capture.hotKeys.end());
    EXPECT_EQ(capture.keyDowns,
              (std::vector<KeyboardCaptureRequest::KeyDown>{{vKey, {HotkeyModifier::control}}}));
    EXPECT_FALSE(router->isHotkeyRefused(commandTab));
    EXPECT_TRUE(router->isHotkeyRefused(optionTab));
    // An identifier the router does not know counts as not refused.
    EXPECT_FALSE(router->isHotkeyRefused(Uuid::random()));
}

TEST_F(RouterFixture, ADisabledTapIsReEnabledWithinTheSameCallback) {
    router->registerHotkey(tabKey, commandMask, [](const GlobalHotkeyEventContext&) {});
    ASSERT_TRUE(waitForCapture());
    auto handle = tap->liveHandle();

    EXPECT_FALSE(handle->disableBy(KeyboardTapEventType::disabledByTimeout));
    EXPECT_TRUE(handle->isEnabled());
    EXPECT_TRUE(contains(lines(), "Global keyboard event tap disabled by timeout"));
    EXPECT_TRUE(contains(lines(), "Global keyboard event tap re-enabled by timeout callback"));

    // Already enabled again by the time the notice is handled: nothing to re-enable, no line.
    log.sink().clear();
    // Delivers the notice without switching the tap off first, unlike disableBy(). The whole log
    // is compared so that a needless "re-enabled" line would fail the test.
    EXPECT_EQ(handle->send({KeyboardTapEventType::disabledByUserInput, 0, 0, 0}), false);
    EXPECT_EQ(lines(), std::vector<std::string>{"Global keyboard event tap disabled by user input"});

    // Now the tap stays off after the callback, and the router must stop reporting capture as
    // available.
    tap->setEnableRefused(true);
    handle->disableBy(KeyboardTapEventType::disabledByUserInput);
    EXPECT_TRUE(contains(lines(), "Global keyboard event tap could not be re-enabled by user-input callback"));
    EXPECT_FALSE(router->isCaptureAvailable());
}

TEST_F(RouterFixture, RecoveryResetsDefersAndRestartsTheTap) {
    // Nothing registered: nothing to recover.
    EXPECT_TRUE(router->recoverAfterSessionActivation());
    // Success with no tap created: without registrations, recovery must not start one.
    EXPECT_EQ(tap->createCalls(), 0);

    router->registerHotkey(tabKey, commandMask, [](const GlobalHotkeyEventContext&) {});
    ASSERT_TRUE(waitForCapture());
    const auto deferral = "Deferring global keyboard event tap recovery while another program holds the keyboard";

    // The steps run in order on one router, and each begins with the state its predecessors left
    // behind.
    struct Step {
        const char* name;
        std::function<void()> before;
        bool answer;
        std::vector<std::string> newLines;
    };
    // The deferral is logged once for as long as Secure Input lasts, and the first reset
    // afterwards names it as the reason. The following reset goes back to the session wording, so
    // the remembered deferral is used up. Refusing to enable comes last because no step undoes it.
    const Step steps[] = {
        {"plain reset", [] {}, true, {"Global keyboard event tap reset after session activation"}},
        {"Secure Input on", [&] { tap->setSecureInputActive(true); }, false, {deferral}},
        {"still on: no second line", [] {}, false, {}},
        {"Secure Input ended", [&] { tap->setSecureInputActive(false); }, true,
         {"Global keyboard event tap reset after another program let go of the keyboard"}},
        {"the reason is spent", [] {}, true, {"Global keyboard event tap reset after session activation"}},
        {"reset leaves it disabled", [&] { tap->setEnableRefused(true); }, false,
         {"Global keyboard event tap could not recover after session activation"}},
    };
    for (const auto& step : steps) {
        step.before();
        // Cleared after the step's preparation, so the comparison covers the lines written by the
        // recovery call alone.
        log.sink().clear();
        EXPECT_EQ(router->recoverAfterSessionActivation(), step.answer) << step.name;
        EXPECT_EQ(lines(), step.newLines) << step.name;
    }
}

TEST_F(RouterFixture, RecoveryLeavesAStartInProgressAloneAndRestartsALostTap) {
    tap->holdCreations();
    router->registerHotkey(tabKey, commandMask, [](const GlobalHotkeyEventContext&) {});
    ASSERT_TRUE(SimulatedKeyboardEventTap::waitUntil([&] { return tap->creationsWaiting() == 1; }));
    log.sink().clear();
    // A start is still under way, so the tap is not ready and the answer is false. Recovery must
    // leave that start alone; the creation count of 1 below shows that no second one was begun.
    EXPECT_FALSE(router->recoverAfterSessionActivation());
    EXPECT_TRUE(lines().empty());
    tap->releaseCreations();
    ASSERT_TRUE(waitForCapture());
    EXPECT_EQ(tap->createCalls(), 1);

    // Kept so that the lost tap can still be examined once another has taken its place.
    auto lost = tap->liveHandle();
    const auto generation = router->startGeneration();
    lost->loseTap();
    EXPECT_FALSE(router->isCaptureAvailable());
    // False although a restart has begun, because the replacement comes up on its own thread and
    // is not capturing yet.
    EXPECT_FALSE(router->recoverAfterSessionActivation());
    EXPECT_EQ(countOf(lines(), "Restarting global keyboard event tap after session activation"), 1);
    ASSERT_TRUE(waitForCapture());
    EXPECT_EQ(tap->createCalls(), 2);
    EXPECT_GT(router->startGeneration(), generation);
    // Invalidating the old tap is not enough: its loop has to be stopped too, or its thread would
    // linger beside the new one.
    EXPECT_TRUE(lost->isStopped());
    EXPECT_TRUE(router->recoverAfterSessionActivation());
}

TEST_F(RouterFixture, TheProbeAsksTheBackendAndARouterWithoutATapNeverStarts) {
    EXPECT_TRUE(router->canCreateKeyboardCaptureTap());
    tap->setProbeSucceeds(false);
    EXPECT_FALSE(router->canCreateKeyboardCaptureTap());
    // Both probes went through without a tap being created by way of the normal start.
    EXPECT_EQ(tap->createCalls(), 0);

    // A null tap is a permitted configuration: registering must not crash, and start() answers
    // false without launching a thread.
    auto tapless = GlobalKeyboardEventRouter::create({nullptr, timeline});
    bool handled = false;
    tapless->registerHotkey(tabKey, commandMask, [&](const GlobalHotkeyEventContext&) { handled = true; });
    EXPECT_FALSE(tapless->start());
    EXPECT_FALSE(tapless->canCreateKeyboardCaptureTap());
    EXPECT_EQ(tapless->runningThreadCount(), 0u);
    // Its registrations still route what it is handed.
    EXPECT_TRUE(tapless->handle(keyDown(tabKey, Flags::command)));
    EXPECT_TRUE(handled);
}
