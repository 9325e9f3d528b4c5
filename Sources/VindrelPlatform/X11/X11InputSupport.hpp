#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace vindrel::x11 {

// An xcb reply (or error), freed with its owner.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> reply(T* value) {
    return Reply<T>(value, &std::free);
}

// A connection of its own to the display ("" for $DISPLAY); null when it cannot be opened, or once new connections
// are refused.
xcb_connection_t* connectToDisplay(const std::string& display);
// Once a frozen server's connections are cut, no new one is opened: a server that does not run never sends the
// setup a new connection waits for, and that wait has no deadline. Process-wide; a test may allow them again.
void refuseNewConnections(bool refused = true);
bool newConnectionsRefused();
xcb_window_t rootOf(xcb_connection_t* connection);
// The opcode of XInput2 when the server speaks at least 2.2 (raw events reach the root while others grab),
// else 0. Announces 2.2 for the connection.
std::uint8_t inputExtension(xcb_connection_t* connection);
// A fresh server time: the stamp of a property change on a window of our own; none when the server does not
// answer within about two timeouts. It reads and drops the connection's events: only for a connection whose
// events no other thread reads or waits on, since another thread's reply would take the change off the socket
// and leave this one waiting out its timeout.
std::optional<std::uint32_t> freshServerTime(xcb_connection_t* connection, xcb_window_t root,
                                             int timeoutMilliseconds = 1000);
// For a press that an active keyboard grab of the connection's took from another client's passive grab of that key
// (a volume or mute key, Print): when another client grabbed the key with the press's modifiers on the root (the
// server refuses us the same grab), gives the keyboard back and types the key again through XTest, so that client
// has it; answers whether it did. Handed on with ReplayKeyboard, the press would skip every grab on the root. The
// key is down: XTest lets it go first (the focused window gets that stray release), then presses and releases
// it; its real release later finds it up and goes nowhere. The caller takes the keyboard back. Nothing without
// XTest.
bool handKeyToItsGrabber(xcb_connection_t* connection, xcb_window_t root, std::uint8_t keyCode, std::uint16_t state);

}  // namespace vindrel::x11
