#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "VindrelCore/Domain/Shortcuts/HotkeyKey.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeyModifier.hpp"
#include "VindrelCore/Support/Hashing.hpp"

namespace vindrel {

// A parsed global shortcut: held modifiers (canonical order, no repeats, as the parser makes them) and one key.
struct HotkeyDescription {
    std::vector<HotkeyModifier> modifiers;
    HotkeyKey key = HotkeyKey::tab;

    // "Command-Shift-Tab": what settings store and every comparison uses.
    std::string normalizedDescription() const;
    // "⇧⌘Tab": what the interface shows; it does not parse back.
    std::string macSymbolDescription() const;
    // The symbol form's order and key with other modifier names, each followed by `separator`: "Shift+Super+Tab".
    std::string symbolOrderDescription(const std::function<std::string_view(HotkeyModifier)>& modifierName,
                                       std::string_view separator) const;

    bool operator==(const HotkeyDescription&) const = default;
};

}  // namespace vindrel

template <>
struct std::hash<vindrel::HotkeyDescription> {
    std::size_t operator()(const vindrel::HotkeyDescription& value) const {
        std::size_t seed = vindrel::hashValues(value.key);
        for (auto modifier : value.modifiers) vindrel::hashCombine(seed, vindrel::hashOf(modifier));
        return seed;
    }
};
