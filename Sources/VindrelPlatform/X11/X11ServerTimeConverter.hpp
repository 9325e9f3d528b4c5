#pragma once

#include <cstdint>

#include "VindrelCore/Support/Clock.hpp"

namespace vindrel::x11 {

// Turns X server timestamps (milliseconds, 32 bits, wrapping every 49.7 days) into seconds on the
// application's monotonic Clock. A local server (Xorg, Xvfb) stamps from the same monotonic clock, so a
// timestamp is unwrapped to the millisecond count nearest the clock's own reading. A server whose time is
// more than a second off (a remote display) is mapped by the offset measured once against a fresh server
// time. One converter serves key, pointer and button events. A value; any thread may use a copy.
class X11ServerTimeConverter {
public:
    static constexpr TimeInterval skewTolerance = 1;

    // A local server: no offset.
    X11ServerTimeConverter() = default;
    // From a fresh server time and the clock's reading when it came: an offset only beyond the tolerance.
    static X11ServerTimeConverter calibrated(std::uint32_t serverTime, TimeInterval clockNow);

    // The timestamp's moment on the clock, given the clock's reading now (the event happened within
    // 24 days of it, before or after).
    TimeInterval seconds(std::uint32_t serverTime, TimeInterval clockNow) const;
    // The server time at a moment of the clock, wrapped to 32 bits.
    std::uint32_t serverTime(TimeInterval clockTime) const;

    // Server milliseconds minus clock milliseconds; 0 for a local server.
    std::int64_t offsetMilliseconds() const { return offsetMilliseconds_; }
    bool isRemote() const { return offsetMilliseconds_ != 0; }

    bool operator==(const X11ServerTimeConverter&) const = default;

private:
    std::int64_t offsetMilliseconds_ = 0;
};

// The later of two X server times on its wrapping millisecond clock; zero stands for none.
std::uint32_t laterServerTime(std::uint32_t first, std::uint32_t second);

}  // namespace vindrel::x11
