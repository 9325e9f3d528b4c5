#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "VindrelCore/Domain/Search/SearchMappedText.hpp"
#include "VindrelCore/Domain/Search/SearchMatchKind.hpp"
#include "VindrelCore/Support/TextRange.hpp"

namespace vindrel {

// Romanized aliases of texts written with Han characters ('微信Chat' gives 'wei xin chat'), each alias character
// mapped back to the source characters it stands for. A value: copies share nothing but the locked folding
// tables. Aliases of texts that stay in the indexed set are kept, so each text is transliterated once.
class SearchPhoneticIndex {
public:
    // Mandarin-to-Latin transliteration of a run of Han characters; absent when it has no result.
    using Transform = std::function<std::optional<std::string>(std::string_view)>;

    SearchPhoneticIndex();
    explicit SearchPhoneticIndex(Transform transform);

    const std::unordered_map<std::string, std::string>& aliases() const { return aliases_; }
    // Whether the other index gives every text the same alias with the same source ranges: a ranking then
    // finds and marks exactly what it finds with this one.
    bool hasSameAliases(const SearchPhoneticIndex& other) const {
        return aliases_ == other.aliases_ && mappedAliases_ == other.mappedAliases_;
    }

    // Makes the keys the Han-bearing texts of `texts`, computing aliases only for texts not indexed before.
    void update(const std::unordered_set<std::string>& texts);

    // Ranges in `text` for a match of the query on its alias; empty when it has none.
    std::vector<TextRange> highlights(std::string_view text, std::string_view query, SearchMatchKind kind) const;
    // Ranges over `first`, one separator unit and `second`, each through its alias when it has one.
    std::vector<TextRange> highlights(std::string_view first, std::string_view second, std::string_view query,
                                      SearchMatchKind kind) const;

    // The alias of one text with its source ranges.
    static SearchMappedText map(std::string_view text, const Transform& transform);
    // Whether any scalar of the text is a Han ideograph (kana, hangul and compatibility ideographs are not).
    static bool containsHan(std::string_view text);

private:
    std::unordered_map<std::string, std::string> aliases_;
    std::unordered_map<std::string, SearchMappedText> mappedAliases_;
    Transform transform_;
};

}  // namespace vindrel
