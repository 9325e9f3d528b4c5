#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "VindrelCore/Support/Clock.hpp"
#include "VindrelCore/Support/Date.hpp"
#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// One decoded window-server notification.
struct WindowServerEvent {
    enum class Kind {
        windowDestroyed,
        windowMoved,
        windowResized,
        windowFocused,
        windowCreated,
        windowOrderedIn,
        windowOrderedOut,
        windowAddedToSpace,
        windowRemovedFromSpace,
        spaceCurrentChanged,
        activeSpaceChanged,
    };
    static constexpr std::size_t kindCount = 11;
    // The window server's number for each kind, in the order of Kind: what is registered, sent and decoded.
    static constexpr std::array<std::uint32_t, kindCount> notificationNumbers{
        804, 806, 807, 808, 811, 815, 816, 1325, 1326, 1329, 1401};
    static constexpr std::uint32_t notificationNumber(Kind kind) {
        return notificationNumbers[static_cast<std::size_t>(kind)];
    }

    Kind kind = Kind::windowDestroyed;
    // 0 for the two desktop kinds.
    std::uint32_t windowID = 0;
    // Present only for the two membership kinds.
    std::optional<std::uint64_t> spaceID;
    Date arrivedAt;
    // The monotonic arrival time, stamped in the same callback: what orders and ages events.
    TimeInterval arrivedAtUptime = 0;

    bool operator==(const WindowServerEvent&) const = default;
};

template <>
struct EnumNames<WindowServerEvent::Kind> {
    using K = WindowServerEvent::Kind;
    static constexpr std::array<std::pair<K, std::string_view>, 11> table{{
        {K::windowDestroyed, "windowDestroyed"},
        {K::windowMoved, "windowMoved"},
        {K::windowResized, "windowResized"},
        {K::windowFocused, "windowFocused"},
        {K::windowCreated, "windowCreated"},
        {K::windowOrderedIn, "windowOrderedIn"},
        {K::windowOrderedOut, "windowOrderedOut"},
        {K::windowAddedToSpace, "windowAddedToSpace"},
        {K::windowRemovedFromSpace, "windowRemovedFromSpace"},
        {K::spaceCurrentChanged, "spaceCurrentChanged"},
        {K::activeSpaceChanged, "activeSpaceChanged"},
    }};
};

// The notification number of each event kind, for the system version it was made for.
struct WindowServerEventProfile {
    int macOSMajorVersion = 0;
    // Indexed by kind; every kind has a number in the one table the program knows.
    std::array<std::optional<std::uint32_t>, WindowServerEvent::kindCount> rawValueByKind{};

    bool operator==(const WindowServerEventProfile&) const = default;

    static WindowServerEventProfile profile(int macOSMajorVersion);
    std::optional<std::uint32_t> rawValue(WindowServerEvent::Kind kind) const {
        return rawValueByKind[static_cast<std::size_t>(kind)];
    }
    // Reads the payload only after the null and length checks; undecodable notifications give nothing.
    std::optional<WindowServerEvent> decode(std::uint32_t rawKind, const void* data, std::ptrdiff_t length,
                                            Date arrivedAt, TimeInterval arrivedAtUptime) const;
};

}  // namespace vindrel
