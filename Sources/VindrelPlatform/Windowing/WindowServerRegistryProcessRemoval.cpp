// The registry coordinator's removal of processes that are no longer the running ones, and its handling of
// the workspace's application-activation notices.

#include <algorithm>
#include <vector>

#include "VindrelPlatform/Windowing/RegistryProcessIdentityPolicy.hpp"
#include "VindrelPlatform/Windowing/WindowServerRegistryCoordinator.hpp"

namespace vindrel {

namespace {

using Kind = WindowServerRegistryLifecycleState::Kind;

}  // namespace

// Compares the whole running record rather than the pid alone, since a pid can be reused by a
// later process. With no provider, or no application for the pid, the instance counts as
// unavailable.
bool WindowServerRegistryCoordinator::isAvailable(const ProcessInstanceID& instance) const {
    if (!runningApplicationSource_.applicationProvider) return false;
    const auto running = runningApplicationSource_.applicationProvider(instance.processIdentifier);
    return running && RegistryProcessIdentityPolicy::matches(instance, running->record);
}

// The registry event comes first and gates the rest: if it changes nothing, identities and runtime
// state stay as they are. The identity purge has to precede the runtime purge, which takes its
// result.
bool WindowServerRegistryCoordinator::removeProcessInstance(const ProcessInstanceID& instance) {
    const WindowRegistryMutation mutation = apply(WindowRegistryEvent::ProcessRemoved{instance}, true);
    if (!mutation.changed) return false;
    const auto purge = identities_.purge(instance);
    purgeRuntimeState(purge, instance.processIdentifier, !purge.hasReplacementProcess);
    return true;
}

bool WindowServerRegistryCoordinator::removeUnavailableProcess(const WindowIdentity& identity) {
    if (!identity.processInstanceID || isAvailable(*identity.processInstanceID)) return false;
    // A copy: the removal forgets the instance the identity may refer to.
    const ProcessInstanceID instance = *identity.processInstanceID;
    if (!removeProcessInstance(instance)) return false;
    // When ready or loading, the result is that of replaceSubscription, so false here does not
    // mean that the process was kept.
    if (lifecycleState_.is(Kind::ready) || lifecycleState_.is(Kind::loading))
        return replaceSubscription(subscriptions_.windowIDs, "unavailable-process");
    return true;
}

bool WindowServerRegistryCoordinator::removeUnavailableApplication(const ApplicationRecord& application) {
    // Several instances can be recorded under one pid. They are collected first so that no removal
    // happens while the state's instances are being walked.
    std::vector<ProcessInstanceID> instances;
    for (const auto& instance : stateStore_->state().processInstanceIDs(application.processIdentifier))
        if (!isAvailable(instance)) instances.push_back(instance);
    // A fixed order, so the registry's events do not depend on hashing.
    std::sort(instances.begin(), instances.end(), [](const ProcessInstanceID& a, const ProcessInstanceID& b) {
        // All of these share one pid, so launch time decides and the bundle identifier breaks
        // ties.
        if (a.launchedAt != b.launchedAt) return a.launchedAt < b.launchedAt;
        return a.bundleIdentifier < b.bundleIdentifier;
    });
    bool removed = false;
    // The call stands left of || so that it runs for every instance; the other way round, the
    // first success would short-circuit the remaining removals.
    for (const auto& instance : instances) removed = removeProcessInstance(instance) || removed;
    if (!removed) return false;
    // The subscription is replaced once after the whole batch, not once per instance.
    if (lifecycleState_.is(Kind::ready) || lifecycleState_.is(Kind::loading))
        return replaceSubscription(subscriptions_.windowIDs, "unavailable-application");
    return true;
}

// A notice counts only while ready and if its pid is still frontmost, so a late one for an
// application that has since lost the front is dropped. The registry learns of the change before
// the focus and metadata coordinators do.
void WindowServerRegistryCoordinator::applicationActivated(const std::optional<RunningApplicationInfo>& application) {
    if (!application) return;
    const std::int32_t pid = application->processIdentifier;
    if (!lifecycleState_.is(Kind::ready) || frontmostProcessIdentifier() != pid) return;
    apply(WindowRegistryEvent::FrontmostProcessChanged{pid}, false);
    focusCoordinator().applicationActivated(pid);
    metadataCoordinator_->applicationActivated(pid);
}

}  // namespace vindrel
