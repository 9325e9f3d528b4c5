#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vindrel {

// Everything the empty-state view of a window list shows and speaks.
struct WindowListEmptyStateViewPresentation {
    std::string title;
    std::string detail;
    std::optional<std::string> actionTitle;
    std::string toolTip;
    std::string accessibilityLabel;
    std::string accessibilityHelp;
    std::optional<std::string> actionAccessibilityLabel;
    std::optional<std::string> actionAccessibilityHelp;

    // A blank action title means no button at all.
    static WindowListEmptyStateViewPresentation current(const std::string& title, const std::string& detail,
                                                        const std::optional<std::string>& actionTitle);

    bool operator==(const WindowListEmptyStateViewPresentation&) const = default;
};

// The switcher header's notice that window titles are hidden while Accessibility is off.
struct WindowListPermissionNoticePresentation {
    std::string text;
    std::string accessibilityLabel;
    std::string accessibilityHelp;

    // Absent when trusted or when the list shows no windows (the empty state explains itself then).
    static std::optional<WindowListPermissionNoticePresentation> current(bool accessibilityTrusted,
                                                                         std::int64_t visibleWindowCount);

    bool operator==(const WindowListPermissionNoticePresentation&) const = default;
};

}  // namespace vindrel
