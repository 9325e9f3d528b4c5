/*
 * Decides whether a window title falls under one of the user's title patterns. The constructor
 * folds the patterns and splits the globs into characters and literal runs; matches folds the
 * title the same way and stops at the first hit. Globs go through a cheap search for their runs
 * before the full table is computed.
 */
#include "VindrelCore/Domain/Settings/IgnoredTitlePatterns.hpp"

#include <optional>

#include "VindrelCore/Support/Text.hpp"

namespace vindrel {
namespace {

bool isGlob(std::string_view folded) { return folded.find_first_of("*?") != std::string_view::npos; }

// Rows over text prefixes, one pattern character at a time: time pattern x text, two rows of memory,
// no backtracking.
bool globMatch(const std::vector<std::string>& pattern, const std::vector<std::string_view>& text) {
    const std::size_t n = text.size();
    // Entry j says whether the pattern read so far matches the first j characters of the text. For
    // text "abc" and pattern "a*" the rows go 1000, 0100, 0111, and the last entry is the answer.
    std::vector<char> previous(n + 1, 0), current(n + 1, 0);
    previous[0] = 1;
    for (const auto& character : pattern) {
        if (character == "*") {
            current[0] = previous[0];
            // A star either matches nothing (previous[j]) or takes one more character (current[j -
            // 1]), so this must run left to right.
            for (std::size_t j = 1; j <= n; ++j) current[j] = static_cast<char>(previous[j] || current[j - 1]);
        } else {
            const bool any = character == "?";
            // The rows are reused after the swap, so the old entry has to be cleared: a single
            // character cannot match an empty prefix.
            current[0] = 0;
            for (std::size_t j = 1; j <= n; ++j)
                current[j] = static_cast<char>(previous[j - 1] && (any || character == text[j - 1]));
        }
        previous.swap(current);
    }
    return previous[n] != 0;
}

std::vector<std::string> literalRuns(const std::vector<std::string>& characters) {
    std::vector<std::string> runs(1);
    for (const auto& character : characters) {
        if (character == "*" || character == "?") {
            // Neighbouring wildcards open only one new run: "a*?b" gives "a" and "b", and "**"
            // gives none.
            if (!runs.back().empty()) runs.emplace_back();
        } else {
            runs.back() += character;
        }
    }
    if (runs.back().empty()) runs.pop_back();
    return runs;
}

// Leftmost search finds every run in order whenever a match places them in order, so a miss here
// means no match.
bool containsRunsInOrder(std::string_view text, const std::vector<std::string>& runs) {
    std::size_t position = 0;
    for (const auto& run : runs) {
        position = text.find(run, position);
        if (position == std::string_view::npos) return false;
        // Moving past the run stops two runs from sharing text: "ab*ab" fails on the title "ab".
        position += run.size();
    }
    return true;
}

}  // namespace

IgnoredTitlePatterns::IgnoredTitlePatterns(const std::vector<std::string>& patterns) {
    for (const auto& pattern : patterns) {
        Pattern compiled{folded(pattern), {}, {}};
        // An empty substring is found in every title, so a blank pattern kept here would ignore
        // every titled window.
        if (compiled.folded.empty()) continue;
        if (isGlob(compiled.folded)) {
            compiled.globCharacters = text::graphemeClusters(compiled.folded);
            compiled.literalRuns = literalRuns(compiled.globCharacters);
        }
        patterns_.push_back(std::move(compiled));
    }
}

std::string IgnoredTitlePatterns::folded(std::string_view text) {
    return text::folded(text::trimmedWhitespaceAndNewlines(text));
}

bool IgnoredTitlePatterns::glob(std::string_view pattern, std::string_view text) {
    return globMatch(text::graphemeClusters(pattern), text::graphemeClusterViews(text));
}

bool IgnoredTitlePatterns::matches(std::string_view ruleTitle) const {
    if (patterns_.empty()) return false;
    const std::string title = folded(ruleTitle);
    if (title.empty()) return false;
    std::optional<std::vector<std::string_view>> titleCharacters;
    for (const auto& pattern : patterns_) {
        if (pattern.globCharacters.empty()) {
            if (title.find(pattern.folded) != std::string::npos) return true;
            continue;
        }
        if (!containsRunsInOrder(title, pattern.literalRuns)) continue;
        // Split at most once per title, and only when a glob gets past the run search.
        if (!titleCharacters) titleCharacters = text::graphemeClusterViews(title);
        if (globMatch(pattern.globCharacters, *titleCharacters)) return true;
    }
    return false;
}

}  // namespace vindrel
