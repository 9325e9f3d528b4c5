/*
 * Turns a snapshot of windows and applications, plus the settings, into the sidebar's rows and a
 * summary of counts. Both public entry points lead to one build step and differ only in whether
 * the snapshot's windows may be moved out. Each build replaces the rows and the process
 * identifiers, and keeps the rows it replaces for one more round.
 */
#include "VindrelApp/Panels/Sidebar/SidebarResultsModel.hpp"

#include <algorithm>
#include <unordered_set>

#include "VindrelCore/Domain/Sidebar/SidebarListBuilder.hpp"
#include "VindrelCore/Domain/Sidebar/SidebarSpaceGrouping.hpp"
#include "VindrelCore/Domain/Windowing/WindowListProjection.hpp"

namespace vindrel {

SidebarResultsModel::SidebarResultsModel(std::int32_t ownProcessIdentifier, MouseDisplayLookup mouseDisplayID)
    : ownProcessIdentifier_(ownProcessIdentifier), mouseDisplayID_(std::move(mouseDisplayID)) {}

SidebarResultsSummary SidebarResultsModel::apply(const WindowListDataInput& input,
                                                 std::optional<std::uint32_t> targetDisplayID) {
    return build(input, targetDisplayID, nullptr);
}

// The pointer refers into the same input that is passed as const, so the build can empty it. The
// caller must not rely on the snapshot's windows afterwards.
SidebarResultsSummary SidebarResultsModel::apply(WindowListDataInput&& input,
                                                 std::optional<std::uint32_t> targetDisplayID) {
    return build(input, targetDisplayID, &input.snapshot.windows);
}

SidebarResultsSummary SidebarResultsModel::build(const WindowListDataInput& input,
                                                 std::optional<std::uint32_t> targetDisplayID,
                                                 std::vector<WindowItem>* movableWindows) {
    const WindowIndexSnapshot& snapshot = input.snapshot;
    const AppSettings& settings = input.settings;
    // A display given by the caller wins without being looked up among the snapshot's displays.
    // Without one and without a lookup, the target stays empty.
    const std::optional<std::uint32_t> targetDisplay =
        targetDisplayID ? targetDisplayID : (mouseDisplayID_ ? mouseDisplayID_(snapshot.displays) : std::nullopt);

    // Collected before the windows may be moved away below, and before any filtering. Duplicates
    // stay in: a listed application with three windows adds its identifier four times.
    snapshotProcessIdentifiers_.clear();
    snapshotProcessIdentifiers_.reserve(snapshot.applications.size() + snapshot.windows.size());
    for (const ApplicationRecord& application : snapshot.applications)
        snapshotProcessIdentifiers_.push_back(application.processIdentifier);
    for (const WindowItem& window : snapshot.windows)
        snapshotProcessIdentifiers_.push_back(window.identity.processIdentifier);

    // Moving leaves the old container in an unspecified state, so it is cleared before reuse. This
    // also happens when the engine is not ready, so the previous rows are always those of the last
    // build.
    previousRows_ = std::move(rows_);
    rows_.clear();
    SidebarResultsSummary summary;
    if (!snapshot.windowEngineStatus.isReady()) {
        rows_.clear();
    } else {
        // Rows are large (each holds its window): the windows are copied at most once on their way into them.
        std::vector<WindowItem> presented =
            movableWindows != nullptr
                ? WindowListProjection::presentedWindows(std::move(*movableWindows), snapshot.applications)
                : WindowListProjection::presentedWindows(snapshot.windows, snapshot.applications);
        // Counted now because the list is moved into the grouping below.
        const auto presentedCount = static_cast<std::int64_t>(presented.size());
        const auto& ignored = settings.ignoredBundleIdentifiers;
        std::vector<ApplicationRecord> applications;
        applications.reserve(snapshot.applications.size());
        for (const ApplicationRecord& application : snapshot.applications) {
            // Drops only the application record; this loop does not touch the presented windows.
            if (std::find(ignored.begin(), ignored.end(), application.bundleIdentifier) != ignored.end()) continue;
            // Its windows are all hidden: under "Apps" it would be a way to them.
            if (input.processesHiddenByRules.contains(application.processIdentifier)) continue;
            applications.push_back(application);
        }
        // This program lists itself only while one of its own windows (the settings window) is presented.
        const bool presentsOwnWindow = std::any_of(presented.begin(), presented.end(), [this](const WindowItem& item) {
            return item.identity.processIdentifier == ownProcessIdentifier_;
        });
        std::unordered_set<std::int32_t> excluded;
        if (!presentsOwnWindow) excluded.insert(ownProcessIdentifier_);
        SidebarApplicationGroups groups = SidebarListBuilder::applicationGroups(
            applications, std::move(presented), targetDisplay, settings.sidebarDisplayScope, excluded);

        std::int64_t visible = 0;
        // Counted before the groups are moved into the rows. With groups of 3 and 2 windows and
        // one application without windows, 6 items are visible; if 8 windows were presented, the
        // total is 9.
        for (const SidebarApplicationGroup& group : groups.withWindows)
            visible += static_cast<std::int64_t>(group.windows.size());
        const auto withoutWindows = static_cast<std::int64_t>(groups.withoutWindows.size());
        visible += withoutWindows;
        summary.visibleItemCount = visible;
        summary.totalItemCount = withoutWindows + presentedCount;
        summary.scopedItemCount = visible;
        rows_ = SidebarSpaceGrouping::rows(std::move(groups), snapshot.spaces);
    }
    // The current-display wording needs both a known display and the matching scope. It is set
    // even when the engine is not ready and the rows are empty.
    summary.emptyStateContext = targetDisplay && settings.sidebarDisplayScope == SidebarDisplayScope::currentDisplayOnly
                                    ? WindowListEmptyStateContext::sidebarCurrentDisplay()
                                    : WindowListEmptyStateContext::sidebar();
    summary.accessibilityTrusted = snapshot.accessibilityTrusted;
    return summary;
}

}  // namespace vindrel
