#pragma once

#include <cmath>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace vindrel {

// The one combine step every record hash is built from.
inline void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <class T>
std::size_t hashOf(const T& value) {
    return std::hash<T>{}(value);
}

template <class T>
std::size_t hashOf(const std::optional<T>& value) {
    // A presence marker keeps an absent value apart from a present one that hashes to zero.
    std::size_t seed = value.has_value() ? 1 : 0;
    if (value) hashCombine(seed, std::hash<T>{}(*value));
    return seed;
}

template <class... Ts>
std::size_t hashValues(const Ts&... values) {
    std::size_t seed = 0;
    (hashCombine(seed, hashOf(values)), ...);
    return seed;
}

// A total order for doubles: numbers in their usual order (-0 equals 0), every NaN after every number.
inline std::weak_ordering totalOrder(double a, double b) {
    const bool aNan = std::isnan(a);
    const bool bNan = std::isnan(b);
    if (aNan || bNan) {
        if (aNan && bNan) return std::weak_ordering::equivalent;
        return aNan ? std::weak_ordering::greater : std::weak_ordering::less;
    }
    if (a < b) return std::weak_ordering::less;
    if (b < a) return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

inline bool totalLess(double a, double b) { return totalOrder(a, b) < 0; }

}  // namespace vindrel
