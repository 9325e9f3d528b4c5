#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VindrelCore/Domain/Shortcuts/KeyboardModifierFlags.hpp"
#include "VindrelPlatform/X11/X11HeldModifierKeys.hpp"

using namespace vindrel;
using namespace vindrel::x11;
namespace Flags = KeyboardModifierFlags;

namespace {

constexpr std::uint8_t superKey = 133, shiftKey = 50, tabKey = 23;

// Super_L on Mod4, Shift_L on Shift.
X11ModifierMapping mapping() {
    X11ModifierMapping::ModifierKeys modifiers;
    auto symbols = std::make_unique<X11ModifierMapping::KeySymbols>();
    modifiers[0] = {shiftKey};
    modifiers[6] = {superKey};
    (*symbols)[shiftKey] = {0xffe1};
    (*symbols)[superKey] = {0xffeb};
    return X11ModifierMapping::from(modifiers, *symbols);
}

// One thing the tap sees: a key event read from its queue, or a read of the server's keymap (the keys down
// now) after a mapping change, judged against what the owner last heard.
struct Step {
    enum Kind { down, up, keymapAfterMappingChange } kind;
    std::vector<std::uint8_t> keys;
    std::optional<std::uint64_t> reported;
};

struct Case {
    std::string name;
    std::vector<Step> steps;
};

}  // namespace

// The server's keymap runs ahead of the key events still queued for the tap: whatever it shows beyond what the
// owner heard is reported once, at the reseed, and the queued events replay only what it did not show yet.
TEST(X11HeldModifierKeysTests, AReseedAheadOfQueuedKeyEventsReportsEachChangeOnce) {
    const std::vector<Case> cases = {
        // Super let go, right after Tab, while the tap reloaded the mapping that the Super press itself changed
        // (another keyboard device took over): the keymap already shows Super up and Tab down, the release
        // is still queued.
        {"release during the reload",
         {{Step::down, {superKey}, Flags::command},
          {Step::keymapAfterMappingChange, {tabKey}, 0},
          {Step::up, {superKey}, std::nullopt}}},
        {"press and release both queued",
         {{Step::keymapAfterMappingChange, {}, std::nullopt},
          {Step::down, {superKey}, Flags::command},
          {Step::up, {superKey}, 0}}},
        {"release and press again both queued",
         {{Step::down, {superKey}, Flags::command},
          {Step::keymapAfterMappingChange, {superKey}, std::nullopt},
          {Step::up, {superKey}, 0},
          {Step::down, {superKey}, Flags::command}}},
        {"a further modifier pressed during the reload",
         {{Step::down, {superKey}, Flags::command},
          {Step::keymapAfterMappingChange, {superKey, shiftKey}, Flags::command | Flags::shift},
          {Step::down, {shiftKey}, std::nullopt},
          {Step::up, {shiftKey}, Flags::command}}},
        // A grabbed release comes as a core event and raw: it counts once.
        {"one release seen twice",
         {{Step::down, {superKey}, Flags::command},
          {Step::up, {superKey}, 0},
          {Step::up, {superKey}, std::nullopt}}},
    };
    const auto map = mapping();
    for (const auto& test : cases) {
        X11HeldModifierKeys keys;
        for (std::size_t index = 0; index < test.steps.size(); ++index) {
            const auto& step = test.steps[index];
            std::optional<std::uint64_t> reported;
            if (step.kind == Step::keymapAfterMappingChange) {
                std::bitset<256> down;
                for (auto key : step.keys) down[key] = true;
                reported = keys.reseedAfterMappingChange(down, map);
            } else {
                reported = keys.update(step.keys.front(), step.kind == Step::down, map);
            }
            EXPECT_EQ(reported, step.reported) << test.name << ", step " << index;
        }
    }
}

// On enabling, the owner's view is the session state it asked for, not what an earlier tap reported.
TEST(X11HeldModifierKeysTests, AReseedOnEnablingIsJudgedAgainstTheOwnersView) {
    const auto map = mapping();
    X11HeldModifierKeys keys;
    EXPECT_EQ(keys.update(superKey, true, map), Flags::command);
    std::bitset<256> down;
    down[superKey] = true;
    EXPECT_EQ(keys.reseedOnEnabling(down, 0, map), Flags::command);
    EXPECT_EQ(keys.reseedOnEnabling(down, Flags::command, map), std::nullopt);
    EXPECT_EQ(keys.reseedOnEnabling({}, Flags::command, map), 0u);
    EXPECT_FALSE(keys.held()[superKey]);
}
