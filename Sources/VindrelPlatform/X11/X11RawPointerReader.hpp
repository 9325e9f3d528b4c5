#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "VindrelCore/Support/Clock.hpp"
#include "VindrelPlatform/X11/X11ServerTimeConverter.hpp"

namespace vindrel::x11 {

// What the raw readers have seen of the pointer: a count that moves with every motion or button event a reader
// handles, and with each reader that starts listening or stops. While a reader listens and the count stands
// still, the pointer lies where it was last asked for and its buttons are as they were (a warp by another
// client makes no raw event and goes unseen until the next real move). Any thread.
class X11PointerActivity {
public:
    // None while no reader listens: then nothing tells that the pointer stayed put.
    std::optional<std::uint64_t> epoch() const {
        const std::uint64_t count = count_.load();
        if (readers_.load() <= 0) return std::nullopt;
        return count;
    }
    void readerStarted() {
        readers_.fetch_add(1);
        count_.fetch_add(1);
    }
    void readerEnded() {
        readers_.fetch_sub(1);
        count_.fetch_add(1);
    }
    void observed() { count_.fetch_add(1); }

private:
    std::atomic<std::uint64_t> count_{0};
    std::atomic<int> readers_{0};
};

// The session's pointer as XInput2 raw events on the root (motion, button presses and releases of every
// master pointer), read on a thread of its own over a connection of its own. Raw events carry no position and
// reach us even while another client grabs the pointer. Wheel "buttons" 4 to 7 are scrolling, not clicks, and
// are dropped; a move while a button is held is a drag of that button.
class X11RawPointerReader {
public:
    // The type of a key press, for a reader that also reports them (the number the system's event types give a
    // key-down).
    static constexpr std::uint32_t keyPress = 10;

    struct Event {
        // A PointerEventType, or keyPress.
        std::uint32_t type = 0;
        // The X button of a press or release; 0 for motion.
        std::uint32_t button = 0;
        // Seconds on the clock the reader was started with.
        TimeInterval time = 0;
    };
    // Runs on the reader's thread with the reader's connection, which it may use for requests.
    using Handler = std::function<void(const Event& event, xcb_connection_t* connection)>;

    // None when the display cannot be opened or speaks no XInput2 2.2. The activity, when given, hears of
    // every event before the handler does, and of the reader's start once its selection is in force.
    // With keyPresses, raw presses of any key are reported too (the key code as `button`); they tell nothing of
    // the pointer, so the activity does not hear of them.
    static std::unique_ptr<X11RawPointerReader> start(const std::string& display, const Clock& clock, Handler handler,
                                                      std::shared_ptr<X11PointerActivity> activity = nullptr,
                                                      bool keyPresses = false);
    // Stops the thread; no handler runs once this returns. Never call it from the handler.
    ~X11RawPointerReader();
    X11RawPointerReader(const X11RawPointerReader&) = delete;
    X11RawPointerReader& operator=(const X11RawPointerReader&) = delete;

    // False once the connection broke (the server went away).
    bool isRunning() const { return running_.load(); }

private:
    X11RawPointerReader(xcb_connection_t* connection, std::uint8_t inputOpcode, const Clock& clock,
                        X11ServerTimeConverter converter, Handler handler, std::shared_ptr<X11PointerActivity> activity);
    void run();
    // The loop itself, until the connection breaks or the reader is stopped.
    void run(int fd);
    // The event's type from the button state, updating it; 0 for a wheel button.
    std::uint32_t classify(std::uint16_t eventType, std::uint32_t detail);

    xcb_connection_t* connection_;
    std::uint8_t inputOpcode_;
    const Clock& clock_;
    X11ServerTimeConverter converter_;
    Handler handler_;
    std::shared_ptr<X11PointerActivity> activity_;
    int stopFd_ = -1;
    std::atomic<bool> running_{true};
    // Reader thread only: which buttons are down.
    int leftHeld_ = 0;
    int rightHeld_ = 0;
    int otherHeld_ = 0;
    std::thread thread_;
};

}  // namespace vindrel::x11
