#pragma once

#include "VindrelCore/Domain/History/ModifierReleaseSnapshot.hpp"
#include "VindrelCore/Support/Clock.hpp"

namespace vindrel {

// What travels with one shortcut press: the modifier-release counts when the key went down, that moment,
// and whether the counts are exact. Lets a later step tell whether a held modifier was let go after the
// press, even when the release reached the main thread first.
struct GlobalHotkeyEventContext {
    ModifierReleaseSnapshot releaseSnapshot;
    // The key-down on the monotonic clock.
    TimeInterval eventTime = 0;
    // False when some modifier's recorded history no longer reaches back to the event; that modifier's
    // counter is then 0.
    bool isValid = false;

    bool operator==(const GlobalHotkeyEventContext&) const = default;
};

}  // namespace vindrel
