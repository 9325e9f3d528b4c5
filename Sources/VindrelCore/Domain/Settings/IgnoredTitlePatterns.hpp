#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vindrel {

// The window-title patterns of the ignore rules, folded once for one filtering pass. A pattern with
// "*" or "?" is a glob over the whole folded title; any other pattern matches as a substring.
class IgnoredTitlePatterns {
public:
    explicit IgnoredTitlePatterns(const std::vector<std::string>& patterns);

    bool isEmpty() const { return patterns_.empty(); }
    // Whether a window with this rule title is ignored. A title that folds to nothing never is.
    bool matches(std::string_view ruleTitle) const;

    // Folding shared by titles and patterns: trimmed, then case-, diacritic- and width-folded.
    static std::string folded(std::string_view text);
    // Whole-text match over user-perceived characters: "*" any run, "?" exactly one character.
    static bool glob(std::string_view pattern, std::string_view text);

private:
    struct Pattern {
        std::string folded;
        // The pattern's characters when it is a glob, else empty.
        std::vector<std::string> globCharacters;
        // The runs between wildcards: a title that lacks one of them in order cannot match, which
        // settles most titles without the character table.
        std::vector<std::string> literalRuns;
    };
    std::vector<Pattern> patterns_;
};

}  // namespace vindrel
