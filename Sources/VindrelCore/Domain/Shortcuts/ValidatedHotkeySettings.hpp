#pragma once

#include <string>

#include "VindrelCore/Support/Hashing.hpp"

namespace vindrel {

// An accepted pair of shortcuts, both in normalized form.
struct ValidatedHotkeySettings {
    std::string recent;
    std::string reverseRecent;

    bool operator==(const ValidatedHotkeySettings&) const = default;
};

}  // namespace vindrel

template <>
struct std::hash<vindrel::ValidatedHotkeySettings> {
    std::size_t operator()(const vindrel::ValidatedHotkeySettings& value) const {
        return vindrel::hashValues(value.recent, value.reverseRecent);
    }
};
