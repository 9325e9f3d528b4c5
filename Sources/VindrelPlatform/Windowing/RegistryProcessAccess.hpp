#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "VindrelCore/Domain/Models/ApplicationRecord.hpp"
#include "VindrelCore/Domain/Models/WindowIdentity.hpp"
#include "VindrelPlatform/System/WorkspaceInterface.hpp"

namespace vindrel {

// Window activation's check that the process behind a window is still the run it remembers. Called from
// executor threads: the record lookup must be safe from any thread.
struct RegistryProcessAccess {
    using Record = std::function<std::optional<ApplicationRecord>(std::int32_t)>;

    // The current record of a pid; none when nothing runs under it or it has terminated.
    Record record;

    // The standard lookup over the workspace's per-pid query, with no activation-policy filter.
    explicit RegistryProcessAccess(std::shared_ptr<WorkspaceInterface> workspace);
    explicit RegistryProcessAccess(Record record);

    // The identity's process runs now and is the same run; false when it cannot be told.
    bool isCurrent(const WindowIdentity& identity) const;
};

}  // namespace vindrel
