/*
 * Carries the finished strings of one shortcut row, built in a single call from a title and a
 * shortcut, and makes rows comparable and hashable by value.
 */
#pragma once

#include <string>
#include <string_view>

#include "VindrelCore/Support/Hashing.hpp"

namespace vindrel {

// One row of the shortcut summary: a feature name with its shortcut.
struct ShortcutSummaryRowPresentation {
    std::string title;
    std::string shortcutDisplayText;
    std::string accessibilityLabel;
    std::string accessibilityValue;
    std::string accessibilityHelp;

    static ShortcutSummaryRowPresentation current(std::string_view title, std::string_view shortcut);

    bool operator==(const ShortcutSummaryRowPresentation&) const = default;
};

}  // namespace vindrel

template <>
struct std::hash<vindrel::ShortcutSummaryRowPresentation> {
    // A new field must be added here by hand, whereas the defaulted equality picks it up by
    // itself.
    std::size_t operator()(const vindrel::ShortcutSummaryRowPresentation& value) const {
        return vindrel::hashValues(value.title, value.shortcutDisplayText, value.accessibilityLabel,
                                   value.accessibilityValue, value.accessibilityHelp);
    }
};
