/*
 * Writes a ranked result to JSON and reads it back under the same keys, so a key changed on one
 * side must change on the other.
 */
#include "VindrelCore/Domain/Search/SearchResult.hpp"

namespace vindrel {

Json SearchResult::toJson(const JsonCoding& coding) const {
    return JsonEncoder(coding)
        .set("item", item)
        .set("score", score)
        .set("matchedField", matchedField)
        .set("matchKind", matchKind)
        .set("matchedText", matchedText)
        .set("highlights", highlights)
        .take();
}

// Only the highlights may be absent, leaving a result with nothing to mark; the other fields are
// read as required.
SearchResult SearchResult::fromJson(const JsonDecoder& decoder) {
    SearchResult result;
    result.item = decoder.required<WindowItem>("item");
    result.score = decoder.required<double>("score");
    result.matchedField = decoder.required<SearchMatchedField>("matchedField");
    result.matchKind = decoder.required<SearchMatchKind>("matchKind");
    result.matchedText = decoder.required<std::string>("matchedText");
    result.highlights = decoder.optional<SearchMatchHighlights>("highlights");
    return result;
}

}  // namespace vindrel
