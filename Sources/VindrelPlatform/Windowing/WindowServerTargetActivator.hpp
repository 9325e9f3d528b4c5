#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "VindrelPlatform/System/FrontProcessInterface.hpp"
#include "VindrelPlatform/Windowing/WindowServerTargetActivating.hpp"

namespace vindrel {

// Brings a window's own process to the front with that window as the target, and only while the window
// still belongs to the expected process. It keeps no connection state: the five front-process entry points
// are loaded once, all of them or none. A true answer means the request was delivered, never that the window
// holds focus (window activation verifies that). Created and used on the main thread.
class WindowServerTargetActivator final : public WindowServerTargetActivating {
public:
    // The flag the window server takes to treat the window as the activation's target.
    static constexpr std::uint32_t frontProcessOptions = 0x200;

    // A missing loader, or one that cannot load all five entry points, leaves the activator unavailable:
    // every activation then answers false.
    explicit WindowServerTargetActivator(const std::shared_ptr<FrontProcessLoader>& loader);

    bool isAvailable() const { return functions_ != nullptr; }

    // `shouldContinue` is asked twice: before the owner is read and just before the front request.
    bool activate(std::uint32_t windowID, std::int32_t processIdentifier,
                  const std::function<bool()>& shouldContinue) override;

private:
    std::shared_ptr<FrontProcessInterface> functions_;
    std::thread::id mainThread_;
};

}  // namespace vindrel
