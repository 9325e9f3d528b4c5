/*
 * Turns raw window records into seeds by checking each against several sources in turn: the
 * identity index, the caller's targets, the registry record and the running application. The first
 * disagreement drops that window and leaves the others alone, so the result may be partial or
 * empty. A surviving window keeps the desktops of its registry record, while its title and state
 * may come from newer sources, before WindowServerWindowTopology builds the seed.
 */
#include "VindrelPlatform/Windowing/WindowServerWindowStatePlan.hpp"

#include "VindrelPlatform/Windowing/RegistryProcessIdentityPolicy.hpp"
#include "VindrelPlatform/Windowing/WindowServerWindowTopology.hpp"

#include <unordered_map>

namespace vindrel {

WindowServerWindowStatePlan::WindowServerWindowStatePlan(
    const std::vector<WindowServerRawWindow>& windows, const std::map<std::uint32_t, WindowNodeID>& targets,
    const WindowServerIdentityIndex& identities,
    const std::function<std::optional<ApplicationRecord>(std::int32_t)>& application, std::int32_t ownProcessIdentifier,
    const std::vector<DisplayInfo>& displays, const Date& observedAt, const WindowServerSeedLookups& lookups) {
    // One record per process for the whole pass: asking for it reads every window of the desktop, and a process
    // with a thousand windows would otherwise be asked a thousand times.
    std::unordered_map<std::int32_t, std::optional<ApplicationRecord>> records;
    const auto recordOf = [&](std::int32_t processIdentifier) -> const std::optional<ApplicationRecord>& {
        auto found = records.find(processIdentifier);
        // A process without an application is cached as nullopt, so it too is asked for once.
        // References into an unordered_map survive later insertions, so the returned one stays
        // valid for the pass.
        if (found == records.end())
            found = records.emplace(processIdentifier, application ? application(processIdentifier) : std::nullopt).first;
        return found->second;
    };
    for (const WindowServerRawWindow& window : windows) {
        if (!WindowServerWindowTopology::isTopLevel(window)) continue;
        const auto key = identities.nativeKeyForCanonical(window.windowID);
        if (!key || key->processInstanceID.processIdentifier != window.processIdentifier) continue;
        const auto node = lookups.nodeID ? lookups.nodeID(*key) : std::nullopt;
        const auto target = targets.find(window.windowID);
        // The index and the query must name the same node; a window now indexed under another node
        // is not seeded for the old one.
        if (!node || target == targets.end() || target->second != *node) continue;
        const WindowRegistryWindow* record = lookups.window ? lookups.window(*node) : nullptr;
        if (!record) continue;
        const auto& running = recordOf(window.processIdentifier);
        if (!running || running->processIdentifier != window.processIdentifier) continue;
        // Only regular applications count, except for this process itself, whose windows pass
        // whatever its kind.
        if (window.processIdentifier != ownProcessIdentifier && !running->isRegular) continue;
        // The instance must still be this run of the application.
        const ProcessInstanceID& instance = key->processInstanceID;
        if (!RegistryProcessIdentityPolicy::bundleIdentifiersAgree(instance.bundleIdentifier, running->bundleIdentifier) ||
            !RegistryProcessIdentityPolicy::launchDatesAgree(instance.launchedAt, running->launchDate))
            continue;

        const WindowServerAXMetadata* metadata = lookups.metadata ? lookups.metadata(*key) : nullptr;
        // Metadata decides once the raw title is empty, even with an empty title of its own: raw
        // "" and metadata "" give "" though the record says "Notes".
        std::string title = !window.title.empty() ? window.title : metadata ? metadata->title : record->title;
        const WindowPresentationState state = metadata ? metadata->presentationState : record->presentationState;
        seeds.push_back(WindowServerWindowTopology::seed(window, *running,
                                                         {*node, instance, std::move(title), record->spaceIDs, state},
                                                         displays, observedAt));
        seededWindowIDs.insert(window.windowID);
    }
}

}  // namespace vindrel
