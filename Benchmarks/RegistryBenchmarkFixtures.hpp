#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "VindrelCore/Domain/Windowing/WindowRegistryWindowSeed.hpp"

namespace vindrel::benchmarks {

// Process `index` of a benchmark desktop, launched at a fixed date so equal indexes give equal instances.
inline ProcessInstanceID registryProcess(int index) {
    return ProcessInstanceID("org.example.app" + std::to_string(index), 1000 + index,
                             Date::fromSecondsSince1970(1.7e9 + index));
}

// Window `window` of process `process`: an ordinary on-screen window-server window with a typical title.
inline WindowRegistryWindowSeed registrySeed(int process, int window, std::set<std::uint64_t> spaceIDs = {1}) {
    WindowRegistryWindowSeed seed;
    seed.nodeID = WindowNodeID{Uuid::fromInteger(static_cast<std::uint64_t>(process * 1000 + window + 1))};
    seed.processInstanceID = registryProcess(process);
    seed.nativeWindowNumber = process * 1000 + window + 1;
    seed.applicationName = "Application " + std::to_string(process);
    seed.title = "Document " + std::to_string(window) + " — Project notes";
    seed.frame = WindowFrame{10.0 * window, 20.0 * window, 1200, 800};
    seed.display = DisplayInfo{1, WindowFrame{0, 0, 2560, 1440}, true};
    seed.source = WindowItemSource::windowServer;
    seed.isOnScreen = true;
    seed.spaceIDs = std::move(spaceIDs);
    seed.observedAt = Date::fromSecondsSince1970(1.7e9 + 3600);
    return seed;
}

}  // namespace vindrel::benchmarks
