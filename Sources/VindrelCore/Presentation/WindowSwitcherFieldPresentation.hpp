/*
 * Describes what the window switcher's search field filters and what it shows for that. A scope
 * made by one of the factory functions goes into current(), which returns a plain value with the
 * texts and an enabled flag. Both types compare by value, so a caller can tell whether anything
 * changed.
 */
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace vindrel {

// Which list the switcher's search field filters.
struct WindowSwitcherFieldScope {
    struct CurrentApplication {
        std::string name;
        bool operator==(const CurrentApplication&) const = default;
    };
    struct Search {
        bool operator==(const Search&) const = default;
    };
    struct Recent {
        bool operator==(const Recent&) const = default;
    };
    struct CurrentApplicationUnavailable {
        bool operator==(const CurrentApplicationUnavailable&) const = default;
    };

    // A default-constructed scope holds the first alternative, CurrentApplication with an empty
    // name, so reordering this list changes that default.
    std::variant<CurrentApplication, Search, Recent, CurrentApplicationUnavailable> value;

    static WindowSwitcherFieldScope currentApplication(std::string name) { return {CurrentApplication{std::move(name)}}; }
    static WindowSwitcherFieldScope search() { return {Search{}}; }
    static WindowSwitcherFieldScope recent() { return {Recent{}}; }
    static WindowSwitcherFieldScope currentApplicationUnavailable() { return {CurrentApplicationUnavailable{}}; }

    // Equal means the same alternative and, for CurrentApplication, the same name.
    bool operator==(const WindowSwitcherFieldScope&) const = default;
};

// The search field's placeholder, accessibility texts and whether it accepts typing.
struct WindowSwitcherFieldPresentation {
    std::string placeholder;
    std::string accessibilityLabel;
    std::string accessibilityHelp;
    bool isEnabled = true;

    static WindowSwitcherFieldPresentation current(const WindowSwitcherFieldScope& scope,
                                                   bool accessibilityTrusted);

    bool operator==(const WindowSwitcherFieldPresentation&) const = default;
};

}  // namespace vindrel
