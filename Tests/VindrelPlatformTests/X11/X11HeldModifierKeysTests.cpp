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

// One thing the tap sees: a key event read from its queue (while on, or while off and its owner hears
// nothing), or a read of the server's keymap (the keys down now) after a mapping change or when the tap is
// enabled again, judged against what the owner last heard.
struct Step {
    enum Kind { down, up, upWhileOff, keymapAgainstLastReport } kind;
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
          {Step::keymapAgainstLastReport, {tabKey}, 0},
          {Step::up, {superKey}, std::nullopt}}},
        {"press and release both queued",
         {{Step::keymapAgainstLastReport, {}, std::nullopt},
          {Step::down, {superKey}, Flags::command},
          {Step::up, {superKey}, 0}}},
        {"release and press again both queued",
         {{Step::down, {superKey}, Flags::command},
          {Step::keymapAgainstLastReport, {superKey}, std::nullopt},
          {Step::up, {superKey}, 0},
          {Step::down, {superKey}, Flags::command}}},
        {"a further modifier pressed during the reload",
         {{Step::down, {superKey}, Flags::command},
          {Step::keymapAgainstLastReport, {superKey, shiftKey}, Flags::command | Flags::shift},
          {Step::down, {shiftKey}, std::nullopt},
          {Step::up, {shiftKey}, Flags::command}}},
        // A reset (the tap off and on again) right as Super is let go: the release was read while the tap was off,
        // or happened while its raw events were off; enabled again, the tap reports it.
        {"release read while off",
         {{Step::down, {superKey}, Flags::command},
          {Step::upWhileOff, {superKey}, std::nullopt},
          {Step::keymapAgainstLastReport, {}, 0}}},
        {"release while the raw events were off",
         {{Step::down, {superKey}, Flags::command},
          {Step::keymapAgainstLastReport, {}, 0}}},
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
            if (step.kind == Step::keymapAgainstLastReport) {
                std::bitset<256> down;
                for (auto key : step.keys) down[key] = true;
                reported = keys.reseedAgainstLastReport(down, map);
            } else if (step.kind == Step::upWhileOff) {
                keys.follow(step.keys.front(), false);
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
