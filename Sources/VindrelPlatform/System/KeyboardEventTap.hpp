#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "VindrelCore/Domain/Shortcuts/HotkeyModifier.hpp"
#include "VindrelCore/Support/Clock.hpp"

namespace vindrel {

// What the keyboard tap hands its owner.
enum class KeyboardTapEventType {
    keyDown,
    flagsChanged,
    // The system stopped delivering because the callback was too slow; the owner re-enables the tap.
    disabledByTimeout,
    // The system stopped delivering because of user input; the owner re-enables the tap.
    disabledByUserInput,
};

struct KeyboardTapEvent {
    KeyboardTapEventType type = KeyboardTapEventType::keyDown;
    // The core's virtual key code (VirtualKeyCode); key-downs only.
    std::uint32_t keyCode = 0;
    // The core's event flags (KeyboardModifierFlags) after the event: for a flags change the new state.
    std::uint64_t flags = 0;
    // Seconds on the monotonic base of the application's Clock.
    TimeInterval time = 0;

    bool operator==(const KeyboardTapEvent&) const = default;
};

// A key and its modifiers that the application wants to see even while another program has the focus.
struct KeyboardHotKeyCombination {
    std::uint32_t keyCode = 0;
    // Hot-key modifier mask (KeyboardModifierFlags::commandKey...): exactly these modifiers, no others.
    std::uint32_t modifiers = 0;

    bool operator==(const KeyboardHotKeyCombination&) const = default;
};

// Everything the tap's owner wants captured. Key-downs not listed here may still be delivered; modifier
// changes are always delivered.
struct KeyboardCaptureRequest {
    struct KeyDown {
        std::uint32_t keyCode = 0;
        // At least these modifiers; further ones may be held too.
        std::vector<HotkeyModifier> requiredModifiers;
        bool operator==(const KeyDown&) const = default;
    };
    std::vector<KeyboardHotKeyCombination> hotKeys;
    std::vector<KeyDown> keyDowns;
    // With any modifiers (typing while a hold is in progress).
    std::vector<std::uint32_t> interceptedKeys;
    // When not empty, the intercepted keys are wanted only with these modifiers and Shift, in any part: typing
    // with any other modifier is a shortcut, never text, and need not be watched.
    std::vector<HotkeyModifier> interceptedModifiers;

    bool isEmpty() const { return hotKeys.empty() && keyDowns.empty() && interceptedKeys.empty(); }
    bool operator==(const KeyboardCaptureRequest&) const = default;
};

// Answers true when the event must be swallowed: it then never reaches the focused application.
using KeyboardTapCallback = std::function<bool(const KeyboardTapEvent&)>;

// One created tap. Its queries and switches are cheap, never block on the tap's thread and never call the
// callback; all of them are safe from any thread and stay safe after invalidate().
class KeyboardEventTapHandle {
public:
    virtual ~KeyboardEventTapHandle() = default;
    // False once invalidated, or when the system took the tap away.
    virtual bool isValid() const = 0;
    // Whether events are delivered now. A new tap is disabled until setEnabled(true).
    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    // On the thread that created the tap: delivers events to the callback, one at a time on this thread,
    // until stop(). Returns at once when stop() came first.
    virtual void run() = 0;
    // Makes run() return as soon as the event in hand (if any) is answered; sticky, so a stop that comes
    // before run() still counts. Safe from inside the callback.
    virtual void stop() = 0;
    // Releases what the tap holds; no event is delivered afterwards. Harmless when repeated.
    virtual void invalidate() = 0;
};

// The application's keyboard event tap: key-downs and modifier changes of the whole session, delivered to
// one callback on a thread of the owner's, ahead of the focused application.
class KeyboardEventTap {
public:
    virtual ~KeyboardEventTap() = default;
    // Called on the thread that will run the tap; none when the tap cannot be created.
    virtual std::shared_ptr<KeyboardEventTapHandle> create(KeyboardTapCallback callback) = 0;
    // Replaces what must be captured, for the current tap and every later one. Any thread, the tap's own
    // (inside the callback) included; never waits for the tap's thread.
    virtual void setCapture(KeyboardCaptureRequest request) = 0;
    // Whether the last request's combination could not be captured because another program holds it.
    virtual bool isHotKeyRefused(KeyboardHotKeyCombination combination) = 0;
    // Asks again for the combinations another program held, which it may have let go of since; a tap that never
    // has any refused does nothing.
    virtual void retryRefusedHotKeys() {}
    // The modifier flags held in the session right now (event flags).
    virtual std::uint64_t sessionModifierFlags() = 0;
    // Whether another program holds the keyboard, so that no tap sees key events (Secure Input).
    virtual bool isSecureInputActive() = 0;
    // Whether a capturing tap can be created at all; leaves nothing behind.
    virtual bool canCreateKeyboardCaptureTap() = 0;
};

}  // namespace vindrel
