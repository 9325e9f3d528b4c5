#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VindrelCore/Domain/Windowing/WindowRegistryState.hpp"

namespace vindrel {

// Reads (and, for set-up only, writes) what the registry state keeps private.
struct WindowRegistryStateInspector {
    static std::uint64_t currentFocusSequence(const WindowRegistryState& state) { return state.currentFocusSequence_; }
    static std::optional<std::uint64_t> nodeTombstone(const WindowRegistryState& state, const WindowNodeID& node);
    static std::optional<std::uint64_t> nativeTombstone(const WindowRegistryState& state, const NativeWindowKey& key);
    static std::optional<std::uint64_t> processTombstone(const WindowRegistryState& state, const ProcessInstanceID& id);
    // How many node and native-key stamps the state holds.
    static std::size_t nodeTombstoneCount(const WindowRegistryState& state) { return state.nodeTombstones_.size(); }
    static std::size_t nativeTombstoneCount(const WindowRegistryState& state) { return state.nativeTombstones_.size(); }
    static std::size_t processTombstoneCount(const WindowRegistryState& state) { return state.processTombstones_.size(); }
    static WindowActivityLedger& ledger(WindowRegistryState& state) { return state.activityLedger_; }
    // Every broken invariant of the window maps, one line each; empty when all hold.
    static std::vector<std::string> invariantViolations(const WindowRegistryState& state);
};

namespace test_support {

// A process instance launched at a time derived from its pid, so equal arguments give equal instances.
ProcessInstanceID testProcess(std::int32_t pid, std::string bundleIdentifier = "org.example.app");
WindowNodeID testNode(std::uint64_t number);
Date testDate(double secondsSince1970);
ApplicationRecord testApplication(const ProcessInstanceID& process, std::string name = "App");
// An ordinary, on-screen window-server seed observed at 1000 s, titled "Window <number>".
WindowRegistryWindowSeed testSeed(const ProcessInstanceID& process, std::int64_t windowNumber, std::uint64_t node);
NativeWindowKey keyOf(const WindowRegistryWindowSeed& seed);

// One registry state fed with events; `apply(payload)` stamps the next sequence above every one seen.
// Fresh node identifiers are Uuid::fromInteger(firstFreshNode), +1, ...
class RegistryDriver {
public:
    static constexpr std::uint64_t firstFreshNode = 0x100000;

    explicit RegistryDriver(WindowActivityLedger ledger = {});

    WindowRegistryMutation apply(WindowRegistryEvent::Payload payload);
    WindowRegistryMutation apply(std::uint64_t sequence, WindowRegistryEvent::Payload payload);
    WindowRegistrySnapshot snapshot() const { return state.snapshot(testDate(5000)); }
    std::vector<WindowNodeID> windowNodes() const;

    WindowRegistryState state;
};

// Collects producer-contract breaches instead of asserting, while it lives.
class ScopedProducerContractBreaches {
public:
    ScopedProducerContractBreaches();
    ~ScopedProducerContractBreaches();
    ScopedProducerContractBreaches(const ScopedProducerContractBreaches&) = delete;
    ScopedProducerContractBreaches& operator=(const ScopedProducerContractBreaches&) = delete;
    const std::vector<std::string>& messages() const { return *messages_; }

private:
    std::shared_ptr<std::vector<std::string>> messages_;
    WindowRegistryState::ProducerContractHandler previous_;
};

}  // namespace test_support
}  // namespace vindrel
