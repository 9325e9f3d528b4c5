#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "VindrelPlatform/System/WindowServerInterface.hpp"

namespace vindrel {

// What opening the window-server interface found: the interface when every entry point resolved,
// otherwise the missing names ("SkyLight" when the library itself is missing, else the first entry point
// that did not resolve); always the running system's major version and the versions whose notifications
// are known to arrive without a probe.
struct WindowServerLoad {
    std::shared_ptr<WindowServerInterface> interface;
    std::vector<std::string> missingNames;
    int systemMajorVersion = 0;
    std::set<int> versionsWithProvenEvents;
};

class WindowServerLoader {
public:
    virtual ~WindowServerLoader() = default;
    // Each call opens the interface afresh (a recovery makes a new client).
    virtual WindowServerLoad load() = 0;
};

}  // namespace vindrel
