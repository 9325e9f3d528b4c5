/*
 * Writes the two range lists as a JSON object under the keys "application" and "title", and reads
 * them back, asking for both keys as required.
 */
#include "VindrelCore/Domain/Search/SearchMatchHighlights.hpp"

namespace vindrel {

Json SearchMatchHighlights::toJson(const JsonCoding& coding) const {
    return JsonEncoder(coding).set("application", application).set("title", title).take();
}

SearchMatchHighlights SearchMatchHighlights::fromJson(const JsonDecoder& decoder) {
    return SearchMatchHighlights{decoder.required<std::vector<TextRange>>("application"),
                                 decoder.required<std::vector<TextRange>>("title")};
}

}  // namespace vindrel
