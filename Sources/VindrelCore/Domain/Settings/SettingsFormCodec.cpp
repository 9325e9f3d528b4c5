/*
 * Turns editor text into clean lists by joining the entries, cutting at separators, trimming each
 * piece and keeping its first occurrence. The two public functions differ only in what separates
 * pieces.
 */
#include "VindrelCore/Domain/Settings/SettingsFormCodec.hpp"

#include <unordered_set>

#include "VindrelCore/Support/Text.hpp"

namespace vindrel {

namespace {

template <class IsSeparator>
std::vector<std::string> normalizedPieces(const std::vector<std::string>& entries, IsSeparator isSeparator) {
    std::u32string joined;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        // Both separator tests accept a line feed, so neighbouring entries never fuse into one
        // piece.
        if (index > 0) joined += U'\n';
        joined += text::toCodePoints(entries[index]);
    }
    std::vector<std::string> pieces;
    std::unordered_set<std::string> seen;
    std::size_t start = 0;
    // Runs one step past the end so the last piece is emitted too: for "a,b" index 3 closes "b".
    for (std::size_t index = 0; index <= joined.size(); ++index) {
        if (index < joined.size() && !isSeparator(joined[index])) continue;
        auto piece = text::trimmedWhitespaceAndNewlines(
            text::fromCodePoints(std::u32string_view(joined).substr(start, index - start)));
        start = index + 1;
        if (piece.empty() || !seen.insert(piece).second) continue;
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

}  // namespace

std::vector<std::string> SettingsFormCodec::normalizedBundleIdentifiers(const std::vector<std::string>& entries) {
    return normalizedPieces(entries, [](char32_t c) { return c == U',' || c == U'\n' || c == U'\t' || c == U' '; });
}

std::vector<std::string> SettingsFormCodec::normalizedWindowTitlePatterns(const std::vector<std::string>& entries) {
    return normalizedPieces(entries, [](char32_t c) {
        // A carriage return plus line feed cuts twice; the empty piece between them is dropped.
        return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
    });
}

}  // namespace vindrel
