#pragma once

#include <cstdint>
#include <string>

#include "VindrelCore/Domain/Models/ApplicationRecord.hpp"
#include "VindrelCore/Domain/Windowing/WindowRegistryWindowSeed.hpp"

namespace vindrel::test_support {

// A process instance launched at a time derived from its pid, so equal arguments give equal instances.
ProcessInstanceID testProcess(std::int32_t pid, std::string bundleIdentifier = "org.example.app");
WindowNodeID testNode(std::uint64_t number);
Date testDate(double secondsSince1970);
ApplicationRecord testApplication(const ProcessInstanceID& process, std::string name = "App");
// An ordinary, on-screen window-server seed observed at 1000 s, titled "Window <number>".
WindowRegistryWindowSeed testSeed(const ProcessInstanceID& process, std::int64_t windowNumber, std::uint64_t node);
NativeWindowKey keyOf(const WindowRegistryWindowSeed& seed);

}  // namespace vindrel::test_support
