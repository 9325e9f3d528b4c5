#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "VindrelCore/Domain/Shortcuts/KeyboardModifierFlags.hpp"
#include "VindrelCore/Domain/Shortcuts/VirtualKeyCode.hpp"
#include "VindrelCore/Support/Clock.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelPlatform/X11/X11KeyboardEventTap.hpp"
#include "VindrelPlatform/X11/X11KeyboardGrab.hpp"
#include "X11/X11TestClient.hpp"
#include "X11/X11TestConnection.hpp"
#include "X11/X11TestDeadline.hpp"
#include "X11/X11TestEnvironment.hpp"
#include "X11/X11TestKeyboard.hpp"

using namespace vindrel;
using namespace vindrel::test_support;
namespace Flags = KeyboardModifierFlags;

namespace {

std::uint32_t key(std::int64_t code) { return static_cast<std::uint32_t>(code); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The tap on its own thread, as the router runs it, with an editor that holds the focus and records its keys. The
// tap maps event times on a manual clock: the hold's grab measures its retries on it.
class X11KeyboardEventTapTests : public X11DisplayTest {
protected:
    void SetUp() override {
        X11DisplayTest::SetUp();
        if (IsSkipped()) return;
        keyboard = std::make_unique<X11TestKeyboard>(display());
        client = std::make_unique<X11TestClient>(display());
        client->open("editor", "title=Editor geometry=300x200+40+40");
        ASSERT_EQ(client->command("focus name=editor"), "ok focus");
        super = keyboard->keyCode(X11TestKeyboard::superLeft);
        tab = keyboard->keyCode(X11TestKeyboard::tab);
        escape = keyboard->keyCode(X11TestKeyboard::escape);
        letter = keyboard->keyCode(X11TestKeyboard::letterA);
        marker = keyboard->keyCode(X11TestKeyboard::letterX);
        tap = x11::X11KeyboardEventTap::create(display(), clock);
    }

    void TearDown() override {
        if (keyboard)
            for (auto held : {super, tab}) keyboard->release(held);
        stopTap();
        client.reset();
    }

    // Starts a tap on a thread of its own and waits until it is enabled.
    void startTap() {
        std::atomic<bool> ready{false};
        thread = std::thread([this, &ready] {
            handle = tap->create([this](const KeyboardTapEvent& event) {
                if (event.type != KeyboardTapEventType::keyDown) return false;
                std::lock_guard guard(mutex);
                pressed.push_back(event.keyCode);
                return declined.count(event.keyCode) == 0;
            });
            if (handle) handle->setEnabled(true);
            ready = true;
            if (handle) handle->run();
        });
        const Deadline deadline(5);
        while (!ready && !deadline.expired()) std::this_thread::yield();
        ASSERT_TRUE(handle && handle->isEnabled());
    }

    void stopTap() {
        if (handle) handle->stop();
        if (thread.joinable()) thread.join();
        if (handle) handle->invalidate();
        handle.reset();
    }

    static KeyboardCaptureRequest shortcuts() { return {{{key(VirtualKeyCode::tab), Flags::commandKey}}, {}, {}, {}}; }
    // The shortcut and a hold's keys: Escape, and typing.
    static KeyboardCaptureRequest hold() {
        auto request = shortcuts();
        request.keyDowns.push_back({key(VirtualKeyCode::escape), {}});
        request.interceptedKeys = {key(VirtualKeyCode::a)};
        return request;
    }

    bool keyboardIsFree() { return keyboard->keyboardIsFree(); }

    // Whether another client can grab the key without modifiers (so no one holds a grab of it).
    bool keyIsFree(xcb_keycode_t code) {
        xcb_connection_t* connection = keyboard->connection();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        auto* error = xcb_request_check(
            connection, xcb_grab_key_checked(connection, 1, root, 0, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const bool free = error == nullptr;
        std::free(error);
        if (free) xcb_ungrab_key(connection, code, root, 0);
        keyboard->sync();
        return free;
    }

    std::size_t pressCount() {
        std::lock_guard guard(mutex);
        return pressed.size();
    }

    // Every key the editor received, up to a tap of the marker key (which nothing asks for).
    std::string editorKeys() {
        keyboard->tap(marker);
        return client->keysUntil(marker);
    }

    // A hold that takes typing, its grab of the whole keyboard in place.
    void startHold() {
        tap->setCapture(hold());
        startTap();
        ASSERT_TRUE(eventually([&] { return !keyboardIsFree(); }));
    }

    // A window of "ours" on its own connection that wants the keys; the manager leaves it alone.
    static xcb_window_t panelWindow(X11TestConnection& x, bool mapped) {
        const xcb_window_t panel = xcb_generate_id(x.connection());
        const std::uint32_t values[] = {1, XCB_EVENT_MASK_KEY_PRESS};
        xcb_create_window(x.connection(), XCB_COPY_FROM_PARENT, panel, x.root(), 400, 40, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        if (mapped) xcb_map_window(x.connection(), panel);
        xcb_flush(x.connection());
        return panel;
    }

    // The editor, focused again once the hold ends, has the keys typed after it and never had `code`.
    void expectTheHoldEndsAndTheEditorNeverHad(xcb_keycode_t code) {
        ASSERT_EQ(client->command("focus name=editor"), "ok focus");
        const auto keys = editorKeys();
        EXPECT_TRUE(contains(keys, press(marker))) << keys;
        EXPECT_FALSE(contains(keys, press(code))) << keys;
        tap->setCapture(shortcuts());
        EXPECT_TRUE(eventually([&] { return keyboardIsFree(); }));
    }

    // Another program's shortcuts: a mute key with any modifiers, and Super+D.
    static void grabMuteAndSuperD(X11TestConnection& other, xcb_keycode_t mute, xcb_keycode_t letterD) {
        ASSERT_NE(mute, 0);
        ASSERT_TRUE(other.grabKey(mute, XCB_MOD_MASK_ANY));
        ASSERT_TRUE(other.grabKey(letterD, XCB_MOD_MASK_4));
    }

    static std::string press(xcb_keycode_t code) { return X11TestClient::pressRecord(code); }
    std::vector<std::string> lines() { return capture.sink().messages(); }

    ScopedLogCapture capture;
    ManualClock clock;
    std::unique_ptr<X11TestKeyboard> keyboard;
    std::unique_ptr<X11TestClient> client;
    std::shared_ptr<x11::X11KeyboardEventTap> tap;
    std::shared_ptr<KeyboardEventTapHandle> handle;
    std::thread thread;
    std::mutex mutex;
    std::vector<std::uint32_t> pressed;
    std::set<std::uint32_t> declined;
    xcb_keycode_t super = 0, tab = 0, escape = 0, letter = 0, marker = 0;
};

}  // namespace

// A keyboard left grabbed locks the user out: whichever way a hold ends, the keyboard is free again and an ordinary
// key reaches the focused window.
TEST_F(X11KeyboardEventTapTests, AHoldTakesTheWholeKeyboardAndEveryWayItEndsGivesItBack) {
    struct EndPath {
        std::string name;
        std::function<void()> end;
    };
    const std::vector<EndPath> paths{
        // Release, Escape, an activation and a failure all end with the owner dropping the hold's keys.
        {"the hold's keys dropped", [&] { tap->setCapture(shortcuts()); }},
        {"a second start, then the keys dropped",
         [&] {
             const auto before = pressCount();
             keyboard->chord({super, tab});
             EXPECT_TRUE(eventually([&] { return pressCount() == before + 1; }));
             EXPECT_FALSE(keyboardIsFree()) << "the second start kept the hold";
             tap->setCapture(shortcuts());
         }},
        {"the tap turned off", [&] { handle->setEnabled(false); }},
        {"the tap invalidated", [&] { handle->invalidate(); }},
        {"the tap's thread stopped", [&] { stopTap(); }},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.name);
        tap->setCapture(shortcuts());
        startTap();
        EXPECT_TRUE(keyboardIsFree()) << "the shortcuts alone take no more than their keys";

        // The hold starts inside the shortcut's press: its keys come through one grab of the whole keyboard.
        tap->setCapture(hold());
        ASSERT_TRUE(eventually([&] { return !keyboardIsFree(); }));
        const auto before = pressCount();
        keyboard->tap(escape);
        keyboard->tap(letter);
        EXPECT_TRUE(eventually([&] { return pressCount() == before + 2; }));
        EXPECT_FALSE(keyboardIsFree());

        path.end();
        EXPECT_TRUE(eventually([&] { return keyboardIsFree(); }));
        // An ordinary key reaches the editor again; the hold's never did.
        const auto keys = editorKeys();
        EXPECT_TRUE(contains(keys, press(marker))) << keys;
        EXPECT_FALSE(contains(keys, press(escape))) << keys;
        EXPECT_FALSE(contains(keys, press(letter))) << keys;
        stopTap();
    }
}

// A key the owner did not take and no other program grabbed: with Super held it is a shortcut typed during the hold
// and reaches no one; without
// it (typed after Super's release, into what the hold turned into) it goes on to where it would have gone, with
// the keys typed behind it, and the rest of the hold's keys are grabbed one by one.
TEST_F(X11KeyboardEventTapTests, AKeyTheOwnerDeclinesIsSwallowedWithSuperHeldAndOtherwiseHandedOnWithTheKeyboard) {
    tap->setCapture(hold());
    declined.insert(key(VirtualKeyCode::a));
    startTap();
    ASSERT_TRUE(eventually([&] { return !keyboardIsFree(); }));
    keyboard->chord({super, letter});
    EXPECT_TRUE(eventually([&] { return pressCount() == 1; }));
    EXPECT_FALSE(keyboardIsFree());

    keyboard->tap(letter);
    EXPECT_TRUE(eventually([&] { return pressCount() == 2; }));
    EXPECT_TRUE(eventually([&] { return keyboardIsFree(); }));
    // The hold's Escape is grabbed on its own now. A probe's own grab would race the tap's: its thread is waited
    // for until it sends nothing more.
    EXPECT_TRUE(eventually([&] {
        const auto sent = tap->requestsSent();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return tap->requestsSent() == sent;
    }));
    EXPECT_FALSE(keyIsFree(escape));
    const auto handedOn = editorKeys();
    const auto first = handedOn.find(press(letter));
    ASSERT_NE(first, std::string::npos) << handedOn;
    EXPECT_EQ(handedOn.find(press(letter), first + 1), std::string::npos) << handedOn;
    EXPECT_TRUE(contains(handedOn, X11TestClient::releaseRecord(letter))) << handedOn;
    // Escape is still the hold's.
    keyboard->tap(escape);
    EXPECT_TRUE(eventually([&] { return pressCount() == 3; }));
    EXPECT_FALSE(contains(editorKeys(), press(escape)));
    tap->setCapture(shortcuts());
    EXPECT_TRUE(eventually([&] { return keyboardIsFree(); }));
}

// Another program's shortcut that the hold does not take (a mute key) reaches that program during a hold that takes
// typing, Super held or not, whether the key comes from a keyboard or from XTest, and the hold keeps the keyboard;
// a letter is the hold's typing even where another program grabbed it with Super (awesome's Super+letter bindings).
TEST_F(X11KeyboardEventTapTests, AKeyAnotherProgramGrabbedReachesItDuringAHoldThatTakesTyping) {
    X11TestConnection other(display());
    const auto mute = keyboard->keyCode(0x1008ff12);
    const auto letterD = keyboard->keyCode('d');
    ASSERT_NO_FATAL_FAILURE(grabMuteAndSuperD(other, mute, letterD));
    std::vector<std::string> otherKeys;
    const auto otherPresses = [&](xcb_keycode_t code) {
        for (auto& record : other.takeKeyRecords()) otherKeys.push_back(std::move(record));
        return std::count(otherKeys.begin(), otherKeys.end(), press(code));
    };
    auto typing = hold();
    typing.interceptedKeys.push_back(key(VirtualKeyCode::d));
    tap->setCapture(typing);
    keyboard->press(super);
    startTap();
    ASSERT_TRUE(eventually([&] { return !keyboardIsFree(); }));

    keyboard->tap(mute);
    EXPECT_TRUE(eventually([&] { return otherPresses(mute) == 1; })) << "XTest's mute, Super held";
    ASSERT_TRUE(keyboard->tapOnKeyboardDevice(mute));
    EXPECT_TRUE(eventually([&] { return otherPresses(mute) == 2; })) << "the keyboard's mute, Super held";
    keyboard->tap(letterD);
    EXPECT_TRUE(eventually([&] {
        std::lock_guard guard(mutex);
        return std::count(pressed.begin(), pressed.end(), key(VirtualKeyCode::d)) == 1;
    })) << "Super+D is the hold's typing";
    EXPECT_FALSE(keyboardIsFree()) << "the hold took the keyboard back";
    const auto before = pressCount();
    keyboard->tap(escape);
    EXPECT_TRUE(eventually([&] { return pressCount() == before + 1; })) << "Escape is still the hold's";

    // Super let go, typing still asked for (a search the hold turned into).
    keyboard->release(super);
    keyboard->tap(mute);
    EXPECT_TRUE(eventually([&] { return otherPresses(mute) == 3; })) << "mute after Super's release";
    EXPECT_FALSE(keyboardIsFree());
    EXPECT_EQ(otherPresses(letterD), 0);
    EXPECT_EQ(std::count(otherKeys.begin(), otherKeys.end(), X11TestClient::releaseRecord(mute)), 3) << "each press's release too";
    expectTheHoldEndsAndTheEditorNeverHad(mute);
}

// Once Super is let go the hold is over for the keyboard, though its switch may still ask for its keys: the whole
// keyboard stays taken only while typing is asked for (a search the hold turned into), and a key typed after that
// reaches its window, Super included.
TEST_F(X11KeyboardEventTapTests, AfterSuperIsLetGoTheKeyboardIsKeptOnlyForTyping) {
    auto navigation = hold();
    navigation.interceptedKeys.clear();
    for (const bool typingDroppedFirst : {false, true}) {
        SCOPED_TRACE(typingDroppedFirst ? "typing dropped before Super's release" : "Super let go while typing is asked for");
        tap->setCapture(shortcuts());
        startTap();
        keyboard->press(super);
        keyboard->tap(tab);
        ASSERT_TRUE(eventually([&] { return pressCount() > 0; }));
        tap->setCapture(hold());
        ASSERT_TRUE(eventually([&] { return !keyboardIsFree(); }));
        // Escape, the hold's, marks when the tap has seen what came before it.
        const auto handled = [&] {
            const auto before = pressCount();
            keyboard->tap(escape);
            return eventually([&] { return pressCount() == before + 1; });
        };
        if (typingDroppedFirst) {
            // Without typing, the hold's keys are grabbed one by one at once, Super still down.
            tap->setCapture(navigation);
            ASSERT_TRUE(handled());
            EXPECT_TRUE(eventually([&] { return keyboardIsFree(); }));
            keyboard->release(super);
        } else {
            keyboard->release(super);
            ASSERT_TRUE(handled());
            EXPECT_FALSE(keyboardIsFree()) << "typing is still asked for";
            tap->setCapture(navigation);
        }
        EXPECT_TRUE(eventually([&] { return keyboardIsFree(); }));
        // The hold's Escape is still the hold's, on a grab of its own; Super+A is no longer anything of ours.
        EXPECT_TRUE(eventually([&] { return !keyIsFree(escape); }));
        keyboard->chord({super, letter});
        const auto keys = editorKeys();
        EXPECT_TRUE(contains(keys, press(super))) << keys;
        EXPECT_TRUE(contains(keys, press(letter))) << keys;
        if (typingDroppedFirst) {
            EXPECT_TRUE(contains(keys, X11TestClient::releaseRecord(super))) << "the release that ended the hold went on: " << keys;
        }
        tap->setCapture(shortcuts());
        stopTap();
        std::lock_guard guard(mutex);
        pressed.clear();
    }
}

// Another client holds the keyboard (a menu, a key still down under its grab): the hold asks again every few
// milliseconds, says so once the refusal lasts, and after half a second on the clock grabs its keys one by one.
TEST_F(X11KeyboardEventTapTests, ARefusedHoldGrabIsAskedForAgainAndThenReplacedByTheKeysOwnGrabs) {
    startTap();
    const std::string notFree =
        "The keyboard is not free for the hold (another client holds the keyboard); trying again for 500 ms, its keys "
        "grabbed one by one meanwhile";
    const auto hasLine = [&](const std::string& line) {
        const auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    };

    // Freed after a lasting refusal: taken, and said so.
    // The first refusal comes with the hold's keys grabbed one by one: many requests at once.
    const auto asked = [&] {
        const auto before = tap->requestsSent();
        tap->setCapture(hold());
        return eventually([&] { return tap->requestsSent() > before + 3; });
    };
    ASSERT_EQ(client->command("grab-keyboard name=editor"), "ok grab-keyboard");
    ASSERT_TRUE(asked());
    clock.advance(0.15);
    EXPECT_TRUE(eventually([&] { return hasLine(notFree); }));
    client->command("ungrab-keyboard");
    EXPECT_TRUE(eventually([&] { return !keyboardIsFree(); }));
    EXPECT_TRUE(eventually([&] {
        for (const auto& line : lines())
            if (line.starts_with("Took the keyboard for the hold after ")) return true;
        return false;
    }));
    tap->setCapture(shortcuts());
    ASSERT_TRUE(eventually([&] { return keyboardIsFree(); }));

    // Never freed: given up after half a second, the hold's keys grabbed one by one instead.
    capture.sink().clear();
    ASSERT_EQ(client->command("grab-keyboard name=editor"), "ok grab-keyboard");
    ASSERT_TRUE(asked());
    clock.advance(0.15);
    EXPECT_TRUE(eventually([&] { return hasLine(notFree); }));
    clock.advance(0.4);
    EXPECT_TRUE(eventually([&] {
        return hasLine("Could not take the keyboard for the hold within 500 ms: another client holds the keyboard; its "
                       "keys are grabbed one by one");
    }));
    client->command("ungrab-keyboard");
    const auto before = pressCount();
    keyboard->tap(escape);
    EXPECT_TRUE(eventually([&] { return pressCount() == before + 1; }));
    EXPECT_TRUE(keyboardIsFree()) << "no second try within the same hold";
    tap->setCapture(shortcuts());
    EXPECT_FALSE(contains(editorKeys(), "keys-timeout"));
}

// A hold that turns into a panel of ours taking the keyboard on its own connection: the hold's grab gives the
// panel the focus and then the keyboard; keys typed all along reach either the hold or the panel, never the editor.
TEST_F(X11KeyboardEventTapTests, APanelOfOursThatWantsTheKeyboardIsHandedItWithTheFocusAndNoKeyBetween) {
    X11TestConnection x(display());
    const xcb_window_t panel = panelWindow(x, true);
    ASSERT_NO_FATAL_FAILURE(startHold());
    ManualExecutor panelLoop;
    x11::X11KeyboardGrab grab(x.connection(), panelLoop, "the panel");
    std::atomic<bool> typing{true};
    std::thread typist([&] {
        while (typing) keyboard->tap(letter);
    });
    const bool handedOver = eventually([&] {
        grab.take(panel);
        panelLoop.advance(x11::X11KeyboardGrab::retryInterval);
        return grab.isHeld();
    });
    typing = false;
    typist.join();
    ASSERT_TRUE(handedOver);
    // The panel has the focus, which the tap gave it with the keyboard; the editor had no key.
    grab.release();
    expectTheHoldEndsAndTheEditorNeverHad(letter);
}

// The window manager shows the panel late, past the panel's usual half second of tries: the hold's grab waits for it,
// and a key the hold declines meanwhile (Return, typed into the search) waits too and reaches the panel, not the
// window behind it.
TEST_F(X11KeyboardEventTapTests, APanelShownLateIsStillHandedTheKeyboardAndTheKeysDeclinedMeanwhile) {
    X11TestConnection x(display());
    const xcb_window_t panel = panelWindow(x, false);
    ASSERT_NO_FATAL_FAILURE(startHold());
    ManualExecutor panelLoop;
    x11::X11KeyboardGrab grab(x.connection(), panelLoop, "the panel");
    grab.take(panel);
    for (int turn = 0; turn < 70; ++turn) {
        clock.advance(x11::X11KeyboardGrab::retryInterval);
        panelLoop.advance(x11::X11KeyboardGrab::retryInterval);
    }
    EXPECT_EQ(grab.state(), x11::X11KeyboardGrab::State::waiting) << "still waiting after 0.7 s";
    const auto returnKey = keyboard->keyCode(0xff0d);
    keyboard->tap(returnKey);

    xcb_map_window(x.connection(), panel);
    xcb_flush(x.connection());
    EXPECT_TRUE(eventually([&] {
        panelLoop.advance(x11::X11KeyboardGrab::retryInterval);
        return grab.isHeld();
    }));
    // Return reached the panel, which has the keyboard now.
    bool returnReachedPanel = false;
    EXPECT_TRUE(eventually([&] {
        while (auto* event = xcb_poll_for_event(x.connection())) {
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS &&
                reinterpret_cast<xcb_key_press_event_t*>(event)->detail == returnKey)
                returnReachedPanel = true;
            std::free(event);
        }
        return returnReachedPanel;
    }));
    grab.release();
    expectTheHoldEndsAndTheEditorNeverHad(returnKey);
}

// The shortcuts change (a session reset, a new shortcut) on another thread while the user types into a hold: every
// key is either the hold's or the editor's, never both, and none is lost.
TEST_F(X11KeyboardEventTapTests, KeysTypedWhileAnotherThreadEndsTheHoldReachOneOwnerEach) {
    auto changed = shortcuts();
    changed.hotKeys.push_back({key(VirtualKeyCode::grave), Flags::commandKey});
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        tap->setCapture(hold());
        startTap();
        ASSERT_TRUE(eventually([&] { return !keyboardIsFree(); }));
        std::atomic<int> typed{0};
        std::atomic<bool> typing{true};
        std::thread typist([&] {
            while (typing) {
                keyboard->tap(letter);
                ++typed;
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        tap->setCapture(round % 2 ? changed : shortcuts());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        typing = false;
        typist.join();
        const auto keys = editorKeys();
        ASSERT_TRUE(contains(keys, press(marker))) << keys;
        std::size_t received = 0;
        for (auto at = keys.find(press(letter)); at != std::string::npos; at = keys.find(press(letter), at + 1)) ++received;
        std::size_t routed = 0;
        {
            std::lock_guard guard(mutex);
            routed = static_cast<std::size_t>(std::count(pressed.begin(), pressed.end(), key(VirtualKeyCode::a)));
            pressed.clear();
        }
        EXPECT_EQ(routed + received, static_cast<std::size_t>(typed.load())) << "routed " << routed << ", received " << received;
        stopTap();
    }
}

// A hold that takes no typing (the current application's windows) grabs only its own keys: another program's
// shortcuts pressed during it (a media key, a Super+letter) reach that program, while the hold's keys stay the hold's.
TEST_F(X11KeyboardEventTapTests, AnotherProgramsShortcutsPressedDuringAHoldWithoutTypingReachThatProgram) {
    X11TestConnection other(display());
    const auto mute = keyboard->keyCode(0x1008ff12);
    const auto letterD = keyboard->keyCode('d');
    ASSERT_NO_FATAL_FAILURE(grabMuteAndSuperD(other, mute, letterD));
    auto navigation = hold();
    navigation.interceptedKeys.clear();
    tap->setCapture(shortcuts());
    startTap();
    keyboard->press(super);
    keyboard->tap(tab);
    ASSERT_TRUE(eventually([&] { return pressCount() > 0; }));
    tap->setCapture(navigation);
    // The hold's Escape is grabbed on its own; a probe's grab would race the tap's: its thread is waited for first.
    EXPECT_TRUE(eventually([&] {
        const auto sent = tap->requestsSent();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return tap->requestsSent() == sent;
    }));
    EXPECT_TRUE(keyboardIsFree()) << "a hold without typing takes no more than its keys";
    keyboard->tap(mute);
    keyboard->tap(letterD);
    const auto before = pressCount();
    keyboard->tap(escape);
    EXPECT_TRUE(eventually([&] { return pressCount() == before + 1; })) << "Escape is the hold's";
    keyboard->release(super);
    std::set<xcb_keycode_t> received;
    EXPECT_TRUE(eventually([&] {
        while (auto* event = xcb_poll_for_event(other.connection())) {
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS)
                received.insert(reinterpret_cast<xcb_key_press_event_t*>(event)->detail);
            std::free(event);
        }
        return received.count(mute) && received.count(letterD);
    })) << "the other program's grabs had " << received.size() << " keys";
    tap->setCapture(shortcuts());
    EXPECT_TRUE(eventually([&] { return keyboardIsFree(); }));
}
