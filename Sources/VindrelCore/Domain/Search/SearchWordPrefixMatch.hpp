#pragma once

#include <cstdint>

#include "VindrelCore/Support/Hashing.hpp"

namespace vindrel {

// The half-open run of word indexes [firstWordIndex, endWordIndex) that one query word covers in a word list.
struct SearchWordPrefixMatch {
    std::int64_t firstWordIndex = 0;
    std::int64_t endWordIndex = 0;

    bool operator==(const SearchWordPrefixMatch&) const = default;
};

}  // namespace vindrel

template <>
struct std::hash<vindrel::SearchWordPrefixMatch> {
    std::size_t operator()(const vindrel::SearchWordPrefixMatch& match) const noexcept {
        return vindrel::hashValues(match.firstWordIndex, match.endWordIndex);
    }
};
