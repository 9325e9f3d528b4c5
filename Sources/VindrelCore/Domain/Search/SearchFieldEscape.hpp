#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

enum class SearchFieldEscapeAction { clearText, closePanel };

template <>
struct EnumNames<SearchFieldEscapeAction> {
    static constexpr std::array<std::pair<SearchFieldEscapeAction, std::string_view>, 2> table{{
        {SearchFieldEscapeAction::clearText, "clearText"},
        {SearchFieldEscapeAction::closePanel, "closePanel"},
    }};
};

struct SearchFieldEscape {
    // Escape first clears a field that holds anything but white space, then closes the panel.
    static SearchFieldEscapeAction action(std::string_view text);
};

}  // namespace vindrel
