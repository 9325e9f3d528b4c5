#include "VindrelCore/Domain/Models/CircularSelection.hpp"

namespace vindrel::CircularSelection {

std::optional<std::int64_t> movedIndex(std::optional<std::int64_t> currentIndex, std::int64_t count, std::int64_t delta) {
    if (count <= 0) return std::nullopt;
    if (!currentIndex) return delta < 0 ? count - 1 : 0;
    const std::int64_t index = *currentIndex <= 0 ? 0 : (*currentIndex > count - 1 ? count - 1 : *currentIndex);
    // (index + delta) mod count, computed so that no intermediate value can overflow for extreme steps.
    std::int64_t step = delta % count;
    if (step < 0) step += count;
    const std::int64_t roomToEnd = count - index;  // in 1 ... count
    return step < roomToEnd ? index + step : step - roomToEnd;
}

}  // namespace vindrel::CircularSelection
