#pragma once

#include <chrono>
#include <cstdint>

#include <xcb/xcb.h>

#include "VindrelPlatform/Windowing/WindowServerEvent.hpp"

// What the files of the X11 desktop share among themselves, and nothing outside them reads.
namespace vindrel::x11::desktop_detail {

// The window server's notification numbers, as the tracking layer decodes them.
using Kind = WindowServerEvent::Kind;
inline constexpr std::uint32_t windowDestroyed = WindowServerEvent::notificationNumber(Kind::windowDestroyed);
inline constexpr std::uint32_t windowMoved = WindowServerEvent::notificationNumber(Kind::windowMoved);
inline constexpr std::uint32_t windowResized = WindowServerEvent::notificationNumber(Kind::windowResized);
inline constexpr std::uint32_t windowFocused = WindowServerEvent::notificationNumber(Kind::windowFocused);
inline constexpr std::uint32_t windowCreated = WindowServerEvent::notificationNumber(Kind::windowCreated);
inline constexpr std::uint32_t windowOrderedIn = WindowServerEvent::notificationNumber(Kind::windowOrderedIn);
inline constexpr std::uint32_t windowOrderedOut = WindowServerEvent::notificationNumber(Kind::windowOrderedOut);
inline constexpr std::uint32_t windowAddedToSpace = WindowServerEvent::notificationNumber(Kind::windowAddedToSpace);
inline constexpr std::uint32_t windowRemovedFromSpace = WindowServerEvent::notificationNumber(Kind::windowRemovedFromSpace);
inline constexpr std::uint32_t spaceCurrentChanged = WindowServerEvent::notificationNumber(Kind::spaceCurrentChanged);
inline constexpr std::uint32_t activeSpaceChanged = WindowServerEvent::notificationNumber(Kind::activeSpaceChanged);

inline constexpr std::uint32_t allDesktops = 0xFFFFFFFF;
inline constexpr std::uint32_t clientEventMask =
    XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_FOCUS_CHANGE;
inline constexpr auto supportedListAge = std::chrono::milliseconds(500);
inline constexpr int freshTimeTimeoutMilliseconds = 500;
// How long an activation request this program sent is looked out for among the events.
inline constexpr auto ownRequestMemory = std::chrono::seconds(5);

}  // namespace vindrel::x11::desktop_detail
