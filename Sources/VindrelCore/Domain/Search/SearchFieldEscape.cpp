/*
 * Picks the Escape action from the text alone, so closing waits until the field is blank.
 */
#include "VindrelCore/Domain/Search/SearchFieldEscape.hpp"

#include "VindrelCore/Support/Text.hpp"

namespace vindrel {

SearchFieldEscapeAction SearchFieldEscape::action(std::string_view text) {
    return text::isBlank(text) ? SearchFieldEscapeAction::closePanel : SearchFieldEscapeAction::clearText;
}

}  // namespace vindrel
