#pragma once

#include <optional>
#include <string>

#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Domain/Search/SearchMatchHighlights.hpp"
#include "VindrelCore/Domain/Search/SearchMatchKind.hpp"
#include "VindrelCore/Domain/Search/SearchMatchedField.hpp"
#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// One ranked window: how and where the query matched, its final score and the ranges to mark.
struct SearchResult {
    WindowItem item;
    double score = 0;
    SearchMatchedField matchedField = SearchMatchedField::applicationName;
    SearchMatchKind matchKind = SearchMatchKind::emptyQuery;
    // As the window shows it: the application name, the title, or both joined by one space in the matched order.
    std::string matchedText;
    std::optional<SearchMatchHighlights> highlights;

    bool operator==(const SearchResult&) const = default;

    Json toJson(const JsonCoding& coding) const;
    static SearchResult fromJson(const JsonDecoder& decoder);
};

}  // namespace vindrel
