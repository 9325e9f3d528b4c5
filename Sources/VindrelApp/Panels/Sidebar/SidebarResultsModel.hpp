#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "VindrelApp/WindowManagement/WindowListDataInput.hpp"
#include "VindrelCore/Domain/Models/DisplayInfo.hpp"
#include "VindrelCore/Domain/Sidebar/SidebarListRow.hpp"
#include "VindrelCore/Presentation/WindowListEmptyStateResolver.hpp"

namespace vindrel {

// The counts the sidebar chooses between its list and an empty state with.
struct SidebarResultsSummary {
    // Windows placed in application groups plus applications listed without windows.
    std::int64_t visibleItemCount = 0;
    // Every presented window of the snapshot plus applications listed without windows.
    std::int64_t totalItemCount = 0;
    // Always the visible count.
    std::int64_t scopedItemCount = 0;
    WindowListEmptyStateContext emptyStateContext = WindowListEmptyStateContext::sidebar();
    bool accessibilityTrusted = false;

    bool operator==(const SidebarResultsSummary&) const = default;
};

// The rows the sidebar table shows, shared by the view controller, the table adapter and the selection
// coordinator; only `apply` replaces them, always as a whole. Main thread.
class SidebarResultsModel {
public:
    // The display under the pointer among the snapshot's displays; none when it is on none of them.
    using MouseDisplayLookup = std::function<std::optional<std::uint32_t>(const std::vector<DisplayInfo>& displays)>;

    // `ownProcessIdentifier`: this program, which lists itself only while one of its windows is presented.
    explicit SidebarResultsModel(std::int32_t ownProcessIdentifier, MouseDisplayLookup mouseDisplayID = {});

    // Rebuilds the rows from the input; `targetDisplayID` none means the display under the pointer.
    SidebarResultsSummary apply(const WindowListDataInput& input, std::optional<std::uint32_t> targetDisplayID);
    // The same, moving the windows out of an input the caller gave up instead of copying them.
    SidebarResultsSummary apply(WindowListDataInput&& input, std::optional<std::uint32_t> targetDisplayID);

    const std::vector<SidebarListRow>& rows() const { return rows_; }
    // The rows the last `apply` replaced, kept for the table update that compares them.
    const std::vector<SidebarListRow>& previousRows() const { return previousRows_; }
    // The processes of the last applied snapshot (applications and windows), unordered, with repeats.
    const std::vector<std::int32_t>& snapshotProcessIdentifiers() const { return snapshotProcessIdentifiers_; }
    std::int32_t ownProcessIdentifier() const { return ownProcessIdentifier_; }

private:
    // `movableWindows`: the input's windows, when they may be moved from.
    SidebarResultsSummary build(const WindowListDataInput& input, std::optional<std::uint32_t> targetDisplayID,
                                std::vector<WindowItem>* movableWindows);

    std::int32_t ownProcessIdentifier_;
    MouseDisplayLookup mouseDisplayID_;
    std::vector<SidebarListRow> rows_;
    std::vector<SidebarListRow> previousRows_;
    std::vector<std::int32_t> snapshotProcessIdentifiers_;
};

}  // namespace vindrel
