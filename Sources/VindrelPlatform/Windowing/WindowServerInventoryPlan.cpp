/*
 * Filters raw windows down to the owned ones, resolves each to a top-level window, seeds the
 * top-level ones and then sorts every owned window by what became of its top-level window. All of
 * it happens once, in the constructor. The seeding loop has to finish before the last loop starts,
 * because a child may be listed ahead of its parent and the last loop asks which parents were
 * seeded.
 */
#include "VindrelPlatform/Windowing/WindowServerInventoryPlan.hpp"

#include <unordered_map>

#include "VindrelCore/Support/Logger.hpp"
#include "VindrelPlatform/Windowing/WindowServerWindowTopology.hpp"

namespace vindrel {
namespace {

using Topology = WindowServerWindowTopology;

// Changed windows and processes are rejected first, whatever their application. After that the
// process must be a known application that is regular or is this program itself. Since an unknown
// process never passes, the seeding loop can look applications up with at().
bool isOwned(const WindowServerRawWindow& window, const WindowServerInventoryPlan::Input& input) {
    if (input.changedWindowIDs.contains(window.windowID) || input.changedProcessIDs.contains(window.processIdentifier))
        return false;
    const auto application = input.applicationsByPID.find(window.processIdentifier);
    if (application == input.applicationsByPID.end()) return false;
    return application->second.second.isRegular || window.processIdentifier == input.ownProcessIdentifier;
}

// The inventory's windows without the earlier records of a number listed twice.
std::vector<const WindowServerRawWindow*> latestRecords(const std::vector<WindowServerRawWindow>& windows) {
    // The first pass leaves the last index of each number, the second keeps only the record at
    // that index. Numbers 7, 9, 7 give 7 at 2 and 9 at 1, so records 1 and 2 remain, still in
    // inventory order.
    std::unordered_map<std::uint32_t, std::size_t> lastIndex;
    lastIndex.reserve(windows.size());
    for (std::size_t index = 0; index < windows.size(); ++index) lastIndex[windows[index].windowID] = index;
    // Points into the caller's vector, which must stay unchanged while the result is in use.
    std::vector<const WindowServerRawWindow*> latest;
    latest.reserve(windows.size());
    for (std::size_t index = 0; index < windows.size(); ++index)
        if (lastIndex[windows[index].windowID] == index) latest.push_back(&windows[index]);
    if (latest.size() != windows.size())
        Logger("WindowServerRegistry").debug("Window inventory repeats a window number; its later record counts");
    return latest;
}

// Falls from the strongest evidence to the weakest: Accessibility metadata, the state the registry
// already holds, the window's tags, then a count. With nothing else to go on, a process's single
// top-level window is ordinary, while two or more are all left unclassified until a later read
// decides.
WindowPresentationState presentationState(const WindowServerAXMetadata* metadata, const WindowRegistryWindow* known,
                                          const WindowServerRawWindow& window, std::size_t topLevelWindowsOfProcess) {
    if (metadata) return metadata->presentationState;
    if (known) return known->presentationState;
    if (Topology::isTaggedPhantom(window)) return WindowPresentationState::phantom;
    if (topLevelWindowsOfProcess > 1) return WindowPresentationState::unclassified;
    return WindowPresentationState::ordinary;
}

}  // namespace

WindowServerInventoryPlan::WindowServerInventoryPlan(const Input& input, const WindowServerSeedLookups& lookups,
                                                     const UuidGenerator& makeNodeID) {
    for (const WindowServerRawWindow* window : latestRecords(input.windows))
        if (isOwned(*window, input)) ownedWindows.push_back(*window);
    // Resolved among the owned windows only, so a window filtered out above cannot become anyone's
    // top-level window.
    canonicalWindowIDs = Topology::canonicalWindowIDs(ownedWindows);

    // Counted in full before seeding, because the first seed of a process already needs the final
    // number. Own windows that are ignored below count as well.
    std::unordered_map<std::int32_t, std::size_t> topLevelCount;
    for (const WindowServerRawWindow& window : ownedWindows)
        if (Topology::isTopLevel(window)) ++topLevelCount[window.processIdentifier];

    std::set<std::uint32_t> seeded;
    seeds.reserve(ownedWindows.size());
    for (const WindowServerRawWindow& window : ownedWindows) {
        if (!Topology::isTopLevel(window)) continue;
        const auto allowedTitle = input.allowedOwnWindowTitlesByID.find(window.windowID);
        const bool hasAllowedTitle = allowedTitle != input.allowedOwnWindowTitlesByID.end();
        // One of this program's own windows is seeded only if its number or its title is allowed.
        // Otherwise it is noted as ignored, and the last loop treats its children the same way.
        if (window.processIdentifier == input.ownProcessIdentifier && !hasAllowedTitle &&
            !input.allowedOwnWindowTitles.contains(window.title)) {
            identities.ignoredOwnWindowIDs.insert(window.windowID);
            continue;
        }
        const auto& [instance, application] = input.applicationsByPID.at(window.processIdentifier);
        seeded.insert(window.windowID);
        const NativeWindowKey key{instance, static_cast<std::int64_t>(window.windowID)};
        identities.nativeKeyByWindowID.emplace(window.windowID, key);

        const WindowServerAXMetadata* metadata = lookups.metadata ? lookups.metadata(key) : nullptr;
        // Reusing the known node keeps a window's identity from one inventory to the next; the
        // generator is called only for a native key without a node.
        std::optional<WindowNodeID> known = lookups.nodeID ? lookups.nodeID(key) : std::nullopt;
        const WindowNodeID node = known ? *known : WindowNodeID{makeNodeID()};

        // The window server's title wins, then the title allowed for this window number, then the
        // Accessibility title. If none applies the title stays empty.
        std::string title;
        if (!window.title.empty()) {
            title = window.title;
        } else if (hasAllowedTitle) {
            title = allowedTitle->second;
        } else if (metadata) {
            title = metadata->title;
        }
        // The registry has a record only for a node it holds, and it is needed only when no metadata decides.
        const WindowRegistryWindow* record = !metadata && known && lookups.window ? lookups.window(node) : nullptr;
        const WindowPresentationState state =
            presentationState(metadata, record, window, topLevelCount[window.processIdentifier]);

        seeds.push_back(Topology::seed(window, application,
                                       {node, instance, std::move(title), window.spaceIDs, state},
                                       input.displays, input.observedAt));
    }

    // If child 11 maps to top-level 10 and 10 was seeded, 11 is recorded under 10 and subscribed.
    // If 10 was an ignored own window, 11 is ignored too. A window that maps to nothing is noted
    // as belonging to no application window.
    for (const WindowServerRawWindow& window : ownedWindows) {
        const auto canonical = canonicalWindowIDs.find(window.windowID);
        if (canonical == canonicalWindowIDs.end()) {
            identities.nonApplicationWindowIDs.insert(window.windowID);
        } else if (seeded.contains(canonical->second)) {
            identities.canonicalWindowIDByObservedWindowID.emplace(window.windowID, canonical->second);
            subscribedWindowIDs.insert(window.windowID);
        } else if (window.processIdentifier == input.ownProcessIdentifier) {
            identities.ignoredOwnWindowIDs.insert(window.windowID);
        }
    }
}

}  // namespace vindrel
