#pragma once

#include <cstdint>
#include <variant>

namespace vindrel {

// How a key press in a window list moves the selection.
namespace window_list_navigation {
// A step of rows; negative moves up.
struct Move {
    std::int64_t delta = 0;
    bool operator==(const Move&) const = default;
};
// A step of pages; negative moves up.
struct Page {
    std::int64_t delta = 0;
    bool operator==(const Page&) const = default;
};
struct First {
    bool operator==(const First&) const = default;
};
struct Last {
    bool operator==(const Last&) const = default;
};
}  // namespace window_list_navigation

using WindowListNavigationAction =
    std::variant<window_list_navigation::Move, window_list_navigation::Page, window_list_navigation::First,
                 window_list_navigation::Last>;

}  // namespace vindrel
