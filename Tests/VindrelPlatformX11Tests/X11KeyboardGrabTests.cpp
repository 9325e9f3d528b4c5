#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VindrelCore/Support/Logger.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelPlatform/X11/X11KeyboardGrab.hpp"
#include "X11/X11TestClient.hpp"
#include "X11/X11TestConnection.hpp"
#include "X11/X11TestDeadline.hpp"
#include "X11/X11TestEnvironment.hpp"
#include "X11/X11TestKeyboard.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

namespace {

// A panel's connection with one window the manager leaves alone (shown at once), and another client whose window
// holds the input focus, as when a manager refused the panel the focus.
class X11KeyboardGrabTests : public X11DisplayTest {
protected:
    void SetUp() override {
        X11DisplayTest::SetUp();
        if (IsSkipped()) return;
        x = std::make_unique<X11TestConnection>(display());
        keyboard = std::make_unique<X11TestKeyboard>(display());
        client = std::make_unique<X11TestClient>(display());
        client->open("editor", "title=Editor geometry=300x200+40+40");
        ASSERT_EQ(client->command("focus name=editor"), "ok focus");
        panel = xcb_generate_id(x->connection());
        const std::uint32_t values[] = {1, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(x->connection(), XCB_COPY_FROM_PARENT, panel, x->root(), 400, 40, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(x->connection(), panel);
        ASSERT_TRUE(nextEvent(XCB_MAP_NOTIFY));
        grab = std::make_unique<x11::X11KeyboardGrab>(x->connection(), executor, "the test panel");
    }
    void TearDown() override {
        grab.reset();
        client.reset();
    }

    // The next event of the type on the panel's connection, waiting up to the deadline.
    std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> nextEvent(std::uint8_t type, double seconds = 5) {
        const Deadline deadline(seconds);
        while (!deadline.expired()) {
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(xcb_poll_for_event(x->connection()), &std::free);
            if (!event) {
                pollfd entry{xcb_get_file_descriptor(x->connection()), POLLIN, 0};
                poll(&entry, 1, deadline.remainingMilliseconds());
                continue;
            }
            if ((event->response_type & 0x7f) == type) return event;
        }
        return {nullptr, &std::free};
    }
    // Whether the other client can take the keyboard now (it gives it back at once).
    bool othersCanGrab() {
        // The panel's last request (an ungrab, sent without waiting) is in effect before the other client asks.
        std::free(xcb_get_input_focus_reply(x->connection(), xcb_get_input_focus(x->connection()), nullptr));
        const bool free = client->command("grab-keyboard name=editor") == "ok grab-keyboard";
        if (free) client->command("ungrab-keyboard");
        return free;
    }
    std::vector<std::string> lines() { return capture.sink().messages(); }

    ScopedLogCapture capture;
    ManualExecutor executor;
    std::unique_ptr<X11TestConnection> x;
    std::unique_ptr<X11TestKeyboard> keyboard;
    std::unique_ptr<X11TestClient> client;
    xcb_window_t panel = XCB_NONE;
    std::unique_ptr<x11::X11KeyboardGrab> grab;
};

}  // namespace

TEST_F(X11KeyboardGrabTests, TypedKeysReachThePanelWhileAnotherClientHasTheFocusUntilTheGrabIsReleased) {
    grab->take(panel);
    ASSERT_TRUE(grab->isHeld());
    EXPECT_EQ(grab->attempts(), 1u);
    EXPECT_TRUE(x11::X11KeyboardGrab::heldByThisProcess());
    EXPECT_FALSE(othersCanGrab());

    const xcb_keycode_t letter = keyboard->keyCode('a');
    keyboard->tap(letter);
    const auto press = nextEvent(XCB_KEY_PRESS);
    ASSERT_NE(press, nullptr);
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(press.get());
    EXPECT_EQ(key->detail, letter);
    EXPECT_EQ(key->event, panel);

    grab->release();
    EXPECT_FALSE(x11::X11KeyboardGrab::heldByThisProcess());
    EXPECT_TRUE(othersCanGrab());
    // The editor has the keys again, and never had the one typed under the grab.
    const xcb_keycode_t marker = keyboard->keyCode('z');
    keyboard->tap(marker);
    const std::string keys = client->keysUntil(marker);
    EXPECT_EQ(keys.find(X11TestClient::pressRecord(letter)), std::string::npos) << keys;
    EXPECT_NE(keys.find(X11TestClient::pressRecord(marker)), std::string::npos) << keys;
    EXPECT_TRUE(lines().empty());
}

TEST_F(X11KeyboardGrabTests, ARefusalIsTriedAgainEveryTenMillisecondsUntilTheKeyboardIsFreeOrHalfASecondPassed) {
    struct Case {
        std::string name;
        // When the other client lets go; none: it keeps the keyboard.
        std::optional<double> freedAfter;
        x11::X11KeyboardGrab::State state;
        std::size_t attempts;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases{
        // A key still down under another grab: let go before a refusal is worth a line.
        {"freed at once", 0.03, x11::X11KeyboardGrab::State::held, 4, {}},
        {"freed late",
         0.2,
         x11::X11KeyboardGrab::State::held,
         21,
         {"The keyboard is not free for the test panel (another client holds the keyboard); trying again for 500 ms",
          "Took the keyboard for the test panel after 21 tries"}},
        {"never freed",
         std::nullopt,
         x11::X11KeyboardGrab::State::refused,
         51,
         {"The keyboard is not free for the test panel (another client holds the keyboard); trying again for 500 ms",
          "Could not take the keyboard for the test panel within 500 ms: another client holds the keyboard; typed keys "
          "go to the window that has the focus"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        capture.sink().clear();
        ASSERT_EQ(client->command("grab-keyboard name=editor"), "ok grab-keyboard");
        grab->take(panel);
        EXPECT_EQ(grab->state(), x11::X11KeyboardGrab::State::waiting);
        if (testCase.freedAfter) {
            executor.advance(*testCase.freedAfter - 0.005);
            client->command("ungrab-keyboard");
        }
        executor.advance(1);
        EXPECT_EQ(grab->state(), testCase.state);
        EXPECT_NEAR(static_cast<double>(grab->attempts()), static_cast<double>(testCase.attempts), 1);
        EXPECT_EQ(lines(), testCase.lines);
        // Nothing is left to try.
        EXPECT_FALSE(executor.nextDueTime().has_value());
        client->command("ungrab-keyboard");
        grab->release();
        EXPECT_TRUE(othersCanGrab());
    }
}

TEST_F(X11KeyboardGrabTests, ReleasingWhileStillTryingStopsTheTriesAndTakingItForTheSameWindowKeepsIt) {
    ASSERT_EQ(client->command("grab-keyboard name=editor"), "ok grab-keyboard");
    grab->take(panel);
    executor.advance(0.05);
    grab->release();
    EXPECT_EQ(grab->state(), x11::X11KeyboardGrab::State::released);
    EXPECT_FALSE(executor.nextDueTime().has_value());
    client->command("ungrab-keyboard");
    executor.advance(1);
    EXPECT_TRUE(othersCanGrab());

    grab->take(panel);
    ASSERT_TRUE(grab->isHeld());
    grab->take(panel);
    EXPECT_EQ(grab->attempts(), 1u);
    // Gone with its owner.
    grab.reset();
    EXPECT_TRUE(othersCanGrab());
    EXPECT_FALSE(x11::X11KeyboardGrab::heldByThisProcess());
}

// A key the panel has no use for goes to the program that grabbed it (a mute key), from XTest or from a keyboard,
// and the panel keeps the keyboard; a key no one else grabbed stays the panel's, and asking leaves no grab behind.
TEST_F(X11KeyboardGrabTests, AKeyThePanelDoesNotTakeGoesToTheProgramThatGrabbedItAndThePanelKeepsTheKeyboard) {
    X11TestConnection other(display());
    const xcb_keycode_t mute = keyboard->keyCode(0x1008ff12);
    ASSERT_NE(mute, 0);
    ASSERT_TRUE(other.grabKey(mute, XCB_MOD_MASK_ANY));
    const auto otherPressed = [&] {
        const Deadline deadline(5);
        while (!deadline.expired()) {
            const auto records = other.takeKeyRecords();
            if (std::find(records.begin(), records.end(), X11TestClient::pressRecord(mute)) != records.end()) return true;
        }
        return false;
    };
    grab->take(panel);
    ASSERT_TRUE(grab->isHeld());
    for (const bool fromKeyboard : {false, true}) {
        SCOPED_TRACE(fromKeyboard ? "the keyboard's mute" : "XTest's mute");
        if (fromKeyboard) ASSERT_TRUE(keyboard->tapOnKeyboardDevice(mute));
        else keyboard->tap(mute);
        const auto press = nextEvent(XCB_KEY_PRESS);
        ASSERT_NE(press, nullptr);
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(press.get());
        ASSERT_EQ(key->detail, mute);
        EXPECT_TRUE(grab->handOn(key->detail, key->state));
        EXPECT_TRUE(otherPressed());
        EXPECT_TRUE(grab->isHeld());
        EXPECT_FALSE(othersCanGrab());
    }

    const xcb_keycode_t letter = keyboard->keyCode('a');
    keyboard->tap(letter);
    const auto press = nextEvent(XCB_KEY_PRESS);
    ASSERT_NE(press, nullptr);
    EXPECT_FALSE(grab->handOn(letter, reinterpret_cast<const xcb_key_press_event_t*>(press.get())->state));
    EXPECT_TRUE(grab->isHeld());
    grab->release();
    // The probe's own grab of the letter went with it: the editor has the letter.
    keyboard->tap(letter);
    const xcb_keycode_t marker = keyboard->keyCode('z');
    keyboard->tap(marker);
    const std::string keys = client->keysUntil(marker);
    EXPECT_NE(keys.find(X11TestClient::pressRecord(letter)), std::string::npos) << keys;
    EXPECT_EQ(keys.find(X11TestClient::pressRecord(mute)), std::string::npos) << keys;
}
