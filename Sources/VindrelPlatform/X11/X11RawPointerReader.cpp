/*
 * Reads XInput2 raw events on a connection and thread of its own and hands them to a handler with
 * times on the caller's clock. Starting connects, calibrates the server's time, selects the events
 * and only then launches the thread. The thread drains queued events, classifies them by the
 * buttons held, and sleeps in poll until the server or the stop descriptor wakes it. The handler
 * runs on that thread and may use the connection for its own queries.
 */
#include "VindrelPlatform/X11/X11RawPointerReader.hpp"

#include <xcb/xinput.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "VindrelPlatform/System/PointerEventSource.hpp"
#include "VindrelPlatform/X11/X11InputSupport.hpp"

namespace vindrel::x11 {

std::unique_ptr<X11RawPointerReader> X11RawPointerReader::start(const std::string& display, const Clock& clock,
                                                                Handler handler,
                                                                std::shared_ptr<X11PointerActivity> activity,
                                                                bool keyPresses) {
    xcb_connection_t* connection = connectToDisplay(display);
    if (!connection) return nullptr;
    const std::uint8_t opcode = inputExtension(connection);
    const xcb_window_t root = rootOf(connection);
    if (opcode == 0 || root == XCB_NONE) {
        xcb_disconnect(connection);
        return nullptr;
    }
    const auto serverTime = freshServerTime(connection, root);
    const auto converter = serverTime ? X11ServerTimeConverter::calibrated(*serverTime, clock.now()) : X11ServerTimeConverter{};
    // The request expects the mask bits directly behind the header, whose second field gives their
    // length in 32-bit words, here 1.
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
           static_cast<std::uint32_t>(XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                                      XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE |
                                      (keyPresses ? XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS : 0))};
    const auto selected = xcb_input_xi_select_events_checked(connection, root, 1, &mask.head);
    // Once the server has taken the selection in, every later move reaches the reader: only then may the
    // activity vouch for a pointer that did not move.
    if (auto* error = xcb_request_check(connection, selected)) {
        std::free(error);
        xcb_disconnect(connection);
        return nullptr;
    }
    std::unique_ptr<X11RawPointerReader> reader(
        new X11RawPointerReader(connection, opcode, clock, converter, std::move(handler), std::move(activity)));
    // The reader owns the connection from here on, so its destructor disconnects; no thread exists
    // yet to join.
    if (reader->stopFd_ < 0) return nullptr;
    // Reported before the thread exists, so that its readerEnded cannot come first.
    if (reader->activity_) reader->activity_->readerStarted();
    reader->thread_ = std::thread([raw = reader.get()] { raw->run(); });
    return reader;
}

X11RawPointerReader::X11RawPointerReader(xcb_connection_t* connection, std::uint8_t inputOpcode, const Clock& clock,
                                         X11ServerTimeConverter converter, Handler handler,
                                         std::shared_ptr<X11PointerActivity> activity)
    : connection_(connection),
      inputOpcode_(inputOpcode),
      clock_(clock),
      converter_(converter),
      handler_(std::move(handler)),
      activity_(std::move(activity)),
      stopFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

// Waits for a handler call in progress, so it must not run on the reader's own thread. The
// descriptor and the connection are released only after the join, as the loop uses both until
// then.
X11RawPointerReader::~X11RawPointerReader() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(stopFd_, &one, sizeof one);
        thread_.join();
    }
    if (stopFd_ >= 0) ::close(stopFd_);
    xcb_disconnect(connection_);
}

// Turns motion into a drag according to the buttons held, left before right before others. With
// buttons 1 and 3 down, motion is a left drag; after 1 is released it becomes a right drag.
// Buttons 2 and 8 share otherHeld_, so releasing one of them leaves a count of 1 and the drag goes
// on. Buttons 4 to 7 are scrolling: they give 0, which the loop drops.
std::uint32_t X11RawPointerReader::classify(std::uint16_t eventType, std::uint32_t detail) {
    namespace Type = PointerEventType;
    if (eventType == XCB_INPUT_RAW_MOTION) {
        if (leftHeld_ > 0) return Type::leftMouseDragged;
        if (rightHeld_ > 0) return Type::rightMouseDragged;
        if (otherHeld_ > 0) return Type::otherMouseDragged;
        return Type::mouseMoved;
    }
    if (detail >= 4 && detail <= 7) return 0;
    const bool down = eventType == XCB_INPUT_RAW_BUTTON_PRESS;
    int& held = detail == 1 ? leftHeld_ : detail == 3 ? rightHeld_ : otherHeld_;
    // A release whose press came before we listened must not leave the count below zero.
    held = down ? held + 1 : (held > 0 ? held - 1 : 0);
    if (detail == 1) return down ? Type::leftMouseDown : Type::leftMouseUp;
    if (detail == 3) return down ? Type::rightMouseDown : Type::rightMouseUp;
    return down ? Type::otherMouseDown : Type::otherMouseUp;
}

void X11RawPointerReader::run() {
    run(xcb_get_file_descriptor(connection_));
    if (activity_) activity_->readerEnded();
}

void X11RawPointerReader::run(int fd) {
    while (!xcb_connection_has_error(connection_)) {
        // The queue is emptied before each poll, because xcb may already have read events off the
        // socket, for instance while a handler waited for a reply, and poll would not wake for
        // those.
        while (auto* event = xcb_poll_for_event(connection_)) {
            // The top bit only marks events sent by another client. XInput2 events share the
            // generic type, so the extension's opcode must match too.
            if ((event->response_type & 0x7F) == XCB_GE_GENERIC) {
                const auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
                if (generic->extension == inputOpcode_ && generic->event_type == XCB_INPUT_RAW_KEY_PRESS) {
                    const auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(event);
                    handler_(Event{keyPress, raw->detail, converter_.seconds(raw->time, clock_.now())}, connection_);
                } else if (generic->extension == inputOpcode_ &&
                    (generic->event_type == XCB_INPUT_RAW_MOTION || generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS ||
                     generic->event_type == XCB_INPUT_RAW_BUTTON_RELEASE)) {
                    // Raw motion, press and release events share one layout, so a single cast
                    // serves all three.
                    const auto* raw = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event);
                    if (const std::uint32_t type = classify(generic->event_type, raw->detail); type != 0) {
                        // Noted before the handler runs, so a handler that consults the activity
                        // finds this event counted. Key presses are not noted, as they say nothing
                        // of the pointer.
                        if (activity_) activity_->observed();
                        handler_(Event{type, generic->event_type == XCB_INPUT_RAW_MOTION ? 0u : raw->detail,
                                       converter_.seconds(raw->time, clock_.now())},
                                 connection_);
                    }
                }
            }
            std::free(event);
        }
        pollfd entries[2] = {{fd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        // After an interrupted poll both revents are still 0, so the loop simply goes round again.
        if (poll(entries, 2, -1) < 0 && errno != EINTR) break;
        if (entries[1].revents & POLLIN) return;
    }
    // Reached when the connection or poll fails, not on a requested stop, which comes from the
    // destructor.
    running_.store(false);
}

}  // namespace vindrel::x11
