#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "VindrelApp/Panels/WindowSwitcher/RecentPanelScope.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyEventContext.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeyModifier.hpp"
#include "VindrelCore/Support/Uuid.hpp"

namespace vindrel {

// The queue of hold gestures. One gesture is one continuous hold of a switcher shortcut's modifiers with
// the presses made during it; the first is the one being prepared, shown or activated, and those behind
// it were begun after the user let go and pressed again before the first one's window was activated.
// Decides for each press whether it advances the newest gesture, starts one, or belongs to another
// scope, from the release counters each press carries. Main thread only.
class RecentHoldGestureSequence {
public:
    // One hold, shared with the callbacks bound to it.
    class Gesture {
    public:
        Gesture(Uuid gestureID, RecentPanelScope gestureScope, GlobalHotkeyEventContext eventContext, std::int64_t delta)
            : id(gestureID), scope(std::move(gestureScope)), firstEventContext(eventContext),
              latestEventContext(eventContext), deltas{delta} {}

        const Uuid id;
        const RecentPanelScope scope;
        // Its event time and release counters are the baseline for presentation and release.
        const GlobalHotkeyEventContext firstEventContext;
        GlobalHotkeyEventContext latestEventContext;
        // The steps of its presses and arrow keys, in order; the first is the starting press's.
        std::vector<std::int64_t> deltas;
        bool released = false;
    };

    enum class AppendResult {
        // A first gesture on an empty queue.
        started,
        // The press went to the newest gesture, which is also the first.
        advanced,
        // A new gesture behind a released one, or the press went to a newest gesture that is not the first.
        queued,
        // The press is for another scope than the newest gesture's.
        scopeMismatch,
    };

    explicit RecentHoldGestureSequence(UuidGenerator makeID = randomUuidGenerator());

    // `modifiers` are the hold modifiers of the pressed shortcut.
    AppendResult append(std::int64_t delta, const RecentPanelScope& scope, const GlobalHotkeyEventContext& eventContext,
                        std::optional<std::uint32_t> currentDisplayID, const std::vector<HotkeyModifier>& modifiers);
    // Removes the first gesture when it has this identifier.
    bool completeFirst(const Uuid& id);
    // An arrow-key step for the newest gesture while it is held.
    void appendNavigationDelta(std::int64_t delta);
    void reset();

    // In press order: first is current, last is newest.
    const std::vector<std::shared_ptr<Gesture>>& gestures() const { return gestures_; }

private:
    static bool sameScope(const RecentPanelScope& a, const RecentPanelScope& b);

    UuidGenerator makeID_;
    std::vector<std::shared_ptr<Gesture>> gestures_;
};

}  // namespace vindrel
