/*
 * Joins windows to applications by process identifier, sorts both, and flattens the result into
 * rows. Grouping works on pointers into the caller's window list and copies or moves a window only
 * after its group is sorted. The row step then takes the finished groups and keeps their order.
 * Both steps have a const form that copies windows and an rvalue form that moves them, each pair
 * served by one template.
 */
#include "VindrelCore/Domain/Sidebar/SidebarListBuilder.hpp"

#include <algorithm>
#include <type_traits>
#include <unordered_map>

#include "VindrelCore/Domain/Sidebar/SidebarItemOrdering.hpp"
#include "VindrelCore/Domain/Windowing/WindowListProjection.hpp"

namespace vindrel::SidebarListBuilder {

namespace {

// `Windows` is a const list (listed windows are copied) or one the caller gave up (they are moved).
template <class Windows>
SidebarApplicationGroups groupsOf(const std::vector<ApplicationRecord>& applications, Windows& windows,
                                  std::optional<std::uint32_t> currentDisplayID, SidebarDisplayScope scope,
                                  const std::unordered_set<std::int32_t>& excludingProcessIdentifiers) {
    using Item = std::remove_reference_t<decltype(*windows.begin())>;
    // Without a known current display there is nothing to compare against, so the scope is ignored
    // and every window is kept.
    const bool currentDisplayOnly = scope == SidebarDisplayScope::currentDisplayOnly && currentDisplayID.has_value();

    // Every window counts for "has windows at all", before scoping; the scoped ones are what gets listed.
    std::unordered_set<std::int32_t> processesWithWindows;
    // Pointers make the sort below cheap. They stay valid because the window list is not resized
    // while they are in use.
    std::unordered_map<std::int32_t, std::vector<Item*>> scopedWindows;
    processesWithWindows.reserve(windows.size());
    for (auto& window : windows) {
        const std::int32_t pid = window.identity.processIdentifier;
        processesWithWindows.insert(pid);
        // A window without a display is on no display, so the current-display scope drops it.
        if (!currentDisplayOnly || (window.display && window.display->id == *currentDisplayID))
            scopedWindows[pid].push_back(&window);
    }

    SidebarApplicationGroups groups;
    for (auto& application : WindowListProjection::currentApplications(applications)) {
        const std::int32_t pid = application.processIdentifier;
        if (!WindowListProjection::includesApplication(application) || excludingProcessIdentifiers.contains(pid))
            continue;
        const auto scoped = scopedWindows.find(pid);
        if (scoped != scopedWindows.end() && !scoped->second.empty()) {
            auto& listed = scoped->second;
            // Windows that tie under the comparison keep the order they had in the input list.
            std::stable_sort(listed.begin(), listed.end(), [](const Item* a, const Item* b) {
                return SidebarItemOrdering::windowComesBefore(*a, *b);
            });
            SidebarApplicationGroup group{std::move(application), {}};
            group.windows.reserve(listed.size());
            // Item is const for a const list, so std::move then yields a const rvalue and the
            // window is copied. For a given-up list it is a real move, which leaves a moved-from
            // element behind in that list.
            for (Item* window : listed) group.windows.push_back(std::move(*window));
            groups.withWindows.push_back(std::move(group));
        } else if (!processesWithWindows.contains(pid)) {
            groups.withoutWindows.push_back({std::move(application), {}});
        }
        // Otherwise every window of the application lies outside the scope: it is listed nowhere.
    }

    const auto byApplication = [](const SidebarApplicationGroup& a, const SidebarApplicationGroup& b) {
        return SidebarItemOrdering::applicationComesBefore(a.application, b.application);
    };
    // Sorting comes last because the loop fills both sections in the order the applications
    // arrive. The two sections share one comparison, so an application changes section without
    // changing its rank among the others.
    std::stable_sort(groups.withWindows.begin(), groups.withWindows.end(), byApplication);
    std::stable_sort(groups.withoutWindows.begin(), groups.withoutWindows.end(), byApplication);
    return groups;
}

}  // namespace

SidebarApplicationGroups applicationGroups(const std::vector<ApplicationRecord>& applications,
                                           const std::vector<WindowItem>& windows,
                                           std::optional<std::uint32_t> currentDisplayID, SidebarDisplayScope scope,
                                           const std::unordered_set<std::int32_t>& excludingProcessIdentifiers) {
    return groupsOf(applications, windows, currentDisplayID, scope, excludingProcessIdentifiers);
}

SidebarApplicationGroups applicationGroups(const std::vector<ApplicationRecord>& applications,
                                           std::vector<WindowItem>&& windows,
                                           std::optional<std::uint32_t> currentDisplayID, SidebarDisplayScope scope,
                                           const std::unordered_set<std::int32_t>& excludingProcessIdentifiers) {
    // The named parameter is an lvalue here, so Windows is deduced as a non-const vector, and that
    // is what turns the copies in groupsOf into moves.
    return groupsOf(applications, windows, currentDisplayID, scope, excludingProcessIdentifiers);
}

// Takes the groups as const, so application records are copied even when the caller gave the
// groups up; only windows are moved, in rowsOf.
void appendApplicationsWithoutWindows(const SidebarApplicationGroups& groups, std::vector<SidebarListRow>& rows) {
    if (groups.withoutWindows.empty()) return;
    rows.push_back(SidebarListRow::header("Apps"));
    for (const auto& group : groups.withoutWindows) rows.push_back(SidebarListRow::application(group.application));
}

namespace {

template <class Groups>
std::vector<SidebarListRow> rowsOf(Groups& groups) {
    // Rows are large (each holds its window), so the list is sized once.
    std::size_t rowCount = groups.withoutWindows.empty() ? 0 : groups.withoutWindows.size() + 1;
    if (!groups.withWindows.empty()) rowCount += 1;
    // Two applications without windows plus groups of 3 and 1 windows give (2 + 1) + 1 + 4 = 8
    // rows, counting both headers. A new kind of row must be added to this sum too.
    for (const auto& group : groups.withWindows) rowCount += group.windows.size();
    std::vector<SidebarListRow> result;
    result.reserve(rowCount);
    appendApplicationsWithoutWindows(groups, result);
    if (groups.withWindows.empty()) return result;
    result.push_back(SidebarListRow::header("Windows"));
    // With const groups the loop variables are const and each window is copied; with given-up
    // groups it is moved.
    for (auto& group : groups.withWindows)
        for (auto& window : group.windows) result.push_back(SidebarListRow::window(std::move(window)));
    return result;
}

}  // namespace

std::vector<SidebarListRow> rows(const SidebarApplicationGroups& groups) { return rowsOf(groups); }

std::vector<SidebarListRow> rows(SidebarApplicationGroups&& groups) { return rowsOf(groups); }

}  // namespace vindrel::SidebarListBuilder
