/*
 * Sorts hotkey presses into a queue of hold gestures, each with an identifier and its selection
 * steps. A press extends the newest gesture until a modifier release is found between the two,
 * then starts another behind it. The front gesture is the current one and leaves through
 * completeFirst, which lets the next move up.
 */
#include "VindrelApp/Panels/WindowSwitcher/RecentHoldGestureSequence.hpp"

namespace vindrel {

RecentHoldGestureSequence::RecentHoldGestureSequence(UuidGenerator makeID) : makeID_(std::move(makeID)) {}

bool RecentHoldGestureSequence::sameScope(const RecentPanelScope& a, const RecentPanelScope& b) {
    // Displays and application names are not compared: a press on another display continues the hold.
    if (a.value.index() != b.value.index()) return false;
    // Both pointers are null for another kind of scope, which then matches by kind alone. The
    // equal index ensures that second is set whenever first is.
    const auto* first = std::get_if<RecentPanelScope::FrontmostApplication>(&a.value);
    const auto* second = std::get_if<RecentPanelScope::FrontmostApplication>(&b.value);
    return !first || first->processIdentifier == second->processIdentifier;
}

RecentHoldGestureSequence::AppendResult RecentHoldGestureSequence::append(
    std::int64_t delta, const RecentPanelScope& scope, const GlobalHotkeyEventContext& eventContext,
    std::optional<std::uint32_t> currentDisplayID, const std::vector<HotkeyModifier>& modifiers) {
    // The first gesture keeps the scope as given; a queued one takes the current display instead.
    if (gestures_.empty()) {
        gestures_.push_back(std::make_shared<Gesture>(makeID_(), scope, eventContext, delta));
        return AppendResult::started;
    }
    const std::shared_ptr<Gesture> newest = gestures_.back();
    // The scope is checked before the release: another scope's press is a mismatch even after a release.
    if (!sameScope(scope, newest->scope)) return AppendResult::scopeMismatch;
    // Compares with the newest gesture's last press, not its first, so each added press moves the
    // starting point.
    if (eventContext.releaseSnapshot.containsRelease(newest->latestEventContext.releaseSnapshot, modifiers)) {
        newest->released = true;
        gestures_.push_back(
            std::make_shared<Gesture>(makeID_(), scope.withDisplayID(currentDisplayID), eventContext, delta));
        return AppendResult::queued;
    }
    newest->deltas.push_back(delta);
    newest->latestEventContext = eventContext;
    // Steps added to a waiting gesture report queued, since the front one did not change.
    return newest == gestures_.front() ? AppendResult::advanced : AppendResult::queued;
}

// A completion with another identifier, such as a repeated one, removes nothing.
bool RecentHoldGestureSequence::completeFirst(const Uuid& id) {
    if (gestures_.empty() || gestures_.front()->id != id) return false;
    gestures_.erase(gestures_.begin());
    return true;
}

// Leaves latestEventContext alone, so release detection still starts from the last hotkey press.
void RecentHoldGestureSequence::appendNavigationDelta(std::int64_t delta) {
    if (gestures_.empty() || gestures_.back()->released) return;
    gestures_.back()->deltas.push_back(delta);
}

// Drops only the queue's references; a gesture shared elsewhere lives on.
void RecentHoldGestureSequence::reset() { gestures_.clear(); }

}  // namespace vindrel
