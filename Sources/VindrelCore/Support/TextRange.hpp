#pragma once

#include <cstdint>
#include <optional>

#include "VindrelCore/Support/Hashing.hpp"
#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// A range of a text in UTF-16 code units, as text views count them.
struct TextRange {
    std::int64_t location = 0;
    std::int64_t length = 0;

    std::int64_t end() const { return location + length; }
    // The common part of two ranges; absent when they do not meet.
    std::optional<TextRange> intersection(const TextRange& other) const;

    bool operator==(const TextRange&) const = default;
};

// Written as the two-element array [location, length].
template <>
struct JsonCodec<TextRange> {
    static Json encode(const TextRange& value, const JsonCoding&) { return Json::array({value.location, value.length}); }
    static TextRange decode(const JsonDecoder& decoder);
};

}  // namespace vindrel

template <>
struct std::hash<vindrel::TextRange> {
    std::size_t operator()(const vindrel::TextRange& range) const noexcept {
        return vindrel::hashValues(range.location, range.length);
    }
};
