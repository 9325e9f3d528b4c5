/*
 * Turns key presses, typed characters, pasteboard text and deletions into changes of the search
 * field's text. The key tests only classify a press, and the text functions return new values, so
 * the caller applies them. Typed and pasted text both pass through one white-space collapse, and
 * both ways of adding to the end use the same test for a separating space. Replacing a selection
 * falls back to appending when the range cannot be used.
 */
#include "VindrelCore/Domain/Search/SearchFieldTextInput.hpp"

#include <vector>

#include "VindrelCore/Domain/Search/SearchCharacters.hpp"
#include "VindrelCore/Domain/Shortcuts/VirtualKeyCode.hpp"
#include "VindrelCore/Support/Text.hpp"

namespace vindrel {
namespace chars = search_characters;
namespace keys = VirtualKeyCode;

namespace {

// Control characters, and the private-use range that stands for arrow, function and other special keys.
bool containsKeyboardControlInput(std::string_view text) {
    // One such scalar rejects the whole input, tab and line feed included. Pasted text does not
    // pass this test, so its line breaks become spaces instead.
    for (char32_t scalar : text::toCodePoints(text))
        if (scalar <= 0x1F || scalar == 0x7F || (scalar >= 0xF700 && scalar <= 0xF8FF)) return true;
    return false;
}

// The non-blank runs joined by single spaces.
std::string collapsedWhitespace(std::string_view text) {
    std::string result;
    bool pendingSpace = false;
    for (std::string_view character : chars::split(text)) {
        if (chars::isWhitespace(character)) {
            // The space is only noted here and written before the next visible character, so
            // leading and trailing white space vanish: "  a \n b " becomes "a b".
            pendingSpace = !result.empty();
            continue;
        }
        if (pendingSpace) result += ' ';
        pendingSpace = false;
        result += character;
    }
    return result;
}

// A space typed now would separate two words.
bool wantsWordSeparator(std::string_view text) {
    // The blank test comes first, so the last character is only asked for when there is one.
    return !text::isBlank(text) && !chars::isWhitespace(chars::last(text));
}

std::int64_t utf16Units(std::string_view text) { return static_cast<std::int64_t>(text::utf16Length(text)); }

// True when the offset falls between the two halves of one character, as offset 1 does in D83D
// DE00. Cutting there would leave each side with half a character. The start and end of the text
// never split a pair.
bool splitsSurrogatePair(const std::u16string& text, std::size_t offset) {
    return offset > 0 && offset < text.size() && text[offset] >= 0xDC00 && text[offset] <= 0xDFFF &&
           text[offset - 1] >= 0xD800 && text[offset - 1] <= 0xDBFF;
}

}  // namespace

bool SearchFieldTextInput::shouldPasteText(std::int64_t keyCode, bool commandPressed, bool controlPressed,
                                           bool optionPressed, bool shiftPressed) {
    return commandPressed && !controlPressed && !optionPressed && !shiftPressed && keyCode == keys::v;
}

bool SearchFieldTextInput::shouldDeleteBackward(std::int64_t keyCode, bool commandPressed, bool controlPressed,
                                                bool optionPressed, bool shiftPressed) {
    return keyCode == keys::deleteBackward && !commandPressed && !controlPressed && !optionPressed && !shiftPressed;
}

std::optional<SearchFieldTextDeletionAction> SearchFieldTextInput::deletionAction(std::int64_t keyCode,
                                                                                  bool commandPressed,
                                                                                  bool controlPressed,
                                                                                  bool optionPressed,
                                                                                  bool shiftPressed) {
    // Option is the one modifier let through, so Option-Delete yields an action here although
    // shouldDeleteBackward() refuses it.
    if (keyCode != keys::deleteBackward || commandPressed || controlPressed || shiftPressed) return std::nullopt;
    return optionPressed ? SearchFieldTextDeletionAction::wordBackward : SearchFieldTextDeletionAction::characterBackward;
}

std::optional<std::string> SearchFieldTextInput::typedText(const std::optional<std::string>& characters,
                                                           std::string_view currentText, bool commandPressed,
                                                           bool controlPressed, bool optionPressed) {
    if (commandPressed || controlPressed || optionPressed || !characters || characters->empty() ||
        containsKeyboardControlInput(*characters))
        return std::nullopt;
    // A typed space is dropped in a blank field or after another space, so typing cannot start the
    // text with a space or double one.
    if (*characters == " ") return wantsWordSeparator(currentText) ? std::optional<std::string>(" ") : std::nullopt;
    std::string joined = collapsedWhitespace(*characters);
    if (joined.empty()) return std::nullopt;
    // Several characters arriving at once are treated as a word of their own: "Mail" after "open"
    // gives " Mail", while a single "x" is added directly. The count is taken before collapsing,
    // so "x " also gets the space.
    if (chars::count(*characters) > 1 && wantsWordSeparator(currentText)) return " " + joined;
    return joined;
}

std::optional<std::string> SearchFieldTextInput::pastedText(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string joined = collapsedWhitespace(*text);
    if (joined.empty()) return std::nullopt;
    return joined;
}

std::string SearchFieldTextInput::textByAppendingPastedText(std::string_view pastedText, std::string_view currentText) {
    // A field holding only white space is replaced outright, so that white space does not end up
    // in front of the pasted text.
    if (text::isBlank(currentText)) return std::string(pastedText);
    std::string result(currentText);
    if (!pastedText.empty() && wantsWordSeparator(currentText)) result += ' ';
    result += pastedText;
    return result;
}

SearchFieldTextReplacement SearchFieldTextInput::textByReplacingSelection(std::string_view currentText,
                                                                          TextRange selectedRange,
                                                                          std::string_view replacement) {
    const std::u16string units = text::toUtf16(currentText);
    const auto size = static_cast<std::int64_t>(units.size());
    // The length is compared with what remains after the location, which avoids overflow in
    // location + length. An outside range sets both offsets to 0, so no negative value is cast.
    const bool outside = selectedRange.location < 0 || selectedRange.length < 0 || selectedRange.location > size ||
                         selectedRange.length > size - selectedRange.location;
    const auto start = static_cast<std::size_t>(outside ? 0 : selectedRange.location);
    const auto end = static_cast<std::size_t>(outside ? 0 : selectedRange.location + selectedRange.length);
    // A caret at the end counts as appending, so "open" plus "Mail" becomes "open Mail". Anywhere
    // else the replacement goes in as it is, without a separating space.
    if (outside || splitsSurrogatePair(units, start) || splitsSurrogatePair(units, end) ||
        (selectedRange.length == 0 && selectedRange.location == size)) {
        std::string appended = textByAppendingPastedText(replacement, currentText);
        // The caret is measured before the string is moved into the result.
        const std::int64_t caret = utf16Units(appended);
        return {std::move(appended), caret};
    }
    const std::string before = text::fromUtf16(std::u16string_view(units).substr(0, start));
    const std::string after = text::fromUtf16(std::u16string_view(units).substr(end));
    // Replacing {1, 2} in "abcd" with "X" gives "aXd" with the caret at 2, just after the
    // insertion.
    return {before + std::string(replacement) + after, utf16Units(before) + utf16Units(replacement)};
}

std::string SearchFieldTextInput::textByDeleting(SearchFieldTextDeletionAction action, std::string_view text) {
    if (text.empty()) return {};
    if (action == SearchFieldTextDeletionAction::characterBackward) return std::string(chars::dropLast(text));
    // Trailing white space goes first, so "open the mail " loses "mail" and becomes "open the". A
    // single word leaves an empty field.
    const std::string trimmed = text::trimmedWhitespaceAndNewlines(text);
    const std::vector<std::string_view> characters = chars::split(trimmed);
    for (std::size_t i = characters.size(); i-- > 0;) {
        if (!chars::isWhitespace(characters[i])) continue;
        // The characters are views into the trimmed copy, so the pointer difference is a byte
        // offset in that copy, not in the text passed in.
        const auto cut = static_cast<std::size_t>(characters[i].data() - trimmed.data());
        return text::trimmedWhitespaceAndNewlines(std::string_view(trimmed).substr(0, cut));
    }
    return {};
}

}  // namespace vindrel
