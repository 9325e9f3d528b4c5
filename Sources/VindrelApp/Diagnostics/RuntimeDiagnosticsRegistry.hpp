#pragma once

#include <cstdint>
#include <optional>

#include "VindrelCore/Domain/Windowing/WindowRegistrySnapshot.hpp"
#include "VindrelCore/Support/Date.hpp"

namespace vindrel {

// What the runtime diagnostics read of the window registry, bound to the registry service by the
// application. Main thread.
class RuntimeDiagnosticsRegistry {
public:
    virtual ~RuntimeDiagnosticsRegistry() = default;
    virtual WindowRegistrySnapshot currentRegistrySnapshot() = 0;
    // Entries of the window-activity ledger.
    virtual std::int64_t activityEntryCount() = 0;
    virtual std::optional<std::int64_t> windowEngineResolvedSymbolCount() = 0;
    virtual std::optional<std::int64_t> windowEngineSubscribedWindowCount() = 0;
    virtual std::optional<std::int64_t> windowEngineEventProfileMajorVersion() = 0;
    virtual bool windowEngineUsesRuntimeEventProbe() = 0;
    virtual std::optional<Date> windowEngineLastSuccessfulInventoryAt() = 0;
    virtual std::optional<Date> windowEngineLastEventAt() = 0;
};

}  // namespace vindrel
