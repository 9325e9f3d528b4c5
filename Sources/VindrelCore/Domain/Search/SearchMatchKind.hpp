/*
 * Lists the ways a query can match a text and pairs each with the name used for it in JSON.
 */
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// How a query matched a text, strongest kinds first after the empty query.
enum class SearchMatchKind { emptyQuery, exact, prefix, wordPrefix, orderedWordPrefix, acronym, contains, fuzzy, subsequence };

template <>
struct EnumNames<SearchMatchKind> {
    // A new kind needs its own row and a larger size; a size above the row count would add entries
    // pairing emptyQuery with an empty name.
    static constexpr std::array<std::pair<SearchMatchKind, std::string_view>, 9> table{{
        {SearchMatchKind::emptyQuery, "emptyQuery"},
        {SearchMatchKind::exact, "exact"},
        {SearchMatchKind::prefix, "prefix"},
        {SearchMatchKind::wordPrefix, "wordPrefix"},
        {SearchMatchKind::orderedWordPrefix, "orderedWordPrefix"},
        {SearchMatchKind::acronym, "acronym"},
        {SearchMatchKind::contains, "contains"},
        {SearchMatchKind::fuzzy, "fuzzy"},
        {SearchMatchKind::subsequence, "subsequence"},
    }};
};

}  // namespace vindrel
