#include "VindrelCore/Domain/Sidebar/SidebarSpaceGrouping.hpp"

#include <cstdint>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "VindrelCore/Domain/Sidebar/SidebarListBuilder.hpp"

namespace vindrel::SidebarSpaceGrouping {

namespace {

template <class Item>
struct Section {
    std::string title;
    const std::vector<Item*>* windows;
};

std::string desktopTitle(const SpaceInfo& space) {
    return space.desktopNumber ? "Desktop " + std::to_string(*space.desktopNumber) : std::string("Desktop");
}

// The rows by application: copied from const groups, moved from groups the caller gave up.
template <class Groups>
std::vector<SidebarListRow> byApplication(Groups& groups) {
    if constexpr (std::is_const_v<Groups>) {
        return SidebarListBuilder::rows(groups);
    } else {
        return SidebarListBuilder::rows(std::move(groups));
    }
}

template <class Groups>
std::vector<SidebarListRow> rowsOf(Groups& groups, const std::vector<SpaceInfo>& spaces) {
    using Item = std::remove_reference_t<decltype(*groups.withWindows.front().windows.begin())>;
    using WindowList = std::vector<Item*>;
    if (spaces.empty()) return byApplication(groups);

    std::unordered_set<std::uint64_t> known;
    std::unordered_set<std::uint64_t> fullScreen;
    for (const auto& space : spaces) {
        known.insert(space.id);
        if (space.kind == SpaceInfo::Kind::fullScreen) fullScreen.insert(space.id);
    }

    // One pass over the listed windows, which keep the application order within each section.
    WindowList shared;
    WindowList onFullScreen;
    WindowList unknown;
    std::unordered_map<std::uint64_t, WindowList> byDesktop;
    for (auto& group : groups.withWindows) {
        for (auto& window : group.windows) {
            std::size_t common = 0;
            std::uint64_t onlySpace = 0;
            for (const std::uint64_t space : window.spaceIDs) {
                if (!known.contains(space)) continue;  // desktops the snapshot does not list are ignored
                onlySpace = space;
                if (++common == 2) break;
            }
            if (common >= 2)
                shared.push_back(&window);
            else if (common == 0)
                unknown.push_back(&window);
            else if (fullScreen.contains(onlySpace))
                onFullScreen.push_back(&window);
            else
                byDesktop[onlySpace].push_back(&window);
        }
    }

    std::vector<Section<Item>> sections;
    if (!shared.empty()) sections.push_back({"All Spaces", &shared});
    if (!onFullScreen.empty()) sections.push_back({"Full Screen", &onFullScreen});
    std::unordered_set<std::uint64_t> walked;
    for (const auto& space : spaces) {
        // Sections follow the snapshot's desktop order; a repeated desktop takes the first record's title.
        if (space.kind != SpaceInfo::Kind::desktop || !walked.insert(space.id).second) continue;
        const auto found = byDesktop.find(space.id);
        if (found != byDesktop.end() && !found->second.empty()) sections.push_back({desktopTitle(space), &found->second});
    }
    if (!unknown.empty()) sections.push_back({"Other Windows", &unknown});

    // One section says nothing about desktops: list by application instead.
    if (sections.size() < 2) return byApplication(groups);

    // Rows are large (each holds its window), so the list is sized once.
    std::size_t rowCount = groups.withoutWindows.empty() ? 0 : groups.withoutWindows.size() + 1;
    for (const auto& section : sections) rowCount += section.windows->size() + 1;
    std::vector<SidebarListRow> result;
    result.reserve(rowCount);
    SidebarListBuilder::appendApplicationsWithoutWindows(groups, result);
    for (const auto& section : sections) {
        result.push_back(SidebarListRow::header(section.title));
        for (Item* window : *section.windows) result.push_back(SidebarListRow::window(std::move(*window)));
    }
    return result;
}

}  // namespace

std::vector<SidebarListRow> rows(const SidebarApplicationGroups& groups, const std::vector<SpaceInfo>& spaces) {
    return rowsOf(groups, spaces);
}

std::vector<SidebarListRow> rows(SidebarApplicationGroups&& groups, const std::vector<SpaceInfo>& spaces) {
    return rowsOf(groups, spaces);
}

}  // namespace vindrel::SidebarSpaceGrouping
