#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace vindrel {

// Which windows a recent-windows panel lists, and the display it was asked for on (none when no
// display could be determined). Plain data: equality only, never stored.
struct RecentPanelScope {
    // Every switchable window.
    struct AllWindows {
        std::optional<std::uint32_t> displayID;
        bool operator==(const AllWindows&) const = default;
    };
    // The windows of the application that was frontmost when the panel was asked for.
    struct FrontmostApplication {
        std::int32_t processIdentifier = 0;
        // The application's display name, shown in the field and the empty state.
        std::string applicationName;
        std::optional<std::uint32_t> displayID;
        // Names compare by canonical equivalence, so composed and decomposed forms are one name.
        bool operator==(const FrontmostApplication& other) const;
    };
    // The current-application shortcut was used but no current application could be found.
    struct CurrentApplicationUnavailable {
        std::optional<std::uint32_t> displayID;
        bool operator==(const CurrentApplicationUnavailable&) const = default;
    };
    using Value = std::variant<AllWindows, FrontmostApplication, CurrentApplicationUnavailable>;

    Value value = AllWindows{};

    static RecentPanelScope allWindows(std::optional<std::uint32_t> displayID);
    static RecentPanelScope frontmostApplication(std::int32_t processIdentifier, std::string applicationName,
                                                 std::optional<std::uint32_t> displayID);
    static RecentPanelScope currentApplicationUnavailable(std::optional<std::uint32_t> displayID);

    // The display of whichever case is present.
    std::optional<std::uint32_t> displayID() const;
    // The same case and payload with the display replaced.
    RecentPanelScope withDisplayID(std::optional<std::uint32_t> displayID) const;

    bool operator==(const RecentPanelScope&) const = default;
};

}  // namespace vindrel
