#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Domain/Search/SearchPhoneticIndex.hpp"
#include "VindrelCore/Domain/Search/SearchPreparedText.hpp"

namespace vindrel {

// The windows a ranking runs over, with everything about them that does not depend on the query worked out
// once: each distinct application name, title and romanized alias folded and split into words, each window's
// words joined across its two texts, and how many windows each application has. Made once per window list
// and kept while the list stands, so a keystroke only matches. Keeps its own copy of the phonetic index it
// was made with; read-only once made.
class SearchCorpus {
public:
    struct Entry {
        const SearchPreparedText* application = nullptr;
        const SearchPreparedText* title = nullptr;
        const SearchPreparedText* applicationAlias = nullptr;  // absent without a romanized alias
        const SearchPreparedText* titleAlias = nullptr;
        std::vector<std::string> joinedWords;  // the application's words, then the title's
        std::int64_t windowsOfApplication = 0;  // windows in the list with the same bundle identifier
    };

    SearchCorpus(std::vector<WindowItem> items, SearchPhoneticIndex phoneticIndex);
    SearchCorpus(const SearchCorpus&) = delete;
    SearchCorpus& operator=(const SearchCorpus&) = delete;

    const std::vector<WindowItem>& items() const { return items_; }
    const std::vector<Entry>& entries() const { return entries_; }
    const SearchPhoneticIndex& phoneticIndex() const { return phoneticIndex_; }
    // Distinct prepared texts; each one's slot is below this count.
    std::size_t textCount() const { return texts_.size(); }

private:
    std::vector<WindowItem> items_;
    std::vector<Entry> entries_;
    std::deque<SearchPreparedText> texts_;  // a deque, so entries may point into it as it grows
    SearchPhoneticIndex phoneticIndex_;
};

}  // namespace vindrel
