#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <string>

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

    xcb_window_t id(const std::string& title) const { return windows_->titled(title).id; }
    // Waits until the window holds the input focus and is the active window.
    bool waitForFocus(xcb_window_t window);
    // Taps Super-Tab as quickly as a person does: Super is let go once the program has the press, well within the
    // hold's delay. False when the program never logged the press.
    bool quickTap();

    std::unique_ptr<EndToEndScreen> screen_;
    std::unique_ptr<EndToEndWindows> windows_;
    std::unique_ptr<EndToEndKeys> keys_;
    std::unique_ptr<EndToEndVindrel> vindrel_;
};

}  // namespace vindrel::test_support
