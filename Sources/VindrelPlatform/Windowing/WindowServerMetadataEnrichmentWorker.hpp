#pragma once

#include <memory>
#include <vector>

#include "VindrelPlatform/System/AccessibilityInterface.hpp"
#include "VindrelPlatform/Windowing/RegistryAXCancellation.hpp"
#include "VindrelPlatform/Windowing/RegistryBlockingAXExecutor.hpp"
#include "VindrelPlatform/Windowing/WindowServerMetadataEnriching.hpp"

namespace vindrel {

// Joins window-server windows to the applications' Accessibility windows through the window-number lookup
// and reads their titles, roles and subroles. Each request is read on the executor for its process, one
// request after another.
class WindowServerMetadataEnrichmentWorker final : public WindowServerMetadataEnriching {
public:
    // The executor must outlive every enrichment the worker starts.
    WindowServerMetadataEnrichmentWorker(RegistryBlockingAXExecutor& executor,
                                         std::shared_ptr<AccessibilityInterface> accessibility);

    Task<WindowServerMetadataEnrichmentResult> enrich(std::vector<WindowServerMetadataRequest> requests,
                                                      NativeWindowIDProvider provider) override;

    // The blocking read of the requests, in order; it stops early once the cancellation is set. Executor
    // threads only.
    static WindowServerMetadataEnrichmentResult enrichSynchronously(AccessibilityInterface& accessibility,
                                                                    const std::vector<WindowServerMetadataRequest>& requests,
                                                                    const NativeWindowIDProvider& provider,
                                                                    const RegistryAXCancellation& cancellation);

    RegistryBlockingAXExecutor& executor() const { return *executor_; }

private:
    static Task<WindowServerMetadataEnrichmentResult> run(RegistryBlockingAXExecutor* executor,
                                                          std::shared_ptr<AccessibilityInterface> accessibility,
                                                          std::vector<WindowServerMetadataRequest> requests,
                                                          NativeWindowIDProvider provider);

    RegistryBlockingAXExecutor* executor_;
    std::shared_ptr<AccessibilityInterface> accessibility_;
};

}  // namespace vindrel
