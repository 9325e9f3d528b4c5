/*
 * Checks the two configurable shortcuts and derives what gets registered from them. Saving takes
 * the strict path, where the first problem is thrown as an error. Registration takes the lenient
 * path, which replaces unusable text and drops clashes instead of throwing. Both paths compare
 * normalized text, so different spellings of one shortcut count as equal, and both share the
 * derivation of the backward shortcut.
 */
#include "VindrelCore/Domain/Shortcuts/HotkeySettingsValidator.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "VindrelCore/Domain/Settings/AppSettings.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeyDescriptionParser.hpp"
#include "VindrelCore/Support/Text.hpp"

namespace vindrel::HotkeySettingsValidator {
namespace {

// The error carries the trimmed input, because text that does not parse has no normalized form to
// show.
std::string validatedText(HotkeySettingsField field, std::string_view text) {
    std::string trimmed = text::trimmedWhitespaceAndNewlines(text);
    auto parsed = HotkeyDescriptionParser::parse(trimmed);
    if (!parsed) throw HotkeySettingsValidationError(HotkeySettingsValidationError::Invalid{field, std::move(trimmed)});
    return parsed->normalizedDescription();
}

// Tries the stored text first, then the fallback; the result is empty only if neither parses.
std::optional<std::string> boundText(std::string_view text, const std::string& fallback) {
    auto parsed = HotkeyDescriptionParser::parse(text);
    if (!parsed) parsed = HotkeyDescriptionParser::parse(fallback);
    if (!parsed) return std::nullopt;
    return parsed->normalizedDescription();
}

}  // namespace

ValidatedHotkeySettings validate(std::string_view recent, std::string_view reverseRecent) {
    std::string recentText = validatedText(HotkeySettingsField::recent, recent);
    std::string reverseText = validatedText(HotkeySettingsField::reverseRecent, reverseRecent);
    // Both texts are already normalized here, which the plain string comparisons in this check and
    // the next rely on.
    validateUnique({{HotkeySettingsField::recent, recentText}, {HotkeySettingsField::reverseRecent, reverseText}});
    // Command-Tab with Command-Shift-Tab is refused here: the second is what the first becomes
    // with Shift added. If the recent shortcut already holds Shift, there is no backward form and
    // nothing to clash with.
    if (auto backward = backwardRecentDescription(recentText); backward && *backward == reverseText)
        throw HotkeySettingsValidationError(
            HotkeySettingsValidationError::ReservedForBackwardRecent{HotkeySettingsField::reverseRecent, reverseText});
    return ValidatedHotkeySettings{std::move(recentText), std::move(reverseText)};
}

ValidatedHotkeySettings validate(bool keyboardShortcutsEnabled, std::string_view recent, std::string_view reverseRecent) {
    try {
        return validate(recent, reverseRecent);
    } catch (const HotkeySettingsValidationError&) {
        // With shortcuts on, the original error goes on to the caller. With them off, both texts
        // are replaced by the defaults, even if only one was broken.
        if (keyboardShortcutsEnabled) throw;
        const AppSettings& defaults = AppSettings::defaults();
        return ValidatedHotkeySettings{defaults.switcherHotkeyDescription, defaults.switcherReverseHotkeyDescription};
    }
}

std::optional<std::string> backwardRecentDescription(std::string_view text) {
    auto parsed = HotkeyDescriptionParser::parse(text);
    if (!parsed) return std::nullopt;
    auto& modifiers = parsed->modifiers;
    // A shortcut that already contains Shift has no distinct backward form.
    if (std::find(modifiers.begin(), modifiers.end(), HotkeyModifier::shift) != modifiers.end()) return std::nullopt;
    // Shift is last in canonical order, so appending keeps the order canonical.
    modifiers.push_back(HotkeyModifier::shift);
    return parsed->normalizedDescription();
}

void validateUnique(const std::vector<std::pair<HotkeySettingsField, std::string>>& pairs) {
    std::map<std::string, HotkeySettingsField> firstUse;
    for (const auto& [field, text] : pairs) {
        // emplace leaves an existing entry untouched, so the error can name the field that used
        // the text first.
        auto [existing, inserted] = firstUse.emplace(text, field);
        if (!inserted)
            throw HotkeySettingsValidationError(HotkeySettingsValidationError::Duplicate{field, text, existing->second});
    }
}

bool isDefaultPair(std::string_view recent, std::string_view reverseRecent) {
    using HotkeyDescriptionParser::comparisonForm;
    const AppSettings& defaults = AppSettings::defaults();
    return comparisonForm(recent) == comparisonForm(defaults.switcherHotkeyDescription) &&
           comparisonForm(reverseRecent) == comparisonForm(defaults.switcherReverseHotkeyDescription);
}

HotkeyRuntimeBindings runtimeBindings(std::string_view recent, std::string_view reverseRecent) {
    HotkeyRuntimeBindings bindings;
    std::set<std::string> bound;
    if (auto text = boundText(recent, AppSettings::defaults().switcherHotkeyDescription)) {
        // The text is copied into the set before the next line moves it away.
        bound.insert(*text);
        bindings.recent = std::move(text);
    }
    // The insert is both the duplicate test and the record: the recent shortcut was entered first,
    // so on a clash it is kept and this one stays unregistered.
    if (auto text = boundText(reverseRecent, AppSettings::defaults().switcherReverseHotkeyDescription); text && bound.insert(*text).second)
        bindings.reverseRecent = std::move(text);
    if (bindings.recent) {
        // The Current App Windows shortcut wins over the derived backward binding.
        if (auto backward = backwardRecentDescription(*bindings.recent); backward && !bound.contains(*backward))
            bindings.recentBackward = std::move(backward);
    }
    return bindings;
}

}  // namespace vindrel::HotkeySettingsValidator
