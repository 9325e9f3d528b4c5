#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "VindrelCore/Domain/Models/WindowEngineStatus.hpp"
#include "VindrelCore/Presentation/HostPlatformDescription.hpp"

namespace vindrel {

// Which window list is empty.
struct WindowListEmptyStateContext {
    // The switcher's list of the current application's windows.
    struct CurrentApplication {
        std::string name;
        bool operator==(const CurrentApplication&) const = default;
    };
    struct Search {
        bool operator==(const Search&) const = default;
    };
    struct Sidebar {
        bool operator==(const Sidebar&) const = default;
    };
    struct SidebarCurrentDisplay {
        bool operator==(const SidebarCurrentDisplay&) const = default;
    };
    struct Recent {
        bool operator==(const Recent&) const = default;
    };
    // No current application could be determined.
    struct CurrentApplicationUnavailable {
        bool operator==(const CurrentApplicationUnavailable&) const = default;
    };
    using Value = std::variant<CurrentApplication, Search, Sidebar, SidebarCurrentDisplay, Recent,
                               CurrentApplicationUnavailable>;

    Value value = Search{};

    static WindowListEmptyStateContext currentApplication(std::string name) {
        return {CurrentApplication{std::move(name)}};
    }
    static WindowListEmptyStateContext search() { return {Search{}}; }
    static WindowListEmptyStateContext sidebar() { return {Sidebar{}}; }
    static WindowListEmptyStateContext sidebarCurrentDisplay() { return {SidebarCurrentDisplay{}}; }
    static WindowListEmptyStateContext recent() { return {Recent{}}; }
    static WindowListEmptyStateContext currentApplicationUnavailable() { return {CurrentApplicationUnavailable{}}; }

    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }

    bool operator==(const WindowListEmptyStateContext&) const = default;
};

// The one button an empty state may offer; the caller carries it out.
enum class WindowListEmptyStateAction {
    clearQuery,
    openAccessibilitySettings,
    showAllDisplays,
    showRecentWindows,
    retryWindowEngine,
};

// What an empty list shows instead of rows. Symbol names are the core's vocabulary.
struct WindowListEmptyStateContent {
    std::string symbolName;
    std::string title;
    std::string detail;
    std::optional<WindowListEmptyStateAction> action;

    bool showsAccessibilityAction() const {
        return action == WindowListEmptyStateAction::openAccessibilitySettings;
    }

    bool operator==(const WindowListEmptyStateContent&) const = default;
};

// Decides why a window list is empty and what to offer. Callers count; this only decides.
namespace WindowListEmptyStateResolver {

// `query` is untrimmed; `matchingWindowCount` is the sidebar's count of matches on every display (the
// switcher passes none). The engine status decides first, so a stopped engine always explains itself.
WindowListEmptyStateContent content(const WindowListEmptyStateContext& context, const std::string& query,
                                    std::int64_t totalWindowCount, std::int64_t scopedWindowCount,
                                    std::int64_t otherDesktopWindowCount,
                                    std::optional<std::int64_t> matchingWindowCount, bool accessibilityTrusted,
                                    const WindowEngineStatus& windowEngineStatus,
                                    const HostPlatformDescription& host);

std::optional<std::string> actionTitle(std::optional<WindowListEmptyStateAction> action,
                                       const WindowListEmptyStateContext& context);

WindowListEmptyStateContent hiddenCurrentDisplayMatchesContent(std::int64_t matchingWindowCount);
WindowListEmptyStateContent otherDesktopsContent(const std::string& leadText);
std::string noMatchDetail(const WindowListEmptyStateContext& context, const std::string& query,
                          bool accessibilityTrusted);

}  // namespace WindowListEmptyStateResolver

}  // namespace vindrel
