#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "VindrelCore/Support/Clock.hpp"
#include "VindrelPlatform/System/WindowServerLoader.hpp"
#include "VindrelPlatform/Windowing/WindowServerClientError.hpp"
#include "VindrelPlatform/Windowing/WindowServerProviding.hpp"

namespace vindrel {

// The one place that talks to the window server for tracking. A missing interface or entry point never stops
// the program: the client still exists, remembers what was missing, and every operation fails with a typed
// error. Immutable after construction, so its operations may run on any thread.
class WindowServerClient final : public WindowServerProviding {
public:
    struct Options {
        bool forceUnavailable = false;
        // A client without an event profile cannot start; the program's own clients always have one.
        bool withEventProfile = true;
    };

    WindowServerClient(WindowServerLoader& loader, Options options, const Clock& clock = SystemClock::shared());

    int resolvedSymbolCount() const override { return interface_ ? 17 : 0; }
    std::optional<int> eventProfileMajorVersion() const override;
    bool requiresCompatibilityProbe() const override { return requiresCompatibilityProbe_; }
    const std::vector<std::string>& missingSymbolNames() const { return missingSymbolNames_; }

    void start(WindowServerEventHandler events) override;
    void subscribe(const std::set<std::uint32_t>& windowIDs) override;
    WindowServerInventory inventory() override;
    std::vector<WindowServerRawWindow> query(const std::vector<std::uint32_t>& windowIDs) override;

    // The desktops described by the managed-display array: ordinary desktops numbered 1, 2, ... across displays.
    static WindowServerSpaceTopology spaceTopology(const nlohmann::json& displays);

private:
    std::uint32_t connectionOrThrow() const;

    const Clock& clock_;
    std::shared_ptr<WindowServerInterface> interface_;
    std::vector<std::string> missingSymbolNames_;
    std::optional<WindowServerEventProfile> eventProfile_;
    int systemMajorVersion_ = 0;
    bool requiresCompatibilityProbe_ = true;
};

}  // namespace vindrel
