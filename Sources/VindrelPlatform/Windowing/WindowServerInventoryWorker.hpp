#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "VindrelCore/Diagnostics/WindowQueryDiagnostics.hpp"
#include "VindrelCore/Support/Clock.hpp"
#include "VindrelCore/Support/Expected.hpp"
#include "VindrelCore/Support/SerialWorker.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/Windowing/WindowServerClientError.hpp"
#include "VindrelPlatform/Windowing/WindowServerInventoryTiming.hpp"
#include "VindrelPlatform/Windowing/WindowServerProviding.hpp"
#include "VindrelPlatform/Windowing/WindowServerQueryDeferral.hpp"

namespace vindrel {

using WindowServerInventoryResult = Expected<WindowServerInventory, WindowServerClientError>;
using WindowServerQueryResult = Expected<std::vector<WindowServerRawWindow>, WindowServerClientError>;

// Where every blocking window-server read runs: one at a time, first in, first out, on a serial worker and
// never on the main thread. Before a read is handed over, its task waits on the main executor while an
// animating panel defers reads, so the worker itself never sleeps. Each read is timed into the diagnostics
// trace it is given and, for inventories, into its timing record.
struct WindowServerInventoryWorker {
    std::shared_ptr<SerialWorker> serial;
    std::shared_ptr<WindowServerQueryDeferral> deferral;
    // The uptime the blocking call is timed on; must outlive the worker.
    const Clock* clock = &SystemClock::shared();

    // A cancelled task gets failure `inventoryFailed`; a failure that is not a window-server error, too.
    static Task<WindowServerInventoryResult> inventory(std::shared_ptr<WindowServerInventoryWorker> worker,
                                                       std::shared_ptr<WindowServerProviding> client,
                                                       std::optional<WindowQueryDiagnosticTrace> trace,
                                                       std::optional<WindowServerInventoryTiming> timing);
    // The same for a query of the given windows, failing with `queryFailed`.
    static Task<WindowServerQueryResult> query(std::shared_ptr<WindowServerInventoryWorker> worker,
                                               std::vector<std::uint32_t> windowIDs,
                                               std::shared_ptr<WindowServerProviding> client,
                                               std::optional<WindowQueryDiagnosticTrace> trace);
    // Waits while the deferral holds reads back, recording the deferral on the trace; false when the task was
    // cancelled meanwhile.
    static Task<bool> waitForAnimation(std::shared_ptr<WindowServerQueryDeferral> deferral,
                                       std::optional<WindowQueryDiagnosticTrace> trace);
};

}  // namespace vindrel
