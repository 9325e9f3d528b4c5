#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Domain/Search/SearchMemoryEntry.hpp"
#include "VindrelCore/Support/Date.hpp"
#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// The learned query-to-window choices: a plain value each holder copies. Recording keeps the entries most
// recently used first and at most `limit` long; reading and assigning take a list as it stands.
struct SearchMemory {
    static constexpr std::size_t limit = 500;

    std::vector<SearchMemoryEntry> entries;

    static SearchMemory empty() { return SearchMemory{}; }

    // Records that `item` was chosen after typing `query` at `date`; merges every entry for the same choice.
    void record(std::string_view query, const WindowItem& item, Date date);

    // From 0 to 284: how strongly earlier choices point at `item` for `query` (normalized here);
    // `currentWindowCountForBundle` is how many ranked windows share the item's application.
    double boost(std::string_view query, const WindowItem& item, std::int64_t currentWindowCountForBundle) const;
    // The same for a query already normalized (SearchMemoryEntry::normalizedQuery), so a ranking normalizes
    // it once rather than once per window.
    double boostForNormalizedQuery(std::string_view normalizedQuery, const WindowItem& item,
                                   std::int64_t currentWindowCountForBundle) const;

    // A longer list (a damaged or hand-made file) is sorted and cut to `limit` as recording would cut
    // it; a list within the limit stays as it is.
    void keepInUse();

    bool operator==(const SearchMemory&) const = default;

    Json toJson(const JsonCoding& coding) const;
    static SearchMemory fromJson(const JsonDecoder& decoder);
};

}  // namespace vindrel
