#pragma once

#include <string>
#include <string_view>

#include "VindrelCore/Support/Hashing.hpp"

namespace vindrel {

// The button that restores the default shortcuts in the shortcuts pane.
struct ShortcutDefaultsPresentation {
    bool useDefaultsButtonEnabled = false;
    std::string useDefaultsButtonToolTip;

    // The two shortcut texts being edited.
    static ShortcutDefaultsPresentation current(std::string_view recent, std::string_view reverseRecent);

    bool operator==(const ShortcutDefaultsPresentation&) const = default;
};

}  // namespace vindrel

template <>
struct std::hash<vindrel::ShortcutDefaultsPresentation> {
    std::size_t operator()(const vindrel::ShortcutDefaultsPresentation& value) const {
        return vindrel::hashValues(value.useDefaultsButtonEnabled, value.useDefaultsButtonToolTip);
    }
};
