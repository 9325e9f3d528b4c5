#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VindrelCore/Domain/Models/WindowIndexSnapshot.hpp"
#include "VindrelCore/Domain/Models/WindowItem.hpp"

namespace vindrel::test_support {

// A registry window as the switcher lists it: node `node`, window number `node`, process `pid` of
// "org.example.app<pid>", application "App <pid>", on the current desktop and no display.
WindowItem switcherWindow(std::uint64_t node, std::string title, std::optional<std::uint64_t> focusSequence,
                          std::int32_t pid = 100);
// A ready, trusted snapshot of the windows, with a regular application record for each of their processes.
WindowIndexSnapshot readySnapshot(std::vector<WindowItem> windows);

}  // namespace vindrel::test_support
