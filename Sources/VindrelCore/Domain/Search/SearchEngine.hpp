#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Domain/Search/SearchCorpus.hpp"
#include "VindrelCore/Domain/Search/SearchMatchKind.hpp"
#include "VindrelCore/Domain/Search/SearchMemory.hpp"
#include "VindrelCore/Domain/Search/SearchPhoneticIndex.hpp"
#include "VindrelCore/Domain/Search/SearchResult.hpp"
#include "VindrelCore/Support/Date.hpp"

namespace vindrel {

// Ranks windows for a typed query: the better of the direct and the romanized match, window-state, display,
// recency and learned-choice bonuses, a tier per kind of match ranked before the score, and highlight ranges.
// Holds no state; searches may run on any thread at once.
class SearchEngine {
public:
    // Every matching window (every window for a blank query), best first.
    std::vector<SearchResult> search(std::string_view query, const std::vector<WindowItem>& items,
                                     const SearchMemory& memory, Date now,
                                     std::optional<std::uint32_t> preferredDisplayID,
                                     const SearchPhoneticIndex& phoneticIndex) const;
    // The same ranking over windows prepared once for many queries (one per keystroke): the corpus's
    // windows and phonetic index stand for the list and the index.
    std::vector<SearchResult> search(std::string_view query, const SearchCorpus& corpus, const SearchMemory& memory,
                                     Date now, std::optional<std::uint32_t> preferredDisplayID) const;

    // The rank of a kind of match before any score: 10 for word-level matches down to 2 for a subsequence.
    static std::int64_t tier(SearchMatchKind kind);
};

}  // namespace vindrel
