#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "VindrelCore/Support/Json.hpp"
#include "VindrelCore/Support/TextRange.hpp"

namespace vindrel {

enum class SearchFieldTextDeletionAction { characterBackward, wordBackward };

template <>
struct EnumNames<SearchFieldTextDeletionAction> {
    static constexpr std::array<std::pair<SearchFieldTextDeletionAction, std::string_view>, 2> table{{
        {SearchFieldTextDeletionAction::characterBackward, "characterBackward"},
        {SearchFieldTextDeletionAction::wordBackward, "wordBackward"},
    }};
};

// A new field text with the caret's place in UTF-16 units.
struct SearchFieldTextReplacement {
    std::string text;
    std::int64_t caretLocation = 0;

    bool operator==(const SearchFieldTextReplacement&) const = default;
};

// What typing, pasting and deleting do to the search field's text, the same on every path of the switcher.
// White space is the Unicode white-space-and-newline set; lengths count characters unless UTF-16 is named.
struct SearchFieldTextInput {
    // Command-V, without other modifiers.
    static bool shouldPasteText(std::int64_t keyCode, bool commandPressed, bool controlPressed, bool optionPressed,
                                bool shiftPressed);
    // Delete with no modifier at all.
    static bool shouldDeleteBackward(std::int64_t keyCode, bool commandPressed, bool controlPressed,
                                     bool optionPressed, bool shiftPressed);
    // Delete, or Option-Delete for a word; nothing with Command, Control or Shift.
    static std::optional<SearchFieldTextDeletionAction> deletionAction(std::int64_t keyCode, bool commandPressed,
                                                                       bool controlPressed, bool optionPressed,
                                                                       bool shiftPressed);

    // The text a key event adds to the field, or nothing.
    static std::optional<std::string> typedText(const std::optional<std::string>& characters,
                                                std::string_view currentText, bool commandPressed,
                                                bool controlPressed, bool optionPressed);
    // Pasteboard text on one line, runs of white space made single spaces; nothing when blank.
    static std::optional<std::string> pastedText(const std::optional<std::string>& text);
    static std::string textByAppendingPastedText(std::string_view pastedText, std::string_view currentText);
    static SearchFieldTextReplacement textByReplacingSelection(std::string_view currentText, TextRange selectedRange,
                                                               std::string_view replacement);
    static std::string textByDeleting(SearchFieldTextDeletionAction action, std::string_view text);
};

}  // namespace vindrel
