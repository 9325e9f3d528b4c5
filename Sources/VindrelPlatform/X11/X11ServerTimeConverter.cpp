/*
 * Maps 32-bit server milliseconds to clock seconds and back by taking the signed difference from a
 * reference count, so a wrapped timestamp lands on the moment nearest the clock. Calibration
 * settles the offset, and both directions then apply the same one.
 */
#include "VindrelPlatform/X11/X11ServerTimeConverter.hpp"

#include <cmath>
#include <cstdlib>

namespace vindrel::x11 {
namespace {

std::int64_t milliseconds(TimeInterval seconds) { return std::llround(seconds * 1000); }

// The signed distance from a reference to a timestamp, taken the short way round the 32-bit circle.
std::int64_t wrappedDistance(std::uint32_t serverTime, std::int64_t reference) {
    // The unsigned subtraction wraps: server time 5 against reference 4294967290 gives 11.
    const auto difference = static_cast<std::uint32_t>(serverTime - static_cast<std::uint32_t>(reference));
    return static_cast<std::int32_t>(difference);
}

}  // namespace

X11ServerTimeConverter X11ServerTimeConverter::calibrated(std::uint32_t serverTime, TimeInterval clockNow) {
    X11ServerTimeConverter converter;
    if (!std::isfinite(clockNow)) return converter;
    const std::int64_t skew = wrappedDistance(serverTime, milliseconds(clockNow));
    // A skew of exactly 1000 ms still counts as local.
    if (std::llabs(skew) > milliseconds(skewTolerance)) converter.offsetMilliseconds_ = skew;
    return converter;
}

TimeInterval X11ServerTimeConverter::seconds(std::uint32_t serverTime, TimeInterval clockNow) const {
    if (!std::isfinite(clockNow)) return clockNow;
    const std::int64_t reference = milliseconds(clockNow) + offsetMilliseconds_;
    const std::int64_t unwrapped = reference + wrappedDistance(serverTime, reference);
    return static_cast<TimeInterval>(unwrapped - offsetMilliseconds_) / 1000;
}

std::uint32_t X11ServerTimeConverter::serverTime(TimeInterval clockTime) const {
    // Zero is what laterServerTime takes as no time.
    if (!std::isfinite(clockTime)) return 0;
    return static_cast<std::uint32_t>(milliseconds(clockTime) + offsetMilliseconds_);
}

std::uint32_t laterServerTime(std::uint32_t first, std::uint32_t second) {
    if (first == 0) return second;
    if (second == 0) return first;
    // Across a wrap, 10 is later than 4294967290: the difference is 16, above zero.
    return static_cast<std::int32_t>(second - first) > 0 ? second : first;
}

}  // namespace vindrel::x11
