/*
 * Looks up the current record of a pid and compares it with a remembered window identity, leaving
 * the comparison rules to RegistryProcessIdentityPolicy.
 */
#include "VindrelPlatform/Windowing/RegistryProcessAccess.hpp"

#include "VindrelPlatform/Windowing/RegistryProcessIdentityPolicy.hpp"
#include "VindrelPlatform/Windowing/RegistryRunningApplicationSource.hpp"

namespace vindrel {

RegistryProcessAccess::RegistryProcessAccess(std::shared_ptr<WorkspaceInterface> workspace)
    : record([workspace](std::int32_t processIdentifier) -> std::optional<ApplicationRecord> {
          if (!workspace) return std::nullopt;
          const auto application = workspace->runningApplication(processIdentifier);
          if (!application || application->isTerminated) return std::nullopt;
          return RegistryRunningApplicationSource::record(*application);
      }) {}

RegistryProcessAccess::RegistryProcessAccess(Record record_)
    : record(std::move(record_)) {}

bool RegistryProcessAccess::isCurrent(const WindowIdentity& identity) const {
    if (!record) return false;
    const auto current = record(identity.processIdentifier);
    if (!current) return false;
    // The lookup uses the identity's pid, but the instance's own pid and bundle identifier are
    // compared, so an instance naming another pid gives false. Without an instance a reused pid is
    // noticed only through a differing bundle identifier.
    if (const auto& instance = identity.processInstanceID) {
        return RegistryProcessIdentityPolicy::matchesIdentity(instance->processIdentifier, instance->bundleIdentifier,
                                                              *current) &&
               RegistryProcessIdentityPolicy::launchDatesAgree(instance->launchedAt, current->launchDate);
    }
    return RegistryProcessIdentityPolicy::matchesIdentity(identity.processIdentifier, identity.bundleIdentifier, *current);
}

}  // namespace vindrel
