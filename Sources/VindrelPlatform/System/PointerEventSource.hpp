#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "VindrelCore/Support/Clock.hpp"

namespace vindrel {

// Pointer event types, numbered as the product's diagnostics record them.
namespace PointerEventType {
inline constexpr std::uint32_t leftMouseDown = 1;
inline constexpr std::uint32_t leftMouseUp = 2;
inline constexpr std::uint32_t rightMouseDown = 3;
inline constexpr std::uint32_t rightMouseUp = 4;
inline constexpr std::uint32_t mouseMoved = 5;
inline constexpr std::uint32_t leftMouseDragged = 6;
inline constexpr std::uint32_t rightMouseDragged = 7;
inline constexpr std::uint32_t otherMouseDown = 25;
inline constexpr std::uint32_t otherMouseUp = 26;
inline constexpr std::uint32_t otherMouseDragged = 27;

// A button went down, or the pointer moved with one held.
bool isPressed(std::uint32_t type);
}  // namespace PointerEventType

// Told of every pointer event: its time in seconds on the application's clock (0 when unknown) and its type.
// Runs on the source's own thread, one event at a time; it must only record and signal.
using PointerEventCallback = std::function<void(TimeInterval eventTime, std::uint32_t type)>;

// One listen-only tap. Safe from any thread; harmless after invalidate().
class PointerEventTap {
public:
    virtual ~PointerEventTap() = default;
    // False when the system stopped delivering; a new tap delivers at once.
    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    // Stops delivery for good; no callback runs once this returns.
    virtual void invalidate() = 0;
};

// The session's pointer events, seen without taking them from anyone.
class PointerEventSource {
public:
    virtual ~PointerEventSource() = default;
    // None when the system offers no such tap.
    virtual std::shared_ptr<PointerEventTap> createTap(PointerEventCallback callback) = 0;
};

inline bool PointerEventType::isPressed(std::uint32_t type) {
    return type == leftMouseDown || type == rightMouseDown || type == otherMouseDown || type == leftMouseDragged ||
           type == rightMouseDragged || type == otherMouseDragged;
}

}  // namespace vindrel
