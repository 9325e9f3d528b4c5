#include <gtest/gtest.h>

#include <limits>

#include "VindrelCore/Domain/Shortcuts/KeyboardModifierFlags.hpp"
#include "VindrelCore/Domain/Shortcuts/VirtualKeyCode.hpp"
#include "VindrelPlatform/X11/X11KeyCodeTable.hpp"
#include "VindrelPlatform/X11/X11KeyboardGrabPlan.hpp"
#include "VindrelPlatform/X11/X11ModifierMapping.hpp"
#include "VindrelPlatform/X11/X11ServerTimeConverter.hpp"

using namespace vindrel;
using namespace vindrel::x11;
namespace Flags = KeyboardModifierFlags;

namespace {

// The key names an evdev keyboard reports: every known position under its own name, at its evdev code + 8.
std::map<std::uint8_t, std::string> evdevNames() {
    std::map<std::uint8_t, std::string> names;
    for (const auto& position : X11KeyCodeTable::positions())
        if (position.evdevCode + 8 <= 255) names[static_cast<std::uint8_t>(position.evdevCode + 8)] = std::string(position.xkbName);
    return names;
}

// Every key code the switcher, the panels and the shortcuts name.
const std::vector<std::int64_t>& namedKeys() {
    static const std::vector<std::int64_t> keys = [] {
        std::vector<std::int64_t> all;
        for (std::int64_t code = 0; code <= 50; ++code)
            if (code != 10 && code != 36 && code != 48 && code != 50) all.push_back(code);  // the 43 typing keys beside 49
        for (auto code : {10, 36, 48, 50, 51, 53, 76, 115, 116, 117, 119, 121, 123, 124, 125, 126, 122, 120, 99, 118})
            all.push_back(code);
        return all;
    }();
    return keys;
}

constexpr std::uint16_t mod1 = XCB_MOD_MASK_1, mod2 = XCB_MOD_MASK_2, mod3 = XCB_MOD_MASK_3, mod4 = XCB_MOD_MASK_4,
                        lock = XCB_MOD_MASK_LOCK, shift = XCB_MOD_MASK_SHIFT, control = XCB_MOD_MASK_CONTROL;

// A PC mapping: Shift_L 50, Caps 66, Control_L 37, Alt_L 64 on Mod1, Num_Lock 77 on Mod2, Super_L 133 on
// the ModN the test chooses.
X11ModifierMapping pcMapping(int superIndex = 6, bool withNumLock = true) {
    X11ModifierMapping::ModifierKeys modifiers;
    auto symbols = std::make_unique<X11ModifierMapping::KeySymbols>();
    modifiers[0] = {50};
    modifiers[1] = {66};
    modifiers[2] = {37};
    modifiers[3] = {64};
    if (withNumLock) modifiers[4] = {77};
    modifiers[static_cast<std::size_t>(superIndex)].push_back(133);
    (*symbols)[50] = {0xffe1};
    (*symbols)[66] = {0xffe5};
    (*symbols)[37] = {0xffe3};
    (*symbols)[64] = {0xffe9, 0xffe7};
    (*symbols)[77] = {0xff7f};
    (*symbols)[133] = {0xffeb};
    return X11ModifierMapping::from(modifiers, *symbols);
}

}  // namespace

TEST(X11KeyCodeTableTests, EveryNamedKeyRoundTripsThroughTheServersKeyNamesAndTheEvdevNumbering) {
    const auto fromNames = X11KeyCodeTable::fromKeyNames(evdevNames());
    const auto evdev = X11KeyCodeTable::evdev();
    for (auto code : namedKeys()) {
        const auto virtualCode = static_cast<std::uint32_t>(code);
        for (const auto* table : {&fromNames, &evdev}) {
            const auto xKey = table->xKeyCode(virtualCode);
            ASSERT_TRUE(xKey.has_value()) << "virtual key " << code;
            EXPECT_EQ(table->virtualKeyCode(*xKey), code);
        }
    }
    // The positions of an evdev keyboard: Tab 23, Escape 9, the grave key 49, A 38, Up 111.
    EXPECT_EQ(fromNames.xKeyCode(static_cast<std::uint32_t>(VirtualKeyCode::tab)), 23);
    EXPECT_EQ(fromNames.xKeyCode(static_cast<std::uint32_t>(VirtualKeyCode::escape)), 9);
    EXPECT_EQ(fromNames.xKeyCode(static_cast<std::uint32_t>(VirtualKeyCode::grave)), 49);
    EXPECT_EQ(fromNames.xKeyCode(static_cast<std::uint32_t>(VirtualKeyCode::a)), 38);
    EXPECT_EQ(fromNames.xKeyCode(static_cast<std::uint32_t>(VirtualKeyCode::upArrow)), 111);
    EXPECT_EQ(fromNames, evdev);
}

TEST(X11KeyCodeTableTests, PositionsFollowTheNamesOnAnotherNumberingAndAliasesAndFallBackOnlyToUnnamedCodes) {
    // A keyboard that numbers keys its own way: Tab at 200, the grave key named through an alias, and the A
    // key unnamed (so it falls back to evdev's 38, which nothing else names).
    std::map<std::uint8_t, std::string> names{{200, "TAB"}, {201, "AE01"}, {202, "GRV"}, {9, "ESC"}, {23, "FK01"}};
    const auto table = X11KeyCodeTable::fromKeyNames(names, {{"GRV", "TLDE"}});
    EXPECT_EQ(table.xKeyCode(static_cast<std::uint32_t>(VirtualKeyCode::tab)), 200);
    EXPECT_EQ(table.xKeyCode(static_cast<std::uint32_t>(VirtualKeyCode::digit1)), 201);
    EXPECT_EQ(table.xKeyCode(static_cast<std::uint32_t>(VirtualKeyCode::grave)), 202);
    EXPECT_EQ(table.xKeyCode(static_cast<std::uint32_t>(VirtualKeyCode::a)), 38);
    // 23 is F1 here, not Tab: the evdev number of Tab is not borrowed.
    EXPECT_EQ(table.virtualKeyCode(23), 122);
    EXPECT_FALSE(table.virtualKeyCode(0).has_value());
    EXPECT_FALSE(table.xKeyCode(127).has_value());
    EXPECT_FALSE(table.xKeyCode(1000).has_value());
}

TEST(X11ServerTimeConverterTests, UnwrapsTheThirtyTwoBitClockNearTheLocalClockAndMapsARemoteOneByItsOffset) {
    const X11ServerTimeConverter local;
    // 100 s of uptime: the server stamps 100,000 ms.
    EXPECT_DOUBLE_EQ(local.seconds(100'000, 100.002), 100.0);
    EXPECT_DOUBLE_EQ(local.seconds(100'010, 100.0), 100.01);
    // Across the wrap: the clock just past 2^32 ms while the event came just before it, and the reverse.
    const double wrap = 4'294'967.296;
    EXPECT_NEAR(local.seconds(0xFFFFFFF0u, wrap + 0.010), wrap - 0.016, 1e-9);
    EXPECT_NEAR(local.seconds(5, wrap - 0.003), wrap + 0.005, 1e-9);
    EXPECT_EQ(local.serverTime(wrap + 0.005), 5u);

    // Within a second of skew the server counts as local.
    EXPECT_FALSE(X11ServerTimeConverter::calibrated(100'900, 100.0).isRemote());
    // A remote server 1 h ahead, across its own wrap: mapped by the measured offset.
    const std::uint32_t remoteNow = 0xFFFFFFFFu - 1'000;
    const auto remote = X11ServerTimeConverter::calibrated(remoteNow, 50.0);
    ASSERT_TRUE(remote.isRemote());
    EXPECT_NEAR(remote.seconds(remoteNow + 250, 50.3), 50.25, 1e-9);
    EXPECT_NEAR(remote.seconds(remoteNow + 2'000, 52.0), 52.0, 1e-9);
    EXPECT_EQ(remote.serverTime(51.0), remoteNow + 1'000);
    // A clock that is not a number is passed through rather than turned into a count.
    EXPECT_TRUE(std::isnan(local.seconds(1, std::numeric_limits<double>::quiet_NaN())));
}

TEST(X11ModifierMappingTests, CommandAndOptionAreTheModsThatHoldSuperAndAltAndNumLockIsIgnored) {
    const auto usual = pcMapping(6);
    EXPECT_EQ(usual.commandMask(), mod4);
    EXPECT_EQ(usual.optionMask(), mod1);
    EXPECT_EQ(usual.numLockMask(), mod2);
    EXPECT_EQ(usual.flags(static_cast<std::uint16_t>(mod4 | shift | lock | mod2)), Flags::command | Flags::shift | Flags::capsLock);
    EXPECT_EQ(usual.stateOfHotKeyMask(Flags::commandKey | Flags::optionKey | Flags::controlKey), mod4 | mod1 | control);
    EXPECT_EQ(usual.hotKeyMaskOfState(static_cast<std::uint16_t>(mod4 | lock | mod2 | shift)), Flags::commandKey | Flags::shiftKey);

    // Super moved to Mod3 (a mapping change): Command follows it.
    const auto moved = pcMapping(5);
    EXPECT_EQ(moved.commandMask(), mod3);
    EXPECT_EQ(moved.flags(mod3), Flags::command);
    EXPECT_EQ(moved.flags(mod4), 0u);

    std::bitset<256> held;
    held[133] = true;
    held[50] = true;
    held[66] = true;  // Caps Lock is not a held modifier
    EXPECT_TRUE(moved.isModifierKey(133));
    EXPECT_FALSE(moved.isModifierKey(66));
    EXPECT_EQ(moved.flagsOfHeldKeys(held), Flags::command | Flags::shift);
    EXPECT_EQ(moved.stateOfHeldKeys(held), mod3 | shift);
    EXPECT_EQ(pcMapping(6, false).numLockMask(), 0);
}

TEST(X11KeyboardGrabPlanTests, HotKeysAreExactAndSynchronousKeyDownsTakeSupersetsAndTheInterceptorTakesTheSixteenSynchronously) {
    const auto keys = X11KeyCodeTable::evdev();
    const auto mapping = pcMapping(6);
    const auto tab = static_cast<std::uint32_t>(VirtualKeyCode::tab), up = static_cast<std::uint32_t>(VirtualKeyCode::upArrow),
               a = static_cast<std::uint32_t>(VirtualKeyCode::a);
    KeyboardCaptureRequest request;
    request.hotKeys = {{tab, Flags::commandKey}, {999, Flags::commandKey}};
    request.keyDowns = {{up, {HotkeyModifier::command}}};
    request.interceptedKeys = {a, tab};
    const auto plan = X11KeyboardGrabPlan::make(request, keys, mapping);

    auto count = [&](std::uint8_t key, bool synchronous) {
        return std::count_if(plan.grabs.begin(), plan.grabs.end(),
                             [&](const X11KeyGrab& grab) { return grab.keyCode == key && grab.synchronous == synchronous; });
    };
    // Up needs Command: 8 supersets, each plain, with Lock, with Num Lock and with both.
    EXPECT_EQ(count(111, false), 32);
    // The interceptor's keys: the sixteen combinations, without the lock variants.
    EXPECT_EQ(count(38, true), 16);
    EXPECT_EQ(plan.find(38, lock), nullptr);
    // Tab is intercepted too: the sixteen, and the hot key's lock variants, all synchronous as hot keys are.
    EXPECT_EQ(count(23, true), 19);
    EXPECT_EQ(count(23, false), 0);
    ASSERT_NE(plan.find(23, mod4), nullptr);
    EXPECT_TRUE(plan.find(23, mod4)->synchronous);
    ASSERT_NE(plan.find(111, static_cast<std::uint16_t>(mod4 | shift | lock | mod2)), nullptr);
    EXPECT_EQ(plan.find(111, shift), nullptr);

    // The hot key's own four grabs; a key without a position has none and is not planned at all.
    ASSERT_EQ(plan.hotKeys.size(), 2u);
    std::vector<std::uint16_t> hotKeyStates;
    for (auto index : plan.hotKeys[0].grabs) hotKeyStates.push_back(plan.grabs[index].modifiers);
    EXPECT_EQ(hotKeyStates, (std::vector<std::uint16_t>{mod4, mod4 | lock, mod4 | mod2, mod4 | lock | mod2}));
    EXPECT_TRUE(plan.hotKeys[1].grabs.empty());

    // What a press covers: Lock and Num Lock aside, the exact state the plan grabs.
    EXPECT_TRUE(plan.covers(111, static_cast<std::uint16_t>(mod4 | mod2), mapping));
    EXPECT_FALSE(plan.covers(111, shift, mapping));
    EXPECT_FALSE(plan.covers(52, mod4, mapping));
    EXPECT_TRUE(std::is_sorted(plan.grabs.begin(), plan.grabs.end(), [](const X11KeyGrab& l, const X11KeyGrab& r) {
        return std::pair(l.keyCode, l.modifiers) < std::pair(r.keyCode, r.modifiers);
    }));

    // Named modifiers narrow the interceptor to what can be text: Command and Shift in any part, with and
    // without Num Lock; a key with Control or Alt is a shortcut and left alone.
    KeyboardCaptureRequest typing;
    typing.interceptedKeys = {a};
    typing.interceptedModifiers = {HotkeyModifier::command};
    const auto narrowed = X11KeyboardGrabPlan::make(typing, keys, mapping);
    std::vector<std::uint16_t> typingStates;
    for (const auto& grab : narrowed.grabs) {
        EXPECT_EQ(grab.keyCode, 38);
        EXPECT_TRUE(grab.synchronous);
        typingStates.push_back(grab.modifiers);
    }
    std::sort(typingStates.begin(), typingStates.end());
    std::vector<std::uint16_t> expectedStates{0, mod2, shift, shift | mod2, mod4, mod4 | mod2, shift | mod4, shift | mod4 | mod2};
    std::sort(expectedStates.begin(), expectedStates.end());
    EXPECT_EQ(typingStates, expectedStates);
    EXPECT_EQ(X11KeyboardGrabPlan::make(typing, keys, pcMapping(6, false)).grabs.size(), 4u);

    // With the keyboard's lock state known, a hold's key-downs and typing keys are grabbed in that state alone,
    // while the hot keys keep every variant; a press in that state is covered.
    KeyboardCaptureRequest hold = request;
    hold.interceptedModifiers = {HotkeyModifier::command};
    const auto underNumLock = X11KeyboardGrabPlan::make(hold, keys, mapping, static_cast<std::uint16_t>(mod2 | shift));
    EXPECT_EQ(underNumLock.heldLocks, mod2);
    const auto held = [&](std::uint8_t key) {
        return std::count_if(underNumLock.grabs.begin(), underNumLock.grabs.end(),
                             [&](const X11KeyGrab& grab) { return grab.keyCode == key; });
    };
    EXPECT_EQ(held(111), 8);
    EXPECT_EQ(held(38), 4);
    for (const auto& grab : underNumLock.grabs) {
        if (grab.keyCode != 23) {
            EXPECT_EQ(grab.modifiers & (lock | mod2), mod2);
        }
    }
    ASSERT_NE(underNumLock.find(23, mod4 | lock), nullptr);
    EXPECT_TRUE(underNumLock.covers(111, static_cast<std::uint16_t>(mod4 | mod2), mapping));
    EXPECT_TRUE(underNumLock.covers(111, mod4, mapping));
    EXPECT_FALSE(underNumLock.covers(111, shift, mapping));
    // Without a hold's keys the lock state changes nothing.
    KeyboardCaptureRequest hotKeysAlone;
    hotKeysAlone.hotKeys = request.hotKeys;
    EXPECT_EQ(X11KeyboardGrabPlan::make(hotKeysAlone, keys, mapping, mod2), X11KeyboardGrabPlan::make(hotKeysAlone, keys, mapping));

    // Without a Num Lock modifier only the Lock variants are grabbed.
    KeyboardCaptureRequest hotKeyOnly;
    hotKeyOnly.hotKeys = {{tab, Flags::commandKey | Flags::shiftKey}};
    const auto plain = X11KeyboardGrabPlan::make(hotKeyOnly, keys, pcMapping(6, false));
    EXPECT_EQ(plain.grabs, (std::vector<X11KeyGrab>{{23, static_cast<std::uint16_t>(shift | mod4), true},
                                                    {23, static_cast<std::uint16_t>(shift | lock | mod4), true}}));
}
