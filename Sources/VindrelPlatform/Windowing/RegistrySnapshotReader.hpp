#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "VindrelPlatform/System/WindowListInterface.hpp"

namespace vindrel {

// Reads the window server's public on-screen window list. Blocking: runs on Accessibility executor threads.
struct RegistrySnapshotReader {
    // The numbers of the process's normal-layer windows on screen, frontmost first, in the list's own
    // order (nothing sorted or merged). An entry whose owner, layer or number is missing or not a number is
    // dropped; a list that cannot be read, or is not a list of dictionaries, gives the empty list.
    static std::vector<std::int64_t> frontToBackOnScreenWindowNumbers(WindowListInterface& windowList,
                                                                      std::int32_t processIdentifier);
    // The same filter over a list already read.
    static std::vector<std::int64_t> frontToBackOnScreenWindowNumbers(const nlohmann::json& windowInfo,
                                                                      std::int32_t processIdentifier);
};

}  // namespace vindrel
