/*
 * Checks that x11::isSuperKeyHeldAlone sees a passive grab of Super_L without modifiers while a
 * different client holds it. One connection plays that client and takes the key in three ways in
 * turn, while the probe is given just a display name and answers true, false or nothing. Each turn
 * runs grab, probe, ungrab, round trip, probe, so the last reading also shows that the release
 * reached the server. The reading before the first turn is the baseline: it must be false, or the
 * later ones would prove nothing.
 */
#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

#include "VindrelPlatform/X11/X11SuperKeyProbe.hpp"
#include "X11/X11TestConnection.hpp"
#include "X11/X11TestEnvironment.hpp"
#include "X11/X11TestKeyboard.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

namespace {

class X11SuperKeyProbeTests : public X11DisplayTest {};

// xcb hands out replies and errors as malloc memory, hence free as the deleter; a null value stays
// null and tests false.
template <class T>
std::unique_ptr<T, decltype(&std::free)> owned(T* value) {
    return std::unique_ptr<T, decltype(&std::free)>(value, &std::free);
}

// The server works through one client's requests in order, so this reply means that the earlier
// ones, such as an ungrab, have been carried out.
void roundTrip(xcb_connection_t* connection) {
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// Another client takes Super_L pressed alone, as a core grab (icewm's Win95Keys) or an XInput2 grab (mutter's
// overlay key, on the virtual core keyboard); the probe sees it while it lasts, and its own grabs leave the key
// free for the next holder.
TEST_F(X11SuperKeyProbeTests, AnotherClientsGrabOfSuperAloneIsSeenUntilItLetsGo) {
    X11TestKeyboard keyboard(display());
    const xcb_keycode_t super = keyboard.keyCode(X11TestKeyboard::superLeft);
    ASSERT_NE(super, 0);
    X11TestConnection holder(display());
    xcb_connection_t* c = holder.connection();
    auto version = owned(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
    ASSERT_TRUE(version);
    ASSERT_EQ(x11::isSuperKeyHeldAlone(display()), false);

    // One modifier set with no bits: the grab matches the key pressed with no modifier down.
    const std::uint32_t noModifiers[] = {0};
    const auto inputGrab = [&](xcb_input_device_id_t device) {
        const std::uint32_t mask = XCB_INPUT_XI_EVENT_MASK_KEY_PRESS;
        auto answer = owned(xcb_input_xi_passive_grab_device_reply(
            c,
            xcb_input_xi_passive_grab_device(c, XCB_CURRENT_TIME, holder.root(), XCB_CURSOR_NONE, super, device, 1, 1,
                                             XCB_INPUT_GRAB_TYPE_KEYCODE, XCB_INPUT_GRAB_MODE_22_ASYNC,
                                             XCB_INPUT_GRAB_MODE_22_ASYNC, 1, &mask, noModifiers),
            nullptr));
        // The reply lists the modifier sets that could not be grabbed, so zero entries is success;
        // a failed request gives no reply at all.
        return answer && answer->num_modifiers == 0;
    };
    const xcb_input_device_id_t virtualCoreKeyboard = 3;
    struct Holder {
        const char* name;
        std::function<bool()> grab;
        std::function<void()> ungrab;
    };
    const Holder holders[] = {
        {"core grab",
         [&] {
             // A null error means that the grab was made, and the check waits for the server, so
             // the grab stands before the probe runs.
             return !owned(xcb_request_check(c, xcb_grab_key_checked(c, 1, holder.root(), 0, super, XCB_GRAB_MODE_ASYNC,
                                                                     XCB_GRAB_MODE_ASYNC)));
         },
         [&] { xcb_ungrab_key(c, super, holder.root(), 0); }},
        {"XInput2 grab on the virtual core keyboard", [&] { return inputGrab(virtualCoreKeyboard); },
         [&] {
             xcb_input_xi_passive_ungrab_device(c, holder.root(), super, virtualCoreKeyboard, 1,
                                                XCB_INPUT_GRAB_TYPE_KEYCODE, noModifiers);
         }},
        {"XInput2 grab on every master device", [&] { return inputGrab(XCB_INPUT_DEVICE_ALL_MASTER); },
         [&] {
             xcb_input_xi_passive_ungrab_device(c, holder.root(), super, XCB_INPUT_DEVICE_ALL_MASTER, 1,
                                                XCB_INPUT_GRAB_TYPE_KEYCODE, noModifiers);
         }},
    };
    for (const auto& each : holders) {
        SCOPED_TRACE(each.name);
        ASSERT_TRUE(each.grab());
        EXPECT_EQ(x11::isSuperKeyHeldAlone(display()), true);
        each.ungrab();
        roundTrip(c);
        EXPECT_EQ(x11::isSuperKeyHeldAlone(display()), false);
    }
    // With no server to ask, the answer is empty, which keeps "could not ask" apart from "not
    // held".
    EXPECT_EQ(x11::isSuperKeyHeldAlone(":987"), std::nullopt);
}

}  // namespace
