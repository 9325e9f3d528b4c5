#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyEventContext.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/ModifierReleaseHistory.hpp"

namespace vindrel {

// The process's record of when command, control, option and shift were let go, fed by the keyboard tap.
// For any moment it answers how many releases had happened up to then, so a release can be placed before
// or after a press even when the main thread learns of them in the other order. Any thread.
class ModifierReleaseTimeline {
public:
    explicit ModifierReleaseTimeline(std::size_t capacity = ModifierReleaseHistory::defaultCapacity);

    static const std::shared_ptr<ModifierReleaseTimeline>& shared();

    // One modifier change seen by the tap: every modifier held before and up now is released at `time`.
    // Before any previous flags are known the event only seeds them.
    void record(std::uint64_t flags, TimeInterval time);
    // Makes `flags` the previous flags without recording anything.
    void resetPreviousFlags(std::uint64_t flags);
    GlobalHotkeyEventContext context(TimeInterval time) const;

    // How many contexts were asked for so far (for tests and diagnostics).
    std::uint64_t contextCount() const { return contextCount_.load(std::memory_order_relaxed); }

private:
    mutable std::mutex lock_;
    std::optional<std::uint64_t> previousFlags_;
    ModifierReleaseHistory commandReleaseTimes_;
    ModifierReleaseHistory controlReleaseTimes_;
    ModifierReleaseHistory optionReleaseTimes_;
    ModifierReleaseHistory shiftReleaseTimes_;
    mutable std::atomic<std::uint64_t> contextCount_{0};
};

}  // namespace vindrel
