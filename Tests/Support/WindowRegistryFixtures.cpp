/*
 * Supplies registry tests with predictable input, a driver for one registry state and a view of
 * that state's private maps. Nodes, dates and processes are computed from plain numbers, so a test
 * can name an expected value without reading it back first. Payloads go through RegistryDriver,
 * which numbers and applies them; the test then looks at the returned mutation, a snapshot or the
 * inspector's answers. The contract handler is set through a static function, so it is shared by
 * all drivers.
 */
#include "Support/WindowRegistryFixtures.hpp"

#include <memory>
#include <utility>

namespace vindrel {

std::optional<std::uint64_t> WindowRegistryStateInspector::nodeTombstone(const WindowRegistryState& state,
                                                                         const WindowNodeID& node) {
    return state.nodeTombstones_.stamp(node);
}

std::optional<std::uint64_t> WindowRegistryStateInspector::nativeTombstone(const WindowRegistryState& state,
                                                                           const NativeWindowKey& key) {
    return state.nativeTombstones_.stamp(key);
}

std::optional<std::uint64_t> WindowRegistryStateInspector::processTombstone(const WindowRegistryState& state,
                                                                            const ProcessInstanceID& id) {
    return state.processTombstones_.stamp(id);
}

// Walks from each window to its native key and back to the node. An entry can add more than one
// line, since a wrong node does not stop the key checks.
std::vector<std::string> WindowRegistryStateInspector::invariantViolations(const WindowRegistryState& state) {
    std::vector<std::string> violations;
    for (const auto& [node, window] : state.windowsByNodeID_) {
        const std::string name = node.rawValue.uuidString();
        if (!(window.nodeID == node)) violations.push_back(name + " is stored under another node");
        const auto key = window.nativeKey();
        if (!key) {
            // Without a key there is nothing to look up, so the mapping check is skipped for this
            // window.
            violations.push_back(name + " has no native window number");
            continue;
        }
        const auto mapped = state.nodeIDByNativeKey_.find(*key);
        if (mapped == state.nodeIDByNativeKey_.end() || !(mapped->second == node))
            violations.push_back(name + " is not the node mapped by its native key");
    }
    // The loop starts from windows and cannot see a key left behind by a removed one. Two windows
    // with three keys pass the loop and are reported here as "native keys map 3 nodes for 2
    // windows".
    if (state.nodeIDByNativeKey_.size() != state.windowsByNodeID_.size())
        violations.push_back("native keys map " + std::to_string(state.nodeIDByNativeKey_.size()) + " nodes for " +
                             std::to_string(state.windowsByNodeID_.size()) + " windows");
    return violations;
}

namespace test_support {

// The launch time is 100 s plus the pid, so pid 42 gives 142 s.
ProcessInstanceID testProcess(std::int32_t pid, std::string bundleIdentifier) {
    return ProcessInstanceID(std::move(bundleIdentifier), pid, testDate(100.0 + pid));
}

WindowNodeID testNode(std::uint64_t number) { return WindowNodeID{Uuid::fromInteger(number)}; }

Date testDate(double secondsSince1970) { return Date::fromSecondsSince1970(secondsSince1970); }

ApplicationRecord testApplication(const ProcessInstanceID& process, std::string name) {
    ApplicationRecord record;
    record.bundleIdentifier = process.bundleIdentifier;
    record.processIdentifier = process.processIdentifier;
    record.localizedName = std::move(name);
    record.isRegular = true;
    record.launchDate = process.launchedAt;
    return record;
}

// The window number and the node are independent, so a test can give one native window to two
// nodes in turn.
WindowRegistryWindowSeed testSeed(const ProcessInstanceID& process, std::int64_t windowNumber, std::uint64_t node) {
    WindowRegistryWindowSeed seed;
    seed.nodeID = testNode(node);
    seed.processInstanceID = process;
    seed.nativeWindowNumber = windowNumber;
    seed.applicationName = "App";
    seed.title = "Window " + std::to_string(windowNumber);
    seed.frame = WindowFrame{0, 0, 800, 600};
    seed.source = WindowItemSource::windowServer;
    seed.isOnScreen = true;
    seed.presentationState = WindowPresentationState::ordinary;
    seed.observedAt = testDate(1000);
    return seed;
}

// The seed must have a native key, because the optional is dereferenced unchecked.
NativeWindowKey keyOf(const WindowRegistryWindowSeed& seed) { return *seed.nativeKey(); }

RegistryDriver::RegistryDriver(WindowActivityLedger ledger)
    : state(std::move(ledger), sequentialUuidGenerator(firstFreshNode)) {}

// If the latest sequence is 7, this event gets 8. The other overload takes the number as given,
// which lets a test send old or repeated ones.
WindowRegistryMutation RegistryDriver::apply(WindowRegistryEvent::Payload payload) {
    return apply(state.latestEventSequence() + 1, std::move(payload));
}

WindowRegistryMutation RegistryDriver::apply(std::uint64_t sequence, WindowRegistryEvent::Payload payload) {
    return state.apply(WindowRegistryEvent{sequence, std::move(payload)});
}

std::vector<WindowNodeID> RegistryDriver::windowNodes() const {
    std::vector<WindowNodeID> nodes;
    for (const auto& window : snapshot().windows) nodes.push_back(window.nodeID);
    return nodes;
}

// The handler holds its own reference to the list, so the list outlives this object if a copy of
// the handler does.
ScopedProducerContractBreaches::ScopedProducerContractBreaches()
    : messages_(std::make_shared<std::vector<std::string>>()) {
    previous_ = WindowRegistryState::setProducerContractHandler(
        [messages = messages_](std::string_view message) { messages->emplace_back(message); });
}

// Puts back the handler found at construction, so nested objects must be destroyed in reverse
// order.
ScopedProducerContractBreaches::~ScopedProducerContractBreaches() {
    WindowRegistryState::setProducerContractHandler(std::move(previous_));
}

}  // namespace test_support
}  // namespace vindrel
