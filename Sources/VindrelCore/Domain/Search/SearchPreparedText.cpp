/*
 * Works out a text's folded form, words and initials together, differing for texts and queries
 * only in whether the folding is still to be done.
 */
#include "VindrelCore/Domain/Search/SearchPreparedText.hpp"

#include "VindrelCore/Domain/Search/SearchCharacters.hpp"
#include "VindrelCore/Domain/Search/SearchTokenization.hpp"

namespace vindrel {
namespace {

SearchPreparedText prepared(std::string_view shown, std::string folded) {
    SearchPreparedText text;
    text.shown = std::string(shown);
    text.folded = std::move(folded);
    // Split from the shown text, since folding loses the case change that separates 'HTMLParser'.
    // The words 'html parser' give the initials 'hp'.
    text.words = SearchTokenization::normalizedTokens(shown);
    for (const std::string& word : text.words) text.initials += search_characters::first(word);
    return text;
}

}  // namespace

SearchPreparedText SearchPreparedText::of(std::string_view text) {
    return prepared(text, SearchTokenization::normalized(text));
}

SearchPreparedText SearchPreparedText::ofFoldedQuery(std::string_view query) { return prepared(query, std::string(query)); }

}  // namespace vindrel
