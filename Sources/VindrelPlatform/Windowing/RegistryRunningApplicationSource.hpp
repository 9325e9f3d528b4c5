#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VindrelCore/Domain/Models/ApplicationRecord.hpp"
#include "VindrelPlatform/System/RunningApplicationInfo.hpp"
#include "VindrelPlatform/System/WorkspaceInterface.hpp"

namespace vindrel {

// One running application that counts for the registry.
struct RegistryRunningApplicationSnapshot {
    ApplicationRecord record;
    // Where the system says the application lives; only carried, never opened or used to build a path.
    std::optional<std::string> bundleURL;

    bool operator==(const RegistryRunningApplicationSnapshot&) const = default;
};

// Where the registry learns which applications run. An application counts when its pid is 1 or more and
// it is regular or an accessory; background-only ones never count. Terminated ones still listed are not
// filtered here.
struct RegistryRunningApplicationSource {
    // Every application that counts, in the workspace's order.
    std::function<std::vector<RegistryRunningApplicationSnapshot>()> allApplicationsProvider;
    // The application with this pid, when it runs and counts.
    std::function<std::optional<RegistryRunningApplicationSnapshot>(std::int32_t)> applicationProvider;

    // The production source over the workspace; main thread, like the workspace's list.
    static RegistryRunningApplicationSource workspace(std::shared_ptr<WorkspaceInterface> workspace);
    // The registry's record of one running application, with its name fallbacks.
    static ApplicationRecord record(const RunningApplicationInfo& application);
    // The application's snapshot when it counts.
    static std::optional<RegistryRunningApplicationSnapshot> snapshot(const RunningApplicationInfo& application);
};

}  // namespace vindrel
