#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "EndToEnd/EndToEndKeys.hpp"
#include "EndToEnd/EndToEndScreen.hpp"
#include "EndToEnd/EndToEndVindrel.hpp"
#include "EndToEnd/EndToEndWindows.hpp"
#include "X11/X11TestEnvironment.hpp"

namespace vindrel::test_support {

// The desktop end-to-end tests drive the program on: the first of four desktops shown, 30 windows of four
// applications over them, XTest keys, and the program once a test starts it. A failed test leaves a screenshot
// and the program's log.
class EndToEndDesktopTest : public X11DisplayTest {
protected:
    // Generous: the machine may be loaded; every wait ends on an event long before.
    static constexpr double deadline = 15;

    void SetUp() override;
    void TearDown() override;
    // How long a wait for the display lasts.
    virtual double eventDeadline() const { return deadline; }

    // Moves each window the manager opened elsewhere to its planned desktop, as a user would, and waits until every
    // window is on its own (a fatal failure otherwise).
    void placeOnPlannedDesktops();

    xcb_window_t id(const std::string& title) const { return windows_->titled(title).id; }
    // Waits until the window holds the input focus and is the active window.
    bool waitForFocus(xcb_window_t window);
    // Taps Super-Tab as quickly as a person does: Super is let go once the program has the press, well within the
    // hold's delay. False when the program never logged the press.
    bool quickTap();

    // Activates the window as a pager would and waits until it holds the input focus.
    void focus(const std::string& title);
    // Focuses the windows in order and waits until the program has recorded that recency.
    void focusInOrder(const std::vector<std::string>& titles);
    // Holds Super, presses the key `taps` times, and waits until the panel maps: the only real wait of a hold.
    xcb_window_t holdUntilPanelMaps(std::uint32_t key, int taps);
    // Holds Super, taps Tab and types the text `spacing` a key from the Tab press on, not waiting for the panel; then
    // waits until the panel maps. The panel, or none (a failure is added).
    xcb_window_t typeFromTheTabPress(std::string_view text, std::chrono::milliseconds spacing);
    // Waits until the panel is the search panel, shown and holding the input focus (a failure is added otherwise).
    bool waitForSearchWithFocus(xcb_window_t panel);
    // Every key the editor received since it was last asked, read up to a plain "s" typed into it now.
    std::string editorKeys();
    // Whether the editor's keys hold a press of the key, with any modifiers.
    bool pressed(const std::string& keys, std::uint32_t symbol);

    std::unique_ptr<EndToEndScreen> screen_;
    std::unique_ptr<EndToEndWindows> windows_;
    std::unique_ptr<EndToEndKeys> keys_;
    std::unique_ptr<EndToEndVindrel> vindrel_;
};

}  // namespace vindrel::test_support
