#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "VindrelCore/Domain/Shortcuts/KeyboardModifierFlags.hpp"
#include "VindrelCore/Domain/Shortcuts/VirtualKeyCode.hpp"
#include "VindrelCore/Support/Clock.hpp"
#include "VindrelPlatform/X11/X11KeyGrabWatch.hpp"
#include "VindrelPlatform/X11/X11KeyboardEventTap.hpp"
#include "X11/X11TestClient.hpp"
#include "X11/X11TestDeadline.hpp"
#include "X11/X11TestEnvironment.hpp"
#include "X11/X11TestKeyboard.hpp"

using namespace vindrel;
using namespace vindrel::test_support;
namespace Flags = KeyboardModifierFlags;

namespace {

// Another client grabbed Super+Tab before the tap: the tap's grab of it is refused. The user presses it (the holder
// gets it): that is no sign of a held keyboard. The holder lets go, which the watch hears, and the retry the owner
// makes then takes the key; a client that ends is heard too.
TEST(X11KeyGrabWatchTests, AHeldShortcutPressedThenLetGoIsHeardAndTakenByTheNextTry) {
    X11TestEnvironment::PrivateDisplay privateDisplay(false);
    if (!privateDisplay.state().isAvailable()) GTEST_SKIP() << X11TestDisplay::skipMessage(privateDisplay.state().unavailableReason);
    const std::string display = privateDisplay.state().display;
    X11TestKeyboard keyboard(display);
    const xcb_keycode_t super = keyboard.keyCode(X11TestKeyboard::superLeft), tab = keyboard.keyCode(X11TestKeyboard::tab);

    // The holder is another process, as a window manager is: the watch leaves this program's own clients out.
    auto holder = std::make_unique<X11TestClient>(display);
    const std::string superTabGrab = "code=" + std::to_string(tab) + " modifiers=" + std::to_string(XCB_MOD_MASK_4);
    ASSERT_EQ(holder->command("grab-key " + superTabGrab), "ok grab-key");

    ManualClock clock;
    auto tap = x11::X11KeyboardEventTap::create(display, clock);
    std::atomic<int> delivered{0};
    std::shared_ptr<KeyboardEventTapHandle> handle;
    std::atomic<bool> ready{false};
    std::thread thread([&] {
        handle = tap->create([&](const KeyboardTapEvent& event) {
            if (event.type == KeyboardTapEventType::keyDown) ++delivered;
            return true;
        });
        if (handle) handle->setEnabled(true);
        ready = true;
        if (handle) handle->run();
    });
    ASSERT_TRUE(eventually([&] { return ready.load(); }));
    ASSERT_TRUE(handle && handle->isEnabled());
    const KeyboardHotKeyCombination superTab{static_cast<std::uint32_t>(VirtualKeyCode::tab), Flags::commandKey};
    tap->setCapture({{superTab}, {}, {}, {}});
    EXPECT_TRUE(tap->isHotKeyRefused(superTab));

    std::atomic<int> heard{0};
    auto watch = x11::X11KeyGrabWatch::start(display, [&] { ++heard; });
    ASSERT_NE(watch, nullptr) << "the display has no RECORD";
    // Told once the recording runs, so that a grab let go while it was set up is asked for again.
    EXPECT_TRUE(eventually([&] { return heard.load() >= 1; })) << "the start of the recording";

    keyboard.press(super);
    keyboard.tap(tab);
    keyboard.release(super);
    keyboard.sync();
    EXPECT_FALSE(eventually([&] { return tap->isSecureInputActive(); }, 0.5)) << "a press of a held key is no held keyboard";
    EXPECT_EQ(delivered.load(), 0);
    tap->retryRefusedHotKeys();
    EXPECT_TRUE(tap->isHotKeyRefused(superTab)) << "still held";

    const int before = heard.load();
    ASSERT_EQ(holder->command("ungrab-key " + superTabGrab), "ok ungrab-key");
    EXPECT_TRUE(eventually([&] { return heard.load() > before; })) << "the watch heard no ungrab";
    tap->retryRefusedHotKeys();
    EXPECT_FALSE(tap->isHotKeyRefused(superTab));
    keyboard.press(super);
    keyboard.tap(tab);
    keyboard.release(super);
    EXPECT_TRUE(eventually([&] { return delivered.load() == 1; }));

    const int beforeEnd = heard.load();
    holder.reset();
    // The server sends what it recorded with its next output to any client, as a live desktop has at every moment.
    EXPECT_TRUE(eventually([&] {
        keyboard.sync();
        return heard.load() > beforeEnd;
    })) << "the watch heard no client end";
    watch.reset();

    handle->stop();
    thread.join();
    handle->invalidate();
}

}  // namespace
