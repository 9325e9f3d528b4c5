/*
 * Classifies raw window records by their level, parent, frame and flag bits, folds child windows
 * onto their top-level window, and fills in registry seeds. canonicalWindowIDs first indexes the
 * list by window number, then walks each window's parents until isTopLevel accepts one or the
 * chain breaks; childrenByParentID inverts its result. Nothing is kept between calls.
 */
#include "VindrelPlatform/Windowing/WindowServerWindowTopology.hpp"

#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "VindrelCore/Domain/Models/DisplayResolver.hpp"
#include "VindrelCore/Support/Logger.hpp"

namespace vindrel {

bool WindowServerWindowTopology::isTopLevel(const WindowServerRawWindow& window) {
    const WindowFrame& frame = window.frame;
    // The size comparisons alone would reject a NaN but let an infinite value through, and would
    // never look at x and y.
    const bool finite = std::isfinite(frame.x) && std::isfinite(frame.y) && std::isfinite(frame.width) &&
                        std::isfinite(frame.height);
    return window.parentWindowID == 0 && window.level == 0 && finite && frame.width > 1 && frame.height > 1;
}

bool WindowServerWindowTopology::isMinimized(const WindowServerRawWindow& window) {
    return ((window.tags >> 60) & 1U) != 0;
}

bool WindowServerWindowTopology::isOnScreen(const WindowServerRawWindow& window) {
    return (window.attributes & 0x2U) != 0;
}

// Both bits matter: tags 6 (binary 110) match, tags 7 (binary 111) do not.
bool WindowServerWindowTopology::isTaggedPhantom(const WindowServerRawWindow& window) { return (window.tags & 3U) == 2; }

std::map<std::uint32_t, std::uint32_t> WindowServerWindowTopology::canonicalWindowIDs(
    const std::vector<WindowServerRawWindow>& windows) {
    std::unordered_map<std::uint32_t, const WindowServerRawWindow*> index;
    index.reserve(windows.size());
    bool repeated = false;
    for (const WindowServerRawWindow& window : windows) {
        auto [slot, inserted] = index.try_emplace(window.windowID, &window);
        if (!inserted) {
            // The walk below starts from the index, not from the listed record, so both entries of
            // a repeated number follow the later record.
            slot->second = &window;
            repeated = true;
        }
    }
    if (repeated) Logger("WindowServerRegistry").debug("Window list repeats a window number; its later record counts");

    std::map<std::uint32_t, std::uint32_t> canonical;
    std::unordered_set<std::uint32_t> visited;
    for (const auto& listed : windows) {
        // With 30 a child of 20, and 20 a child of the top-level 10, all in one process, the
        // result maps 30, 20 and 10 itself to 10.
        const WindowServerRawWindow* current = index.at(listed.windowID);
        visited.clear();
        for (;;) {
            if (isTopLevel(*current)) {
                canonical[listed.windowID] = current->windowID;
                break;
            }
            // A root that is not top-level, for example on another level, leaves the listed window
            // without an entry.
            if (current->parentWindowID == 0) break;
            // A window met twice means a cycle: with 5 under 6 and 6 under 5, the walk from 5
            // stops on its second visit to 5.
            if (!visited.insert(current->windowID).second) break;
            const auto parent = index.find(current->parentWindowID);
            if (parent == index.end() || parent->second->processIdentifier != current->processIdentifier) break;
            current = parent->second;
        }
    }
    return canonical;
}

std::map<std::uint32_t, std::set<std::int64_t>> WindowServerWindowTopology::childrenByParentID(
    const std::map<std::uint32_t, std::uint32_t>& canonicalWindowIDs) {
    std::map<std::uint32_t, std::set<std::int64_t>> children;
    // Top-level windows map to themselves and are skipped, so one without children gets no entry.
    for (const auto& [window, parent] : canonicalWindowIDs)
        if (window != parent) children[parent].insert(static_cast<std::int64_t>(window));
    return children;
}

WindowRegistryWindowSeed WindowServerWindowTopology::seed(const WindowServerRawWindow& window,
                                                          const ApplicationRecord& application,
                                                          SeedDecisions decisions,
                                                          const std::vector<DisplayInfo>& displays,
                                                          const Date& observedAt) {
    WindowRegistryWindowSeed seed;
    seed.nodeID = decisions.nodeID;
    seed.processInstanceID = std::move(decisions.processInstanceID);
    seed.nativeWindowNumber = static_cast<std::int64_t>(window.windowID);
    seed.applicationName = application.localizedName;
    seed.title = std::move(decisions.title);
    seed.frame = window.frame;
    seed.display = DisplayResolver::display(window.frame, displays);
    seed.source = WindowItemSource::windowServer;
    seed.isMinimized = isMinimized(window);
    // Hiding is a state of the whole application, so it is not read from the window's own flags.
    seed.isHidden = application.isHidden;
    seed.isOnScreen = isOnScreen(window);
    seed.spaceIDs = std::move(decisions.spaceIDs);
    seed.presentationState = decisions.presentationState;
    seed.observedAt = observedAt;
    return seed;
}

}  // namespace vindrel
