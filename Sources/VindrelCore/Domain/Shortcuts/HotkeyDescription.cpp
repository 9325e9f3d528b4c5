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
    std::vector<HotkeyModifier> ordered = modifiers;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](HotkeyModifier a, HotkeyModifier b) { return symbolOrder(a) < symbolOrder(b); });
    std::string text;
    for (auto modifier : ordered) text += symbol(modifier);
    text += symbol(key);
    return text;
}

}  // namespace vindrel
