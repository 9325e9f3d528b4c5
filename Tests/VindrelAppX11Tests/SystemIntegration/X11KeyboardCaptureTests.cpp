/*
 * Drives the X11 hotkey capture end to end on a real display: synthetic key presses go to the
 * server, the tap takes the grabbed ones to the router, and monitors hand matches over to the
 * test's main loop. A separate client holds the focus and records what it receives, so a test can
 * tell a swallowed key from one passed through. Tests register a shortcut first, wait until
 * capture is available, then type. Router callbacks can run on the tap's thread, which is why
 * counters are atomic and shared lists are locked, while monitor actions arrive when the loop
 * runs.
 */
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyCoordinator.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyInputDelivery.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyMonitor.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalKeyboardEventRouter.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/ModifierReleaseTimeline.hpp"
#include "VindrelCore/Domain/Settings/AppSettings.hpp"
#include "VindrelCore/Domain/Shortcuts/KeyboardModifierFlags.hpp"
#include "VindrelCore/Domain/Shortcuts/VirtualKeyCode.hpp"
#include "VindrelCore/Support/EventLoopExecutor.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelPlatform/X11/X11HotKeyRegistrar.hpp"
#include "VindrelPlatform/X11/X11KeyCodeTable.hpp"
#include "VindrelPlatform/X11/X11KeyboardEventTap.hpp"
#include "VindrelPlatform/X11/X11KeyboardGrab.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "X11/X11TestClient.hpp"
#include "X11/X11TestConnection.hpp"
#include "X11/X11TestDeadline.hpp"
#include "X11/X11TestEnvironment.hpp"
#include "X11/X11TestKeyboard.hpp"

using namespace vindrel;
using namespace vindrel::test_support;
namespace Flags = KeyboardModifierFlags;

namespace {

// The virtual key constants are signed 64-bit values while the router and monitors take unsigned
// 32-bit codes; converting here keeps brace initialization free of narrowing errors.
std::uint32_t key(std::int64_t code) { return static_cast<std::uint32_t>(code); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A real router over the X11 tap, with the test client holding the focus and recording its keys.
class X11KeyboardCaptureTests : public X11DisplayTest {
protected:
    void SetUp() override {
        X11DisplayTest::SetUp();
        // A skipped base setup leaves the members below null, so nothing here may touch the
        // display. TearDown still runs in that case and checks the keyboard for the same reason.
        if (IsSkipped()) return;
        keyboard = std::make_unique<X11TestKeyboard>(display());
        client = std::make_unique<X11TestClient>(display());
        client->open("focus", "title=Keys geometry=300x200+40+40");
        ASSERT_EQ(client->command("focus name=focus"), "ok focus");
        tap = x11::X11KeyboardEventTap::create(display());
        router = GlobalKeyboardEventRouter::create({tap, timeline});
        delivery = GlobalHotkeyInputDelivery::create(loop);
        // Keycodes are looked up by symbol because they depend on the server's keymap; a fixed
        // number would press another key under another layout.
        super = keyboard->keyCode(X11TestKeyboard::superLeft);
        shift = keyboard->keyCode(X11TestKeyboard::shiftLeft);
        tab = keyboard->keyCode(X11TestKeyboard::tab);
        marker = keyboard->keyCode(X11TestKeyboard::letterX);
    }

    void TearDown() override {
        // A test that stopped at a failed assertion can leave keys down, and a held Super would
        // change the meaning of whatever is typed next. The monitors are dropped before the
        // fixture's router because they were created with it.
        if (keyboard)
            for (auto held : {super, shift, tab}) keyboard->release(held);
        monitors.clear();
        router.reset();
    }

    // A monitor of the shortcut that counts its main-thread presses.
    std::shared_ptr<GlobalHotkeyMonitor> monitor(std::int64_t code, std::uint32_t modifiers, std::atomic<int>& presses,
                                                 std::vector<std::pair<GlobalHotkeyEventContext, TimeInterval>>* seen = nullptr) {
        // The action writes to the caller's counter and list by reference. The list has no lock:
        // it relies on the action running from the main loop, the same thread that reads it. The
        // count rises before the entry is added, but a loop condition cannot run between the two.
        auto made = GlobalHotkeyMonitor::create(
            {2, key(code), modifiers,
             [&presses, seen](const GlobalHotkeyEventContext& context) {
                 ++presses;
                 if (seen) seen->emplace_back(context, SystemClock::shared().now());
             }},
            {router, std::make_shared<x11::X11HotKeyRegistrar>(), delivery});
        made->registerHotkey();
        // Most callers ignore the returned pointer, so this list is what keeps the monitor, and
        // with it the shortcut, alive until TearDown.
        monitors.push_back(made);
        return made;
    }

    // Runs the main loop until the condition holds; conditions that change on the tap's thread post nothing
    // to the loop, so it is asked again every few milliseconds until the deadline.
    bool eventually(const std::function<bool()>& condition, double seconds = 5) {
        const Deadline deadline(seconds);
        // A condition that already holds returns true without running the loop. Expecting false
        // costs the full time: the panel test's 0.5 seconds are spent whenever it passes.
        while (!condition()) {
            if (deadline.expired()) return false;
            // The loop asks the condition too, so one turn can evaluate it more than once. A
            // condition with side effects, such as one that types a chord, must tolerate being
            // repeated.
            loop.runUntil(condition, 0.002);
        }
        return true;
    }

    // The grabs are made on the tap's thread, so keys typed straight after a registration could
    // still go to the focused client. Tests therefore wait here before their first chord.
    bool waitForCapture() { return eventually([&] { return router->isCaptureAvailable(); }); }

    // Every key the client received, up to a tap of the marker key (which nothing grabs).
    std::string clientKeys() {
        // The marker acts as a fence: the server delivers events in order, so once it arrives, the
        // keys typed earlier have either arrived or been taken. That lets a test assert that a key
        // is absent without waiting for a timeout. A call reads on from where the previous one
        // ended.
        keyboard->tap(marker);
        return client->keysUntil(marker);
    }

    static std::string press(xcb_keycode_t code) { return X11TestClient::pressRecord(code); }

    EventLoopExecutor loop;
    std::unique_ptr<X11TestKeyboard> keyboard;
    std::unique_ptr<X11TestClient> client;
    std::shared_ptr<x11::X11KeyboardEventTap> tap;
    // Shared with the router, which gets it in SetUp, so that a test can read how many modifier
    // releases were recorded.
    std::shared_ptr<ModifierReleaseTimeline> timeline = std::make_shared<ModifierReleaseTimeline>();
    std::shared_ptr<GlobalKeyboardEventRouter> router;
    std::shared_ptr<GlobalHotkeyInputDelivery> delivery;
    std::vector<std::shared_ptr<GlobalHotkeyMonitor>> monitors;
    xcb_keycode_t super = 0, shift = 0, tab = 0, marker = 0;
};

// Whether another client can grab the combination (so we do not hold it); the grab is released again.
bool isFree(xcb_connection_t* connection, xcb_keycode_t code, std::uint16_t modifiers) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // The server refuses a key grab when another client holds the same key with the same modifiers
    // on this window. A client may repeat its own grab, so the answer is meaningful only on a
    // connection other than the one that holds the shortcut. The checked request waits for the
    // verdict, and null means the grab was made.
    auto* error = xcb_request_check(
        connection, xcb_grab_key_checked(connection, 1, root, modifiers, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    const bool free = error == nullptr;
    std::free(error);
    if (free) xcb_ungrab_key(connection, code, root, modifiers);
    // The reply is of no interest, but waiting for it proves that the server has processed the
    // ungrab. Without the round trip the probe's grab could still be in place when the tap tries
    // to take the same combination.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return free;
}

}  // namespace

TEST_F(X11KeyboardCaptureTests, SuperTabReachesTheMainThreadOnceInTimeAndIsSwallowedWhileOtherCombinationsPassThrough) {
    std::atomic<int> presses{0};
    std::vector<std::pair<GlobalHotkeyEventContext, TimeInterval>> seen;
    monitor(VirtualKeyCode::tab, Flags::commandKey, presses, &seen);
    ASSERT_TRUE(waitForCapture());

    // The two readings bracket the chord, so the event time must lie between them. The 10 ms
    // allowed on either side below absorbs the coarseness of mapping the server's millisecond
    // clock onto this one; a press at 5.000 may thus be reported as 4.995.
    const TimeInterval before = SystemClock::shared().now();
    keyboard->chord({super, tab});
    const TimeInterval after = SystemClock::shared().now();
    ASSERT_TRUE(loop.runUntil([&] { return presses == 1; }, 5));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].first.isValid);
    // The server's millisecond clock, mapped onto ours: within a few milliseconds of the press.
    EXPECT_GE(seen[0].first.eventTime, before - 0.01);
    EXPECT_LE(seen[0].first.eventTime, after + 0.01);
    EXPECT_LT(std::abs(seen[0].second - seen[0].first.eventTime), 0.5);
    EXPECT_NE(tap->lastKeyServerTime(), 0u);
    EXPECT_FALSE(contains(clientKeys(), press(tab)));

    // Super+Shift+Tab is another combination: it reaches the focused window and fires nothing.
    keyboard->chord({super, shift, tab});
    EXPECT_TRUE(contains(clientKeys(), press(tab)));
    // Running the queued work first gives a wrongly delivered press the chance to be counted
    // before the total is compared.
    loop.runUntilIdle();
    EXPECT_EQ(presses, 1);

    // Caps Lock and Num Lock on still match.
    for (auto lockSymbol : {X11TestKeyboard::capsLock, X11TestKeyboard::numLock}) {
        const auto lock = keyboard->keyCode(lockSymbol);
        // The lock is tapped again after the chord to switch it off, so the Num Lock round runs
        // without Caps Lock. The count carries on from the first chord: 1 before the loop, 2 after
        // Caps Lock, 3 after Num Lock.
        keyboard->tap(lock);
        keyboard->chord({super, tab});
        keyboard->tap(lock);
        const int expected = lockSymbol == X11TestKeyboard::capsLock ? 2 : 3;
        EXPECT_TRUE(loop.runUntil([&] { return presses == expected; }, 5)) << "with lock key " << lockSymbol;
    }
    EXPECT_FALSE(contains(clientKeys(), press(tab)));
}

TEST_F(X11KeyboardCaptureTests, KeyDownsTakeExtraModifiersTheInterceptorReplaysWhatItDeclinesAndTheLastUnregistrationFreesEveryGrab) {
    const auto up = keyboard->keyCode(X11TestKeyboard::up);
    const auto a = keyboard->keyCode(X11TestKeyboard::letterA);
    const auto grave = keyboard->keyCode(X11TestKeyboard::grave);
    std::atomic<int> upPresses{0};
    std::mutex offeredMutex;
    std::vector<std::uint32_t> offered;
    // A key-down registration matches when further modifiers are held: asked for Super alone, it
    // fires for the Super+Shift+Up typed below. A monitor's shortcut does not, as Super+Shift+Tab
    // shows in the test above.
    const auto keyDown = router->registerKeyDown(key(VirtualKeyCode::upArrow), {HotkeyModifier::command}, [&] { ++upPresses; });
    const auto interceptor = router->registerTextInputInterceptor(
        {key(VirtualKeyCode::a), key(VirtualKeyCode::grave)}, [&](std::uint32_t keyCode, std::uint64_t) {
            std::lock_guard guard(offeredMutex);
            offered.push_back(keyCode);
            // True consumes the key, so the client must not see A. False declines it, and the
            // grave key must then be replayed to the client.
            return keyCode == key(VirtualKeyCode::a);
        });
    ASSERT_TRUE(waitForCapture());

    keyboard->chord({super, shift, up});
    ASSERT_TRUE(eventually([&] { return upPresses == 1; }));
    // The hold's keys come through one grab of the whole keyboard.
    EXPECT_FALSE(keyboard->keyboardIsFree());

    keyboard->tap(a);
    keyboard->tap(grave);
    const auto keys = clientKeys();
    EXPECT_FALSE(contains(keys, press(a))) << keys;
    // The declined key arrives once, after the consumed one was swallowed.
    const auto first = keys.find(press(grave));
    ASSERT_NE(first, std::string::npos) << keys;
    // Searching from one past the first match finds a second copy, which would mean that the key
    // was both passed through and replayed.
    EXPECT_EQ(keys.find(press(grave), first + 1), std::string::npos) << keys;
    {
        std::lock_guard guard(offeredMutex);
        EXPECT_EQ(offered, (std::vector<std::uint32_t>{key(VirtualKeyCode::a), key(VirtualKeyCode::grave)}));
    }

    router->unregisterKeyDown(keyDown);
    router->unregisterTextInputInterceptor(interceptor);
    // With the last registration gone the capture threads must end. The grabs are probed only
    // after that, since a thread still at work could hold some of them.
    EXPECT_TRUE(eventually([&] { return router->runningThreadCount() == 0; }));
    // These samples cover the different kinds of grab: the key-down with its own modifier and with
    // an extra one, and the intercepted keys bare, with Caps Lock on and with Alt held. Grabs
    // match modifiers exactly, so one free combination says nothing about the others.
    for (auto [code, modifiers] : std::vector<std::pair<xcb_keycode_t, std::uint16_t>>{
             {up, XCB_MOD_MASK_4}, {up, XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT}, {a, 0}, {a, XCB_MOD_MASK_LOCK}, {grave, XCB_MOD_MASK_1}})
        EXPECT_TRUE(isFree(keyboard->connection(), code, modifiers)) << "key " << int(code) << " modifiers " << modifiers;
    EXPECT_TRUE(keyboard->keyboardIsFree());
}

TEST_F(X11KeyboardCaptureTests, ASuperReleaseCountsOnceWhetherItComesThroughOurGrabOrRaw) {
    std::atomic<int> presses{0};
    monitor(VirtualKeyCode::tab, Flags::commandKey, presses);
    std::mutex changesMutex;
    std::vector<std::pair<std::uint64_t, TimeInterval>> changes;
    router->registerModifierFlagsChanged([&](std::uint64_t flags, TimeInterval time) {
        std::lock_guard guard(changesMutex);
        changes.emplace_back(flags, time);
    });
    ASSERT_TRUE(waitForCapture());
    // The time passed in lies far beyond any real event, so the snapshot covers the releases
    // recorded so far. The test compares differences, because the count carries over from the
    // first round to the second.
    auto commandReleases = [&] { return timeline->context(1e300).releaseSnapshot.command; };
    const auto converter = tap->timeConverter();

    // Super released while Tab is still held (under our grab), then Super released after Tab (raw).
    for (bool superFirst : {true, false}) {
        const auto releasesBefore = commandReleases();
        keyboard->press(super);
        keyboard->press(tab);
        if (!superFirst) keyboard->release(tab);
        // Both bounds are server times put through the tap's own converter, so they are comparable
        // with the reported time without the slack that the first test needs.
        const TimeInterval before = converter.seconds(keyboard->serverTime(), SystemClock::shared().now());
        keyboard->release(super);
        const TimeInterval after = converter.seconds(keyboard->serverTime(), SystemClock::shared().now());
        if (superFirst) keyboard->release(tab);
        ASSERT_TRUE(eventually([&] { return commandReleases() == releasesBefore + 1; })) << "Super first: " << superFirst;
        // The expected count has been reached by now; this round trip through the client and the
        // loop leaves time for a duplicate from the other path to show up before the count is
        // compared again.
        keyboard->tap(marker);
        client->keysUntil(marker);
        loop.runUntilIdle();
        EXPECT_EQ(commandReleases(), releasesBefore + 1) << "Super first: " << superFirst;
        std::lock_guard guard(changesMutex);
        // The list keeps the changes of earlier rounds, so the search runs from the end to find
        // this round's release: the newest change whose flags lack Command.
        auto release = std::find_if(changes.rbegin(), changes.rend(), [](const auto& change) { return !(change.first & Flags::command); });
        ASSERT_NE(release, changes.rend());
        EXPECT_GE(release->second, before);
        EXPECT_LE(release->second, after);
    }
    EXPECT_TRUE(loop.runUntil([&] { return presses == 2; }, 5));
}

TEST_F(X11KeyboardCaptureTests, ACombinationAnotherProgramHoldsIsReportedOnceWhileTheOtherShortcutWorks) {
    const auto root = xcb_setup_roots_iterator(xcb_get_setup(keyboard->connection())).data->root;
    // This connection plays the other program and takes Alt+Tab. A grab matches the lock keys'
    // state as well, so it takes four: no lock, Caps Lock, Num Lock and both.
    for (int locks : {0, int(XCB_MOD_MASK_LOCK), int(XCB_MOD_MASK_2), int(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)})
        xcb_grab_key(keyboard->connection(), 1, root, static_cast<std::uint16_t>(XCB_MOD_MASK_1 | locks), tab,
                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // The grabs must be in force on the server before the coordinator tries its own; otherwise the
    // coordinator could win Alt+Tab and no conflict would arise.
    keyboard->sync();

    // Capturing starts before the coordinator exists so that the line from its first attempt is
    // counted too.
    ScopedLogCapture logs;
    std::atomic<int> recent{0}, currentApplication{0};
    auto coordinator = GlobalHotkeyCoordinator::create(
        GlobalHotkeyCoordinator::monitorFactory(router, std::make_shared<x11::X11HotKeyRegistrar>(), delivery),
        GlobalKeyboardCaptureControl::live(router, [] { return true; }), 120, loop);
    AppSettings settings = AppSettings::defaults();
    settings.switcherHotkeyDescription = "Option-Tab";
    settings.switcherReverseHotkeyDescription = "Command-Tab";
    GlobalHotkeyActions actions;
    actions.recent = [&](const GlobalHotkeyEventContext&) { ++recent; };
    actions.recentBackward = [](const GlobalHotkeyEventContext&) {};
    actions.currentApplication = [&](const GlobalHotkeyEventContext&) { ++currentApplication; };
    coordinator->registerMonitors(settings, false, true, actions);
    ASSERT_TRUE(waitForCapture());
    EXPECT_EQ(coordinator->status().recent, "Recent Hotkey: used by another program");
    EXPECT_EQ(coordinator->status().currentApplication, "Current App Hotkey: Command-Tab");

    // A re-sync (another registration) tries the grab again without a second line.
    const auto extra = router->registerKeyDown(key(VirtualKeyCode::escape), {HotkeyModifier::command}, [] {});
    router->unregisterKeyDown(extra);
    const std::string expected = "Could not grab hotkey Alt+Tab: another program uses this combination";
    int lines = 0;
    for (const auto& entry : logs.sink().entries())
        if (entry.message == expected) {
            ++lines;
            EXPECT_EQ(entry.level, LogLevel::error);
        }
    EXPECT_EQ(lines, 1);

    keyboard->chord({super, tab});
    EXPECT_TRUE(loop.runUntil([&] { return currentApplication == 1; }, 5));
    EXPECT_EQ(recent, 0);
    // The actions refer to this test's local counters, so the coordinator is stopped before those
    // go out of scope, and before the foreign grabs are lifted.
    coordinator->stop("test");
    xcb_ungrab_key(keyboard->connection(), tab, root, XCB_MOD_MASK_ANY);
    keyboard->sync();
}

TEST_F(X11KeyboardCaptureTests, AnotherProgramsKeyboardGrabIsSecureInputUntilOurGrabDeliversAgain) {
    std::atomic<int> presses{0};
    monitor(VirtualKeyCode::tab, Flags::commandKey, presses);
    ASSERT_TRUE(waitForCapture());
    ASSERT_EQ(client->command("grab-keyboard name=focus"), "ok grab-keyboard");

    keyboard->chord({super, tab});
    // While another client holds the whole keyboard, key grabs do not activate, so the expected
    // press does not come through the tap's grab. The router reports that as secure input.
    EXPECT_TRUE(eventually([&] { return router->isSecureInputActive(); }));
    // The grabbing client got the press instead.
    EXPECT_TRUE(contains(clientKeys(), press(tab)));
    loop.runUntilIdle();
    EXPECT_EQ(presses, 0);

    ASSERT_EQ(client->command("ungrab-keyboard"), "ok ungrab-keyboard");
    // The state is checked after a fresh chord, since it is a press delivered through the tap's
    // own grab that shows the keyboard is available again.
    keyboard->chord({super, tab});
    EXPECT_TRUE(loop.runUntil([&] { return presses == 1; }, 5));
    EXPECT_FALSE(router->isSecureInputActive());
}

TEST_F(X11KeyboardCaptureTests, AKeyboardGrabOfThisProgramsOwnPanelIsNotSecureInput) {
    std::atomic<int> presses{0};
    monitor(VirtualKeyCode::tab, Flags::commandKey, presses);
    ASSERT_TRUE(waitForCapture());
    // A panel of ours on its own connection, as the toolkit's, holding the keyboard.
    X11TestConnection panelConnection(display());
    const xcb_window_t panel = xcb_generate_id(panelConnection.connection());
    // The server reads these values in the order of the mask bits: override-redirect first, then
    // the event mask. Override-redirect keeps the window manager from handling the panel.
    const std::uint32_t values[] = {1, XCB_EVENT_MASK_KEY_PRESS};
    xcb_create_window(panelConnection.connection(), XCB_COPY_FROM_PARENT, panel, panelConnection.root(), 400, 40, 100, 100,
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                      values);
    xcb_map_window(panelConnection.connection(), panel);
    ManualExecutor panelLoop;
    x11::X11KeyboardGrab grab(panelConnection.connection(), panelLoop, "the panel");
    // The server refuses a keyboard grab on a window that is not yet viewable, and mapping takes
    // effect asynchronously, so the grab is retried until it is held.
    ASSERT_TRUE(panelConnection.waitUntil([&] {
        grab.take(panel);
        return grab.isHeld();
    }));

    keyboard->chord({super, tab});
    // The panel's connection has the press; the tap saw it only raw, and knows why.
    EXPECT_FALSE(eventually([&] { return router->isSecureInputActive(); }, 0.5));
    loop.runUntilIdle();
    EXPECT_EQ(presses, 0);
    grab.release();
    keyboard->chord({super, tab});
    EXPECT_TRUE(loop.runUntil([&] { return presses == 1; }, 5));
}

TEST_F(X11KeyboardCaptureTests, ASynchronouslyGrabbedKeyIsNotHeldUpWhileAnotherThreadAsksForTheModifiers) {
    std::atomic<int> presses{0};
    monitor(VirtualKeyCode::tab, Flags::commandKey, presses);
    ASSERT_TRUE(waitForCapture());
    // This thread asks for the session's modifiers the moment each press is on its way to the tap, as the main
    // thread does when the first letter typed into a hold opens the search. An answer read off the tap's own
    // connection would take the press into xcb's queue, unseen by the tap's thread asleep on the emptied socket,
    // and the frozen keyboard would send nothing more to wake it.
    constexpr int rounds = 2000;
    int late = 0;
    for (int round = 1; round <= rounds; ++round) {
        keyboard->chord({super, tab});
        // The returned flags do not matter; making the request while the press is in flight is
        // what the test exercises.
        tap->sessionModifierFlags();
        // Far above the few milliseconds a press takes to arrive, even on a loaded machine.
        if (!loop.runUntil([&] { return presses >= round; }, 0.25)) {
            ++late;
            if (!loop.runUntil([&] { return presses >= round; }, 2)) break;
        }
    }
    EXPECT_EQ(presses, rounds);
    EXPECT_EQ(late, 0);
}

TEST_F(X11KeyboardCaptureTests, AModifierMappingChangeMovesTheGrabsToTheNewModifier) {
    std::atomic<int> presses{0};
    monitor(VirtualKeyCode::tab, Flags::commandKey, presses);
    ASSERT_TRUE(waitForCapture());
    xcb_connection_t* connection = keyboard->connection();

    // Super moves from Mod4 to Mod3.
    auto* original = xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    ASSERT_NE(original, nullptr);
    const int perModifier = original->keycodes_per_modifier;
    // The mapping is a flat table of eight rows in the order Shift, Lock, Control, Mod1 to Mod5,
    // each with the same number of slots. With 4 slots per row, Mod3 starts at index 20 and Mod4
    // at 24. Unused slots hold 0.
    std::vector<xcb_keycode_t> keys(xcb_get_modifier_mapping_keycodes(original),
                                    xcb_get_modifier_mapping_keycodes(original) + 8 * perModifier);
    std::vector<xcb_keycode_t> moved = keys;
    for (int slot = 0; slot < perModifier; ++slot) {
        auto& mod4 = moved[static_cast<std::size_t>(6 * perModifier + slot)];
        if (mod4 == super) mod4 = 0;
    }
    auto& mod3 = moved[static_cast<std::size_t>(5 * perModifier)];
    ASSERT_EQ(mod3, 0) << "Mod3 is expected to be free";
    mod3 = super;
    auto setMapping = [&](const std::vector<xcb_keycode_t>& mapping) {
        auto* reply = xcb_set_modifier_mapping_reply(
            connection, xcb_set_modifier_mapping(connection, static_cast<std::uint8_t>(perModifier), mapping.data()), nullptr);
        // A missing reply becomes -1, which matches no server status. The server can also answer
        // busy while affected keys are down, so Super has to be up when this is called.
        const int status = reply ? reply->status : -1;
        std::free(reply);
        return status;
    };
    ASSERT_EQ(setMapping(moved), XCB_MAPPING_STATUS_SUCCESS);

    // Until the tap has read the change a Mod3+Tab press reaches the client; once it re-grabbed, the shortcut fires.
    auto pressUntilFired = [&](int expected) {
        const Deadline deadline(5);
        while (!deadline.expired()) {
            // The tap learns of the change at its own pace, so the chord is repeated until one
            // fires. Reading the client's keys in between clears away presses that got through
            // before the new grab was made.
            keyboard->chord({super, tab});
            clientKeys();
            loop.runUntilIdle();
            if (loop.runUntil([&] { return presses == expected; }, 0.05)) return true;
        }
        return false;
    };
    const bool regrabbed = pressUntilFired(1);
    // Mod4+Tab is no longer ours.
    const bool oldFreed = isFree(connection, tab, XCB_MOD_MASK_4);
    // The old mapping is put back before the results are judged, and the last expectation then
    // proves that the grabs follow the change back: the count goes from 1 to 2.
    EXPECT_EQ(setMapping(keys), XCB_MAPPING_STATUS_SUCCESS);
    std::free(original);
    EXPECT_TRUE(regrabbed);
    EXPECT_TRUE(oldFreed);
    EXPECT_TRUE(pressUntilFired(2));
}

TEST_F(X11KeyboardCaptureTests, TheKeyTableMatchesTheServersKeysAndTheProbeNeedsADisplay) {
    xcb_connection_t* connection = keyboard->connection();
    const auto table = x11::X11KeyCodeTable::read(connection);
    const std::vector<std::pair<std::int64_t, std::uint32_t>> expectations{
        {VirtualKeyCode::tab, X11TestKeyboard::tab},       {VirtualKeyCode::escape, X11TestKeyboard::escape},
        {VirtualKeyCode::upArrow, X11TestKeyboard::up},    {VirtualKeyCode::grave, X11TestKeyboard::grave},
        {VirtualKeyCode::a, X11TestKeyboard::letterA},     {VirtualKeyCode::space, X11TestKeyboard::space},
        {55, X11TestKeyboard::superLeft}};
    // Both directions are checked, because the tap needs a keycode to grab a shortcut and a
    // virtual key to report a press.
    for (const auto& [virtualCode, symbol] : expectations) {
        EXPECT_EQ(table.xKeyCode(key(virtualCode)), keyboard->keyCode(symbol)) << "virtual key " << virtualCode;
        EXPECT_EQ(table.virtualKeyCode(keyboard->keyCode(symbol)), virtualCode);
    }
    EXPECT_TRUE(x11::X11KeyboardEventTap::canCreateKeyboardCaptureTap(display()));
    EXPECT_TRUE(router->canCreateKeyboardCaptureTap());
    EXPECT_FALSE(x11::X11KeyboardEventTap::canCreateKeyboardCaptureTap(":987"));
}

TEST_F(X11KeyboardCaptureTests, AHoldsKeysRegisteredWhileTheTapRunsComeThroughAGrabOfTheKeyboardThatItsThreadGivesBack) {
    std::atomic<int> presses{0};
    monitor(VirtualKeyCode::tab, Flags::commandKey, presses);
    ASSERT_TRUE(waitForCapture());
    const auto escape = keyboard->keyCode(X11TestKeyboard::escape);
    std::atomic<int> escapes{0};
    // The hold's own keys come and go with every hold: registering one does not wait for its grab, which the
    // tap's thread makes a moment later.
    const auto keyDown = router->registerKeyDown(key(VirtualKeyCode::escape), {HotkeyModifier::command}, [&] { ++escapes; });
    // The condition types the chord itself and may do so several times before the grab exists, so
    // the handler's total is unknown afterwards. That is why the later check compares with a saved
    // count.
    ASSERT_TRUE(eventually([&] {
        keyboard->chord({super, escape});
        return escapes > 0;
    }));
    // The marker, typed without Super, was handed on with the keyboard: the hold's keys are grabbed one by one.
    // A probe's own grab would race the tap's: its thread is waited for until it sends nothing more.
    clientKeys();
    // Two equal request counts 30 ms apart are taken as a sign that the tap's thread has settled.
    // If it sent something in between, the next turn measures again.
    EXPECT_TRUE(eventually([&] {
        const auto sent = tap->requestsSent();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return tap->requestsSent() == sent;
    }));
    EXPECT_FALSE(isFree(keyboard->connection(), escape, XCB_MOD_MASK_4));
    const int before = escapes;
    keyboard->chord({super, escape});
    EXPECT_TRUE(eventually([&] { return escapes > before; }));
    EXPECT_FALSE(contains(clientKeys(), press(escape)));

    router->unregisterKeyDown(keyDown);
    // The grab is given back on the tap's thread after unregistering has returned, so the probe is
    // repeated until it succeeds.
    EXPECT_TRUE(eventually([&] { return isFree(keyboard->connection(), escape, XCB_MOD_MASK_4); }));
    EXPECT_TRUE(keyboard->keyboardIsFree());
    // The shortcut's grab stays.
    keyboard->chord({super, tab});
    EXPECT_TRUE(loop.runUntil([&] { return presses == 1; }, 5));
}
