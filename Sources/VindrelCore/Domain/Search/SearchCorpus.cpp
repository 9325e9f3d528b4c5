/*
 * Prepares the window list for searching: each distinct name, title and alias is prepared once and
 * shared by pointer among the entries. The entries follow the order of the items.
 */
#include "VindrelCore/Domain/Search/SearchCorpus.hpp"

#include <string_view>
#include <unordered_map>

namespace vindrel {

SearchCorpus::SearchCorpus(std::vector<WindowItem> items, SearchPhoneticIndex phoneticIndex)
    : items_(std::move(items)), phoneticIndex_(std::move(phoneticIndex)) {
    // Keys and pointers refer into the elements of texts_, so adding a text must not move earlier
    // ones.
    std::unordered_map<std::string_view, const SearchPreparedText*> known;
    auto prepared = [&](const std::string& text) {
        if (const auto found = known.find(text); found != known.end()) return found->second;
        SearchPreparedText& added = texts_.emplace_back(SearchPreparedText::of(text));
        added.slot = texts_.size() - 1;
        known.emplace(added.shown, &added);
        return static_cast<const SearchPreparedText*>(&added);
    };
    const auto& aliases = phoneticIndex_.aliases();
    // Null means the text has no alias.
    auto aliasOf = [&](const std::string& text) -> const SearchPreparedText* {
        const auto found = aliases.find(text);
        return found == aliases.end() ? nullptr : prepared(found->second);
    };

    // Counted beforehand, so each entry gets the full total: bundles A, B, A give 2, 1, 2.
    std::unordered_map<std::string_view, std::int64_t> windowsPerApplication;
    for (const WindowItem& item : items_) ++windowsPerApplication[item.identity.bundleIdentifier];

    entries_.reserve(items_.size());
    for (const WindowItem& item : items_) {
        Entry entry;
        entry.application = prepared(item.applicationName);
        entry.title = prepared(item.title);
        entry.applicationAlias = aliasOf(item.applicationName);
        entry.titleAlias = aliasOf(item.title);
        // Application words come first, then title words.
        entry.joinedWords = entry.application->words;
        entry.joinedWords.insert(entry.joinedWords.end(), entry.title->words.begin(), entry.title->words.end());
        entry.windowsOfApplication = windowsPerApplication[item.identity.bundleIdentifier];
        entries_.push_back(std::move(entry));
    }
}

}  // namespace vindrel
