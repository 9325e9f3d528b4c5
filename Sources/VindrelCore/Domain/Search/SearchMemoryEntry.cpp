/*
 * Builds remembered choices and converts them to and from JSON. The constructor and the scoring
 * side share one query normalization, which is what makes stored and typed queries comparable.
 */
#include "VindrelCore/Domain/Search/SearchMemoryEntry.hpp"

#include <utility>

#include "VindrelCore/Domain/Search/SearchTokenization.hpp"
#include "VindrelCore/Support/Text.hpp"

namespace vindrel {

// Normalizes even a query that the caller has already normalized, so an entry built here cannot
// hold a raw one.
SearchMemoryEntry::SearchMemoryEntry(std::string_view query_, std::string bundleIdentifier_,
                                     std::optional<std::int64_t> windowNumber_, std::string fallbackTitle_,
                                     std::string applicationName_, Date lastUsedAt_, std::int64_t useCount_)
    : query(normalizedQuery(query_)),
      bundleIdentifier(std::move(bundleIdentifier_)),
      windowNumber(windowNumber_),
      fallbackTitle(std::move(fallbackTitle_)),
      applicationName(std::move(applicationName_)),
      lastUsedAt(lastUsedAt_),
      useCount(useCount_) {}

// Text that yields no tokens gives an empty string, which recording and scoring both take as no
// query.
std::string SearchMemoryEntry::normalizedQuery(std::string_view query) {
    std::string joined;
    for (const std::string& token : SearchTokenization::normalizedTokens(text::trimmedWhitespaceAndNewlines(query))) {
        // The separator goes in only once something has been written, so the result has no leading
        // or trailing space.
        if (!joined.empty()) joined += ' ';
        joined += token;
    }
    return joined;
}

Json SearchMemoryEntry::toJson(const JsonCoding& coding) const {
    return JsonEncoder(coding)
        .set("query", query)
        .set("bundleIdentifier", bundleIdentifier)
        .set("windowNumber", windowNumber)
        .set("fallbackTitle", fallbackTitle)
        .set("applicationName", applicationName)
        .set("lastUsedAt", lastUsedAt)
        .set("useCount", useCount)
        .take();
}

// Fills a default entry field by field, which bypasses the normalizing constructor. Only the
// window number may be absent; such an entry is matched by title instead.
SearchMemoryEntry SearchMemoryEntry::fromJson(const JsonDecoder& decoder) {
    SearchMemoryEntry entry;
    entry.query = decoder.required<std::string>("query");
    entry.bundleIdentifier = decoder.required<std::string>("bundleIdentifier");
    entry.windowNumber = decoder.optional<std::int64_t>("windowNumber");
    entry.fallbackTitle = decoder.required<std::string>("fallbackTitle");
    entry.applicationName = decoder.required<std::string>("applicationName");
    entry.lastUsedAt = decoder.required<Date>("lastUsedAt");
    entry.useCount = decoder.required<std::int64_t>("useCount");
    return entry;
}

}  // namespace vindrel
