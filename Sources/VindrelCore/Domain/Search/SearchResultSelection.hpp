#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "VindrelCore/Domain/Models/WindowIdentity.hpp"
#include "VindrelCore/Domain/Search/SearchResult.hpp"
#include "VindrelCore/Domain/Shortcuts/WindowListNavigationAction.hpp"

namespace vindrel {

// Which result row is selected after the list changes or a navigation key; rows count from 0.
struct SearchResultSelection {
    using Results = std::vector<SearchResult>;

    static std::optional<WindowIdentity> selectedIdentity(const Results& results, std::optional<std::int64_t> selectedRow);
    static std::optional<std::int64_t> selectedOrFirstResultRow(const Results& results,
                                                                std::optional<std::int64_t> selectedRow);
    // Keeps the kept window selected when it is still listed, else falls back to a row.
    static std::optional<std::int64_t> rowToSelect(const Results& results, const std::optional<WindowIdentity>& preserving,
                                                   std::optional<std::int64_t> fallbackRow);
    // Moves wrap around both ends; pages stop at them.
    static std::optional<std::int64_t> rowToSelect(const Results& results, std::optional<std::int64_t> currentRow,
                                                   const WindowListNavigationAction& navigationAction,
                                                   std::int64_t pageSize);
};

}  // namespace vindrel
