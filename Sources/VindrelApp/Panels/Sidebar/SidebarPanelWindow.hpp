#pragma once

#include <cstdint>

#include "VindrelCore/Domain/Models/WindowFrame.hpp"

namespace vindrel {

// The sidebar's panel window as its controller moves it: frames in screen space (y up), converted to the window
// system once, by the implementation. The Qt implementation is a frameless tool window above other windows, on
// every desktop; tests use a fake that records the calls. Main thread.
class SidebarPanelWindow {
public:
    virtual ~SidebarPanelWindow() = default;

    virtual WindowFrame frame() const = 0;
    // `display`: redraw the content now rather than at the next paint.
    virtual void setFrame(const WindowFrame& frame, bool display) = 0;
    // Shows the panel above other windows without taking the keyboard or activating the application.
    virtual void orderFrontRegardless() = 0;
    // Shows the panel, activates the application and gives the panel the keyboard.
    virtual void makeKeyAndOrderFront() = 0;
    virtual void orderOut() = 0;
    // Gives up the keyboard (before another window is activated from the list).
    virtual void resignKey() = 0;
    virtual bool isVisible() const = 0;
    virtual bool isKey() const = 0;
    // Centres the window on the screen it is on (used when no screen is known at all).
    virtual void center() = 0;
    // Lays out and draws pending content now; the reveal times both.
    virtual void layoutIfNeeded() = 0;
    virtual void displayIfNeeded() = 0;
    // Counts every frame change and order-out, so a running animation notices that the window was moved or
    // hidden by somebody else and stops.
    virtual std::uint64_t frameRevision() const = 0;
};

}  // namespace vindrel
