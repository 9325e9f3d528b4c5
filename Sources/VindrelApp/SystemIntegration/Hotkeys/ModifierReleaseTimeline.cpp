/*
 * Turns successive modifier flag words into release counts for command, control, option and shift.
 * `record` compares each word with the one before and appends the event time to the histories of
 * the modifiers that went up; `context` then asks those histories how many releases lie at or
 * before a moment. One mutex guards the previous flags and the histories.
 */
#include "VindrelApp/SystemIntegration/Hotkeys/ModifierReleaseTimeline.hpp"

#include "VindrelCore/Domain/Shortcuts/KeyboardModifierFlags.hpp"

namespace vindrel {

ModifierReleaseTimeline::ModifierReleaseTimeline(std::size_t capacity) {
    for (auto* history : {&commandReleaseTimes_, &controlReleaseTimes_, &optionReleaseTimes_, &shiftReleaseTimes_})
        history->capacity = capacity;
}

const std::shared_ptr<ModifierReleaseTimeline>& ModifierReleaseTimeline::shared() {
    static const auto instance = std::make_shared<ModifierReleaseTimeline>();
    return instance;
}

void ModifierReleaseTimeline::record(std::uint64_t flags, TimeInterval time) {
    namespace Flags = KeyboardModifierFlags;
    std::lock_guard guard(lock_);
    if (!previousFlags_) {
        previousFlags_ = flags;
        return;
    }
    // Bits set before and clear now: command+shift followed by shift alone leaves only command, so
    // one history grows.
    const std::uint64_t released = *previousFlags_ & ~flags;
    if (released & Flags::command) commandReleaseTimes_.append(time);
    if (released & Flags::control) controlReleaseTimes_.append(time);
    if (released & Flags::option) optionReleaseTimes_.append(time);
    if (released & Flags::shift) shiftReleaseTimes_.append(time);
    previousFlags_ = flags;
}

void ModifierReleaseTimeline::resetPreviousFlags(std::uint64_t flags) {
    std::lock_guard guard(lock_);
    previousFlags_ = flags;
}

GlobalHotkeyEventContext ModifierReleaseTimeline::context(TimeInterval time) const {
    contextCount_.fetch_add(1, std::memory_order_relaxed);
    GlobalHotkeyEventContext context;
    context.eventTime = time;
    context.isValid = true;
    // A history that no longer reaches back to `time` counts as 0 and makes the whole context
    // invalid, so check `isValid` before trusting any count.
    auto count = [&](const ModifierReleaseHistory& history) -> std::uint64_t {
        auto releases = history.releases(time);
        if (!releases) context.isValid = false;
        return releases.value_or(0);
    };
    // Held across all four counts, so no release can be recorded between them.
    std::lock_guard guard(lock_);
    context.releaseSnapshot.command = count(commandReleaseTimes_);
    context.releaseSnapshot.control = count(controlReleaseTimes_);
    context.releaseSnapshot.option = count(optionReleaseTimes_);
    context.releaseSnapshot.shift = count(shiftReleaseTimes_);
    return context;
}

}  // namespace vindrel
