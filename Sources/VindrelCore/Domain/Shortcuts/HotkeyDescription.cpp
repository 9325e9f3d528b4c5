/*
 * Writes a parsed shortcut as text in two forms. The normalized form follows the stored modifier
 * order, while the symbol forms share one routine that sorts a copy by symbolOrder().
 */
#include "VindrelCore/Domain/Shortcuts/HotkeyDescription.hpp"

#include <algorithm>

namespace vindrel {

std::string HotkeyDescription::normalizedDescription() const {
    std::string text;
    for (auto modifier : modifiers) {
        text += displayName(modifier);
        text += '-';
    }
    text += displayName(key);
    return text;
}

std::string HotkeyDescription::macSymbolDescription() const {
    // The empty separator makes the symbols run together, as in "⇧⌘Tab".
    return symbolOrderDescription([](HotkeyModifier modifier) { return symbol(modifier); }, {});
}

std::string HotkeyDescription::symbolOrderDescription(
    const std::function<std::string_view(HotkeyModifier)>& modifierName, std::string_view separator) const {
    // Sorting a copy leaves the stored order, on which normalizedDescription() and equality
    // depend, untouched.
    std::vector<HotkeyModifier> ordered = modifiers;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](HotkeyModifier a, HotkeyModifier b) { return symbolOrder(a) < symbolOrder(b); });
    std::string text;
    for (auto modifier : ordered) {
        text += modifierName(modifier);
        text += separator;
    }
    text += symbol(key);
    return text;
}

}  // namespace vindrel
