/*
 * Reads shortcut text typed in many spellings and reduces it to one HotkeyDescription. parse()
 * splits the text into trimmed, lower-cased words, sorts them into modifiers and a key, and
 * rejects the whole text on the first unknown word. The other functions build on it and differ in
 * what they return when parsing fails.
 */
#include "VindrelCore/Domain/Shortcuts/HotkeyDescriptionParser.hpp"

#include <algorithm>
#include <vector>

#include "VindrelCore/Support/Text.hpp"

namespace vindrel::HotkeyDescriptionParser {
namespace {

// Every word of the grammar is ASCII or a caseless symbol, so ASCII lower-casing decides exactly as
// full lower-casing would, and it cannot depend on the locale (no Turkish dotless i).
std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::optional<HotkeyKey> key(std::string_view word) {
    if (word == "space" || word == "spacebar") return HotkeyKey::space;
    if (word == "tab") return HotkeyKey::tab;
    if (word == "backtick" || word == "grave" || word == "`") return HotkeyKey::backtick;
    return std::nullopt;
}

}  // namespace

// Matches exactly, so the word must already be trimmed and lower-cased: "Cmd" is not found.
std::optional<HotkeyModifier> modifier(std::string_view word) {
    if (word == "command" || word == "cmd" || word == "\u2318") return HotkeyModifier::command;
    if (word == "option" || word == "opt" || word == "alt" || word == "\u2325") return HotkeyModifier::option;
    if (word == "control" || word == "ctrl" || word == "ctl" || word == "\u2303") return HotkeyModifier::control;
    if (word == "shift" || word == "\u21E7") return HotkeyModifier::shift;
    return std::nullopt;
}

std::optional<HotkeyDescription> parse(std::string_view text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    // The bound includes text.size() so that a trailing separator leaves start at a valid, empty
    // substring; after the last word start is size + 1 and the loop ends. Empty words are dropped,
    // so "cmd--tab" reads like "cmd-tab".
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("-+", start);
        if (end == std::string_view::npos) end = text.size();
        std::string word = text::trimmedWhitespaceAndNewlines(text.substr(start, end - start));
        if (!word.empty()) words.push_back(asciiLowercased(word));
        start = end + 1;
    }
    if (words.size() < 2) return std::nullopt;

    std::vector<HotkeyModifier> modifiers;
    std::optional<HotkeyKey> foundKey;
    for (const auto& word : words) {
        if (auto found = modifier(word)) {
            // A repeated modifier is tolerated and kept once: "cmd+command+tab" gives
            // "Command-Tab".
            if (std::find(modifiers.begin(), modifiers.end(), *found) == modifiers.end()) modifiers.push_back(*found);
        } else if (auto keyWord = key(word)) {
            // A second key word fails the parse even when it repeats the first, as in
            // "cmd+tab+tab".
            if (foundKey) return std::nullopt;
            foundKey = keyWord;
        } else {
            return std::nullopt;
        }
    }
    if (!foundKey || modifiers.empty()) return std::nullopt;
    // Sorting by enumerator value makes word order irrelevant, so "shift-cmd-tab" and
    // "cmd-shift-tab" give equal descriptions.
    std::stable_sort(modifiers.begin(), modifiers.end());
    return HotkeyDescription{std::move(modifiers), *foundKey};
}

std::optional<std::string> normalizedDescription(std::string_view text) {
    if (auto parsed = parse(text)) return parsed->normalizedDescription();
    return std::nullopt;
}

// The fallback is returned as given, neither parsed nor normalized.
std::string normalizedDescription(std::string_view text, std::string_view fallback) {
    if (auto parsed = parse(text)) return parsed->normalizedDescription();
    return std::string(fallback);
}

std::string comparisonForm(std::string_view text) {
    if (auto parsed = parse(text)) return parsed->normalizedDescription();
    // Text that does not parse keeps its case, so "Foo" and "foo" compare as different.
    return text::trimmedWhitespaceAndNewlines(text);
}

}  // namespace vindrel::HotkeyDescriptionParser
