/*
 * Buffers typed characters under one mutex shared by the capturing and the reading thread. The
 * first key must come with the hold modifiers; it sets requested_, which waives that test for
 * later keys. Reading either ends capture or empties the buffer and lets it go on, and once ended,
 * capture does not start again.
 */
#include "VindrelApp/Panels/WindowSwitcher/PendingSwitcherSearch.hpp"

#include "VindrelApp/Panels/WindowSwitcher/SwitcherSearchTyping.hpp"

namespace vindrel {

namespace {

// Command and option together give 0x180000.
std::uint64_t flagsOf(const std::vector<HotkeyModifier>& modifiers) {
    if (modifiers.empty()) return PendingSwitcherSearch::commandFlag;
    std::uint64_t flags = 0;
    for (const HotkeyModifier modifier : modifiers) {
        switch (modifier) {
            case HotkeyModifier::command: flags |= PendingSwitcherSearch::commandFlag; break;
            case HotkeyModifier::option: flags |= PendingSwitcherSearch::optionFlag; break;
            case HotkeyModifier::control: flags |= PendingSwitcherSearch::controlFlag; break;
            case HotkeyModifier::shift: flags |= PendingSwitcherSearch::shiftFlag; break;
        }
    }
    return flags;
}

// Shift is left out, so holding it does not by itself refuse a key.
constexpr std::uint64_t commandOptionControl =
    PendingSwitcherSearch::commandFlag | PendingSwitcherSearch::optionFlag | PendingSwitcherSearch::controlFlag;

}  // namespace

// holdFlags_ is declared first and so is ready when shortcutFlags_ is derived from it. An option
// hold (0x80000) leaves 0x140000 as refused modifiers.
PendingSwitcherSearch::PendingSwitcherSearch(const std::vector<HotkeyModifier>& holdModifiers)
    : holdFlags_(flagsOf(holdModifiers)), shortcutFlags_(commandOptionControl & ~holdFlags_) {}

bool PendingSwitcherSearch::capture(std::uint32_t keyCode, std::uint64_t flags) {
    std::lock_guard guard(lock_);
    if (!enabled_) return false;
    if (!requested_ && (holdFlags_ == 0 || (flags & holdFlags_) != holdFlags_)) return false;
    if ((flags & shortcutFlags_) != 0) return false;
    const std::optional<char> character = SwitcherSearchTyping::character(keyCode);
    if (!character) return false;
    // Set for a swallowed leading space too, so a search can be requested with empty text.
    requested_ = true;
    // A leading space is swallowed but not typed.
    if (!(*character == ' ' && text_.empty() && !handedOut_)) text_.push_back(*character);
    return true;
}

void PendingSwitcherSearch::disable() {
    std::lock_guard guard(lock_);
    enabled_ = false;
}

bool PendingSwitcherSearch::isRequested() {
    std::lock_guard guard(lock_);
    return requested_;
}

// Copies the text without clearing it, so a second call returns the same text.
std::string PendingSwitcherSearch::takeText() {
    std::lock_guard guard(lock_);
    enabled_ = false;
    return text_;
}

std::string PendingSwitcherSearch::takeTypedText() {
    std::lock_guard guard(lock_);
    std::string text = std::move(text_);
    // A moved-from string has no specified content, so it is emptied explicitly.
    text_.clear();
    // An empty result changes nothing: a space typed next still counts as leading.
    if (!text.empty()) handedOut_ = true;
    return text;
}

}  // namespace vindrel
