/*
 * Builds window items and index snapshots with fixed dates, so that equal arguments give equal
 * timestamps. Numbers passed in are reused for identity, names and window number, which keeps the
 * fields of an item consistent.
 */
#include "Support/SwitcherFixtures.hpp"

#include <set>

#include "Support/WindowRegistryFixtures.hpp"

namespace vindrel::test_support {

WindowItem switcherWindow(std::uint64_t node, std::string title, std::optional<std::uint64_t> focusSequence,
                          std::int32_t pid) {
    const ProcessInstanceID process = testProcess(pid, "org.example.app" + std::to_string(pid));
    WindowItem item;
    item.identity.nodeID = testNode(node);
    item.identity.processInstanceID = process;
    item.identity.bundleIdentifier = process.bundleIdentifier;
    item.identity.processIdentifier = pid;
    item.identity.windowNumber = static_cast<std::int64_t>(node);
    // The title is copied here because it is moved into the item's own title below.
    item.identity.fallbackTitle = title;
    item.applicationName = "App " + std::to_string(pid);
    item.title = std::move(title);
    item.focusSequence = focusSequence;
    item.lastSeenAt = testDate(1000);
    return item;
}

WindowIndexSnapshot readySnapshot(std::vector<WindowItem> windows) {
    WindowIndexSnapshot snapshot;
    snapshot.generatedAt = testDate(5000);
    snapshot.accessibilityTrusted = true;
    snapshot.windowEngineStatus = WindowEngineStatus::ready();
    std::set<std::int32_t> seen;
    for (const WindowItem& window : windows) {
        const auto& process = window.identity.processInstanceID;
        // Only the first window of a process adds an application: windows of processes 100, 100
        // and 101 yield two records, in that order. Windows without a process add none.
        if (process && seen.insert(process->processIdentifier).second)
            snapshot.applications.push_back(testApplication(*process, window.applicationName));
    }
    snapshot.windows = std::move(windows);
    return snapshot;
}

}  // namespace vindrel::test_support
