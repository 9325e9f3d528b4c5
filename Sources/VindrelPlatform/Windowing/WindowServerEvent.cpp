/*
 * Translates between event kinds and notification numbers and decodes raw payloads into events.
 * profile fills a table from kind to number; decode searches that table the other way round, then
 * reads the bytes that the kind's category calls for.
 */
#include "VindrelPlatform/Windowing/WindowServerEvent.hpp"

#include <cstring>

namespace vindrel {

namespace {
using Kind = WindowServerEvent::Kind;

enum class Category { window, membership, desktop };

Category categoryOf(Kind kind) {
    switch (kind) {
        case Kind::windowAddedToSpace:
        case Kind::windowRemovedFromSpace:
            return Category::membership;
        case Kind::spaceCurrentChanged:
        case Kind::activeSpaceChanged:
            return Category::desktop;
        // New kinds land here, so one whose payload does not start with a window number needs its
        // own case.
        default:
            return Category::window;
    }
}
}  // namespace

WindowServerEventProfile WindowServerEventProfile::profile(int macOSMajorVersion) {
    WindowServerEventProfile result;
    result.macOSMajorVersion = macOSMajorVersion;
    for (std::size_t index = 0; index < WindowServerEvent::kindCount; ++index) {
        // The cast relies on the kinds counting up from 0 without gaps and on kindCount matching
        // them.
        result.rawValueByKind[index] = WindowServerEvent::notificationNumber(static_cast<Kind>(index));
    }
    return result;
}

std::optional<WindowServerEvent> WindowServerEventProfile::decode(std::uint32_t rawKind, const void* data,
                                                                  std::ptrdiff_t length, Date arrivedAt,
                                                                  TimeInterval arrivedAtUptime) const {
    std::optional<Kind> found;
    for (std::size_t index = 0; index < rawValueByKind.size(); ++index) {
        // An empty slot never equals a number, so a kind without one cannot match.
        if (rawValueByKind[index] == rawKind) {
            found = static_cast<Kind>(index);
            break;
        }
    }
    if (!found) return std::nullopt;
    WindowServerEvent event;
    event.kind = *found;
    event.arrivedAt = arrivedAt;
    event.arrivedAtUptime = arrivedAtUptime;
    switch (categoryOf(*found)) {
        case Category::window: {
            if (data == nullptr || length < 4) return std::nullopt;
            std::uint32_t windowID = 0;
            // Copied bytewise because data may not be aligned for an integer.
            std::memcpy(&windowID, data, sizeof windowID);
            if (windowID == 0) return std::nullopt;
            event.windowID = windowID;
            return event;
        }
        case Category::membership: {
            // Eight bytes of desktop number, then four of window number, make 12; further bytes
            // are ignored.
            if (data == nullptr || length < 12) return std::nullopt;
            std::uint64_t spaceID = 0;
            std::uint32_t windowID = 0;
            std::memcpy(&spaceID, data, sizeof spaceID);
            std::memcpy(&windowID, static_cast<const unsigned char*>(data) + 8, sizeof windowID);
            if (spaceID == 0 || windowID == 0) return std::nullopt;
            event.windowID = windowID;
            event.spaceID = spaceID;
            return event;
        }
        case Category::desktop:
            // The payload is not looked at, so null data is accepted here.
            return event;
    }
    return std::nullopt;
}

}  // namespace vindrel
