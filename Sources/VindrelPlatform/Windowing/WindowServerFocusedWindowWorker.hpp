#pragma once

#include <memory>

#include "VindrelPlatform/System/AccessibilityInterface.hpp"
#include "VindrelPlatform/System/WindowListInterface.hpp"
#include "VindrelPlatform/Windowing/RegistryBlockingAXExecutor.hpp"
#include "VindrelPlatform/Windowing/WindowServerFocusedWindowReading.hpp"

namespace vindrel {

// Reads a process's focused window through the Accessibility interface on the focus executor
// ("Vindrel.AXFocus"), one read per process at a time, and reports what the focus evidence resolves to.
class WindowServerFocusedWindowWorker final : public WindowServerFocusedWindowReading {
public:
    // The executor and the interfaces must outlive every read.
    WindowServerFocusedWindowWorker(RegistryBlockingAXExecutor& executor,
                                    std::shared_ptr<AccessibilityInterface> accessibility,
                                    std::shared_ptr<WindowListInterface> windowList);

    Task<std::optional<RegistryFocusedWindowSample>> readFocus(std::int32_t processIdentifier,
                                                               NativeWindowIDProvider provider) override;

    RegistryBlockingAXExecutor& executor() const { return *executor_; }

private:
    RegistryBlockingAXExecutor* executor_;
    std::shared_ptr<AccessibilityInterface> accessibility_;
    std::shared_ptr<WindowListInterface> windowList_;
};

}  // namespace vindrel
