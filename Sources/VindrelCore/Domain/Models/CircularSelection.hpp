#pragma once

#include <cstdint>
#include <optional>

namespace vindrel {

// The wrap-around rule for moving a selection through a list.
namespace CircularSelection {

// Absent for an empty list. Without a current index a negative step selects the last row, any other the first.
// Otherwise the clamped index moves by delta, wrapping at both ends as often as needed.
std::optional<std::int64_t> movedIndex(std::optional<std::int64_t> currentIndex, std::int64_t count, std::int64_t delta);

}  // namespace CircularSelection

}  // namespace vindrel
