#include "Support/WindowRegistryFixtures.hpp"

#include <utility>

namespace vindrel {
namespace test_support {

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

NativeWindowKey keyOf(const WindowRegistryWindowSeed& seed) { return *seed.nativeKey(); }

}  // namespace test_support
}  // namespace vindrel
