#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "VindrelCore/Support/Clock.hpp"
#include "VindrelPlatform/System/KeyboardEventTap.hpp"
#include "VindrelPlatform/X11/X11ServerTimeConverter.hpp"

namespace vindrel::x11 {

// The keyboard tap on an X server. Each created tap opens its own XCB connection on the thread that will
// run it and waits on that connection and an eventfd. Hot keys become passive synchronous key grabs on the
// root (see X11KeyboardGrabPlan), each frozen press answered at once (swallowed, or replayed to the focused
// window when the owner declines it), so what the owner asks for while answering a hot key is in force for
// the keys typed after it. The keys of a hold that takes typing (key-downs and the interceptor's keys) come through
// one active grab of the whole keyboard, synchronous, taken when the owner first asks for them (inside the press
// that starts the hold) and given back when its typing is no longer asked for (the rest of its keys are then
// grabbed one by one while its switch completes, so keys typed meanwhile reach their window); a hold without typing
// grabs its keys one by one from the start, so any other key, and another program's shortcut, goes on as without it.
// Only the tap's thread gives the grab back. Each key is answered before the next is sent. A key the owner did not
// ask for or declines goes to the program that grabbed it, if another did: the grab ends, XTest types the key again
// and the grab is taken back (handed on from a grab on the root, it would skip every grab there). Otherwise, with
// Super, Alt or Control held it reaches no one, and without them it is handed on to where it would have gone (the
// server ends the grab to do it, and the hold's keys are grabbed one by one from then on). No other client's
// passive grab of a key the hold takes wins over it. A grab
// refused because another client holds the keyboard is asked for again every few milliseconds for a short
// while, logged, and then replaced by a passive grab of each of the hold's keys. A combination another client grabbed first
// is refused by the server: it is skipped, reported by isHotKeyRefused, logged once, and tried again at
// every re-sync. Modifier changes come from XInput2 raw key events on the root and from the core key events
// our grabs deliver (the server withholds raw events from the client whose grab is active); the flags are
// recomputed from the held modifier keys and reported only when they change, so a release never counts
// twice. Raw events of other keys are looked at only to notice another program's keyboard grab (Secure
// Input) and are otherwise dropped at once. Event times are server milliseconds mapped onto the Clock.
class X11KeyboardEventTap final : public KeyboardEventTap {
public:
    // The display to open ("" for $DISPLAY) and the clock event times are mapped onto.
    static std::shared_ptr<X11KeyboardEventTap> create(std::string display = "",
                                                       const Clock& clock = SystemClock::shared());
    ~X11KeyboardEventTap() override;
    X11KeyboardEventTap(const X11KeyboardEventTap&) = delete;
    X11KeyboardEventTap& operator=(const X11KeyboardEventTap&) = delete;

    std::shared_ptr<KeyboardEventTapHandle> create(KeyboardTapCallback callback) override;
    void setCapture(KeyboardCaptureRequest request) override;
    bool isHotKeyRefused(KeyboardHotKeyCombination combination) override;
    // A re-sync of the grabs, asked for on the calling thread; nothing when none is refused.
    void retryRefusedHotKeys() override;
    // XKB's base modifiers (the keys held down), as event flags. Asked from a thread other than the tap's, on a
    // connection of its own, so the tap's thread stays the one reader of the tap's connection.
    std::uint64_t sessionModifierFlags() override;
    // Inferred without probing: a press of a combination we grab was seen raw but never reached our grab (a
    // combination whose grab was refused does not count: the program that holds it has it); cleared by the next press our grab delivers, or by a new tap.
    bool isSecureInputActive() override;
    // XInput2 2.2 is there, and a grab and ungrab of an unusual combination succeed, on a scratch connection.
    bool canCreateKeyboardCaptureTap() override;
    static bool canCreateKeyboardCaptureTap(const std::string& display);

    // The server time (milliseconds) of the last key the tap handled; 0 before the first.
    std::uint32_t lastKeyServerTime() const;
    // How the latest tap maps server times (measured when it was created); local before the first tap.
    X11ServerTimeConverter timeConverter() const;
    // A panel of ours asks for the keyboard while a hold's grab holds it: once the window is shown, the tap gives
    // it the focus and then the keyboard, so no key typed meanwhile is lost. Any thread; nothing without such a grab.
    // Answers whether a hold's grab holds it (the panel then waits for the hand-over).
    static bool handKeyboardTo(std::uint32_t window);
    // Requests the latest tap has sent on its connection (a measurement); 0 without one.
    std::uint32_t requestsSent();

    struct Shared;

private:
    X11KeyboardEventTap(std::string display, const Clock& clock);

    std::shared_ptr<Shared> shared_;
};

}  // namespace vindrel::x11
