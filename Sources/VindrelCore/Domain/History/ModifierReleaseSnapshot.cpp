/*
 * Compares two sets of release counters to find whether a modifier was let go between them.
 */
#include "VindrelCore/Domain/History/ModifierReleaseSnapshot.hpp"

namespace vindrel {

std::uint64_t ModifierReleaseSnapshot::count(HotkeyModifier modifier) const {
    switch (modifier) {
        case HotkeyModifier::command: return command;
        case HotkeyModifier::control: return control;
        case HotkeyModifier::option: return option;
        case HotkeyModifier::shift: return shift;
    }
    return 0;
}

bool ModifierReleaseSnapshot::containsRelease(const ModifierReleaseSnapshot& earlier,
                                              const std::vector<HotkeyModifier>& modifiers) const {
    // With command at 3 earlier and 4 now, listing command gives true; a rise in an unlisted
    // modifier is ignored, and an empty list gives false.
    for (auto modifier : modifiers)
        if (count(modifier) > earlier.count(modifier)) return true;
    return false;
}

}  // namespace vindrel
