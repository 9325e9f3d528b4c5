/*
 * Limits the source inventories one preparation may ask for and settles its awaited result once.
 * install and adoptTask hand over the completion and the work, and finish ends both.
 */
#include "VindrelPlatform/Windowing/RegistrySwitcherPreparation.hpp"

#include <algorithm>
#include <cassert>
#include <utility>

namespace vindrel {

namespace {
constexpr std::size_t maximumInventoryRequests = 2;
}  // namespace

RegistrySwitcherPreparation::RegistrySwitcherPreparation(ProgressHandler progress)
    : onProgress(std::move(progress)) {}

bool RegistrySwitcherPreparation::claimSourceInventoryRequest(const RegistrySourcePreparationState& state) {
    if (state.hasCurrentInventory && !state.context.currentSpaceIDs.empty()) return false;
    if (requestedInventoryContexts_.size() >= maximumInventoryRequests) return false;
    if (std::find(requestedInventoryContexts_.begin(), requestedInventoryContexts_.end(), state.context) !=
        requestedInventoryContexts_.end())
        return false;
    // For contexts A, A, B, C in turn the answers are true, false, true, false: the repeat is
    // refused, then the limit is reached.
    requestedInventoryContexts_.push_back(state.context);
    return true;
}

void RegistrySwitcherPreparation::install(Completion completion) {
    assert(!completion_ && !isFinished_ && "a preparation is awaited once, before it finishes");
    completion_.emplace(std::move(completion));
}

void RegistrySwitcherPreparation::adoptTask(TaskHandle<void> task) {
    if (isFinished_) {
        task.cancel();
        return;
    }
    task_ = std::move(task);
}

void RegistrySwitcherPreparation::finish(std::optional<WindowSwitcherPreparationResult> value) {
    if (isFinished_) return;
    // Set before the cancel and the resolve, so a nested finish returns at once.
    isFinished_ = true;
    task_.cancel();
    task_ = {};
    // Taken out of the member first, so no member is touched after the caller is resolved.
    auto completion = std::move(completion_);
    completion_.reset();
    if (completion) completion->resolve(std::move(value));
}

}  // namespace vindrel
