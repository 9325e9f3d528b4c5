#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "VindrelPlatform/Windowing/WindowServerCallbackBridge.hpp"
#include "VindrelPlatform/Windowing/WindowServerRawWindow.hpp"

namespace vindrel {

// How the registry holds its window-server client: read-only facts and blocking operations that throw
// WindowServerClientError.
class WindowServerProviding {
public:
    virtual ~WindowServerProviding() = default;
    // 17 when every entry point resolved, else 0.
    virtual int resolvedSymbolCount() const = 0;
    virtual std::optional<int> eventProfileMajorVersion() const = 0;
    virtual bool requiresCompatibilityProbe() const = 0;

    // The handler is called on the window server's delivery thread.
    virtual void start(WindowServerEventHandler events) = 0;
    virtual void subscribe(const std::set<std::uint32_t>& windowIDs) = 0;
    virtual WindowServerInventory inventory() = 0;
    virtual std::vector<WindowServerRawWindow> query(const std::vector<std::uint32_t>& windowIDs) = 0;
};

}  // namespace vindrel
