#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "VindrelCore/Domain/Models/WindowItem.hpp"

namespace vindrel {

namespace window_item_scope {
// The windows of one process.
struct ProcessIdentifier {
    std::int32_t processIdentifier = 0;
    bool operator==(const ProcessIdentifier&) const = default;
};
// The windows resolved to one display.
struct Display {
    std::uint32_t displayID = 0;
    bool operator==(const Display&) const = default;
};
struct ProcessIdentifierOnDisplay {
    std::int32_t processIdentifier = 0;
    std::uint32_t displayID = 0;
    bool operator==(const ProcessIdentifierOnDisplay&) const = default;
};
struct AllWindows {
    bool operator==(const AllWindows&) const = default;
};
struct Empty {
    bool operator==(const Empty&) const = default;
};
}  // namespace window_item_scope

// Which windows a list shows.
using WindowItemScope =
    std::variant<window_item_scope::ProcessIdentifier, window_item_scope::Display,
                 window_item_scope::ProcessIdentifierOnDisplay, window_item_scope::AllWindows, window_item_scope::Empty>;

namespace WindowItemScopeFilter {
// The items the scope admits, in input order.
std::vector<WindowItem> items(const std::vector<WindowItem>& items, const WindowItemScope& scope);
}  // namespace WindowItemScopeFilter

}  // namespace vindrel
