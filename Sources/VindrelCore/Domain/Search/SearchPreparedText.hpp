#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vindrel {

// A text with what every query's scoring reads of it, worked out once: its folded form, its folded words and
// their initials. The same values the shared folding tables give, held without a lookup or a copy per use.
struct SearchPreparedText {
    static constexpr std::size_t noSlot = static_cast<std::size_t>(-1);

    std::string shown;  // as the window shows it
    std::string folded;
    std::vector<std::string> words;
    std::string initials;
    // Where a ranking keeps what one query found on this text; `noSlot` for a text prepared on its own.
    std::size_t slot = noSlot;

    static SearchPreparedText of(std::string_view text);
    // A query arrives folded: it is matched as it stands, its words are its own folded tokens.
    static SearchPreparedText ofFoldedQuery(std::string_view query);
};

}  // namespace vindrel
