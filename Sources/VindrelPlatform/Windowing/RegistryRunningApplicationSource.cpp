/*
 * Turns the workspace's application data into records and snapshots. record() converts without
 * filtering, snapshot() adds the filter, and workspace() builds a source whose list and single
 * lookup both go through snapshot(), so they leave out the same applications.
 */
#include "VindrelPlatform/Windowing/RegistryRunningApplicationSource.hpp"

namespace vindrel {

ApplicationRecord RegistryRunningApplicationSource::record(const RunningApplicationInfo& application) {
    ApplicationRecord record;
    record.bundleIdentifier = application.bundleIdentifier.value_or(std::string());
    record.processIdentifier = application.processIdentifier;
    // A present name is kept even when empty. Otherwise the bundle identifier stands in, and with
    // neither, pid 412 is named "Process 412".
    if (application.localizedName) {
        record.localizedName = *application.localizedName;
    } else if (!record.bundleIdentifier.empty()) {
        record.localizedName = record.bundleIdentifier;
    } else {
        record.localizedName = "Process " + std::to_string(application.processIdentifier);
    }
    record.isHidden = application.isHidden;
    record.isRegular = application.activationPolicy == ApplicationActivationPolicy::regular;
    record.launchDate = application.launchDate;
    return record;
}

std::optional<RegistryRunningApplicationSnapshot> RegistryRunningApplicationSource::snapshot(
    const RunningApplicationInfo& application) {
    if (application.processIdentifier < 1) return std::nullopt;
    // Only this policy is filtered out; other non-regular applications pass with isRegular false.
    if (application.activationPolicy == ApplicationActivationPolicy::prohibited) return std::nullopt;
    return RegistryRunningApplicationSnapshot{record(application), application.bundleURL};
}

RegistryRunningApplicationSource RegistryRunningApplicationSource::workspace(std::shared_ptr<WorkspaceInterface> workspace) {
    RegistryRunningApplicationSource source;
    // Both closures share ownership of the workspace, so the returned source keeps it alive. A
    // null workspace gives an empty list and no single result.
    source.allApplicationsProvider = [workspace] {
        std::vector<RegistryRunningApplicationSnapshot> snapshots;
        if (!workspace) return snapshots;
        for (const RunningApplicationInfo& application : workspace->runningApplications())
            if (auto counted = snapshot(application)) snapshots.push_back(std::move(*counted));
        return snapshots;
    };
    source.applicationProvider = [workspace](std::int32_t processIdentifier) -> std::optional<RegistryRunningApplicationSnapshot> {
        if (!workspace) return std::nullopt;
        const auto application = workspace->runningApplication(processIdentifier);
        if (!application) return std::nullopt;
        return snapshot(*application);
    };
    return source;
}

}  // namespace vindrel
