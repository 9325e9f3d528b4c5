#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "VindrelCore/Support/Date.hpp"
#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// One remembered choice: the window picked after typing a query.
struct SearchMemoryEntry {
    std::string query;
    std::string bundleIdentifier;
    std::optional<std::int64_t> windowNumber;
    std::string fallbackTitle;
    std::string applicationName;
    Date lastUsedAt;
    std::int64_t useCount = 1;

    SearchMemoryEntry() = default;
    // Stores the query in its normalized form; the other fields as given.
    SearchMemoryEntry(std::string_view query, std::string bundleIdentifier, std::optional<std::int64_t> windowNumber,
                      std::string fallbackTitle, std::string applicationName, Date lastUsedAt, std::int64_t useCount);

    // Trimmed, tokenized and joined with single spaces: 'HTMLParser.txt' gives 'html parser txt'.
    static std::string normalizedQuery(std::string_view query);

    bool operator==(const SearchMemoryEntry&) const = default;

    Json toJson(const JsonCoding& coding) const;
    // Takes the stored query as it stands.
    static SearchMemoryEntry fromJson(const JsonDecoder& decoder);
};

}  // namespace vindrel
