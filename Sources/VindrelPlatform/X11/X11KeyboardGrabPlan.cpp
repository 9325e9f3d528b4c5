#include "VindrelPlatform/X11/X11KeyboardGrabPlan.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "VindrelCore/Domain/Shortcuts/KeyboardModifierFlags.hpp"

namespace vindrel::x11 {
namespace {

namespace Flags = KeyboardModifierFlags;

constexpr std::array<std::uint32_t, 4> hotKeyBits{Flags::shiftKey, Flags::controlKey, Flags::optionKey, Flags::commandKey};

// The sixteen hot-key masks over Shift, Control, Option and Command.
std::array<std::uint32_t, 16> allMasks() {
    std::array<std::uint32_t, 16> masks{};
    for (std::uint32_t index = 0; index < 16; ++index)
        for (std::size_t bit = 0; bit < hotKeyBits.size(); ++bit)
            if (index & (1u << bit)) masks[index] |= hotKeyBits[bit];
    return masks;
}

std::uint32_t requiredMask(const std::vector<HotkeyModifier>& modifiers) {
    std::uint32_t mask = 0;
    for (auto modifier : modifiers) mask |= Flags::hotKeyMask(modifier);
    return mask;
}

}  // namespace

X11KeyboardGrabPlan X11KeyboardGrabPlan::make(const KeyboardCaptureRequest& request, const X11KeyCodeTable& keys,
                                              const X11ModifierMapping& mapping, std::optional<std::uint16_t> heldLockState) {
    struct Wanted {
        X11KeyGrab grab;
        // Which hot key asked for it, if any (index into request.hotKeys).
        std::optional<std::size_t> hotKey;
    };
    std::vector<Wanted> wanted;
    const std::uint16_t numLock = mapping.numLockMask();
    const std::array<std::uint16_t, 4> lockVariants{0, XCB_MOD_MASK_LOCK, numLock,
                                                    static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | numLock)};
    const std::span<const std::uint16_t> everyLock(lockVariants.data(), numLock ? 4 : 2);
    // The interceptor's grabs come and go with every hold, and the server checks each new grab against all
    // others on the root: Caps Lock during a hold is left out, Num Lock (on for many keyboards) is not.
    const std::array<std::uint16_t, 2> numLockVariants{0, numLock};
    std::span<const std::uint16_t> interceptedLocks(numLockVariants.data(), numLock ? 2 : 1);
    std::span<const std::uint16_t> keyDownLocks = everyLock;
    std::span<const std::uint16_t> plainInterceptedLocks = interceptedLocks.first(1);
    const bool holdUnderWay =
        heldLockState.has_value() && (!request.interceptedKeys.empty() || !request.keyDowns.empty());
    const std::array<std::uint16_t, 1> heldLocks{
        static_cast<std::uint16_t>(holdUnderWay ? *heldLockState & (XCB_MOD_MASK_LOCK | numLock) : 0)};
    if (holdUnderWay) interceptedLocks = keyDownLocks = plainInterceptedLocks = heldLocks;
    auto add = [&](std::uint32_t keyCode, std::uint32_t hotKeyMask, bool synchronous,
                   std::span<const std::uint16_t> locks, std::optional<std::size_t> hotKey) {
        const auto xKey = keys.xKeyCode(keyCode);
        if (!xKey) return;
        const std::uint16_t state = mapping.stateOfHotKeyMask(hotKeyMask);
        for (const std::uint16_t lock : locks)
            wanted.push_back({{*xKey, static_cast<std::uint16_t>(state | lock), synchronous}, hotKey});
    };
    const auto masks = allMasks();
    // A hot key's press holds the keyboard until the tap has answered it, so whatever the press sets up (the
    // typing capture of a hold) is in place before the next key is routed.
    for (std::size_t index = 0; index < request.hotKeys.size(); ++index)
        add(request.hotKeys[index].keyCode, request.hotKeys[index].modifiers, true, everyLock, index);
    for (const auto& keyDown : request.keyDowns) {
        const std::uint32_t required = requiredMask(keyDown.requiredModifiers);
        for (auto mask : masks)
            if ((mask & required) == required) add(keyDown.keyCode, mask, false, keyDownLocks, std::nullopt);
    }
    // Without named modifiers the interceptor's keys are grabbed in the sixteen combinations alone; with them,
    // only in the combinations that can be text (the named ones and Shift), with and without Num Lock.
    const bool narrowed = !request.interceptedModifiers.empty();
    const std::uint32_t allowed = requiredMask(request.interceptedModifiers) | Flags::shiftKey;
    for (auto keyCode : request.interceptedKeys)
        for (auto mask : masks) {
            if (!narrowed) add(keyCode, mask, true, plainInterceptedLocks, std::nullopt);
            else if ((mask & ~allowed) == 0) add(keyCode, mask, true, interceptedLocks, std::nullopt);
        }

    auto order = [](const X11KeyGrab& left, const X11KeyGrab& right) {
        return std::pair(left.keyCode, left.modifiers) < std::pair(right.keyCode, right.modifiers);
    };
    std::vector<X11KeyGrab> grabs;
    grabs.reserve(wanted.size());
    for (const auto& entry : wanted) grabs.push_back(entry.grab);
    std::stable_sort(grabs.begin(), grabs.end(), order);
    X11KeyboardGrabPlan plan;
    plan.heldLocks = heldLocks[0];
    for (const auto& grab : grabs) {
        if (!plan.grabs.empty() && plan.grabs.back().keyCode == grab.keyCode && plan.grabs.back().modifiers == grab.modifiers)
            plan.grabs.back().synchronous = plan.grabs.back().synchronous || grab.synchronous;
        else
            plan.grabs.push_back(grab);
    }
    for (std::size_t index = 0; index < request.hotKeys.size(); ++index) {
        HotKey hotKey{request.hotKeys[index], {}};
        for (const auto& entry : wanted) {
            if (entry.hotKey != index) continue;
            auto at = std::lower_bound(plan.grabs.begin(), plan.grabs.end(), entry.grab, order);
            hotKey.grabs.push_back(static_cast<std::size_t>(at - plan.grabs.begin()));
        }
        plan.hotKeys.push_back(std::move(hotKey));
    }
    return plan;
}

const X11KeyGrab* X11KeyboardGrabPlan::find(std::uint8_t keyCode, std::uint16_t modifiers) const {
    const X11KeyGrab probe{keyCode, modifiers, false};
    auto at = std::lower_bound(grabs.begin(), grabs.end(), probe, [](const X11KeyGrab& left, const X11KeyGrab& right) {
        return std::pair(left.keyCode, left.modifiers) < std::pair(right.keyCode, right.modifiers);
    });
    return at != grabs.end() && at->keyCode == keyCode && at->modifiers == modifiers ? &*at : nullptr;
}

bool X11KeyboardGrabPlan::covers(std::uint8_t keyCode, std::uint16_t state, const X11ModifierMapping& mapping) const {
    const auto relevant = mapping.stateOfHotKeyMask(mapping.hotKeyMaskOfState(state));
    return find(keyCode, relevant) != nullptr ||
           (heldLocks != 0 && find(keyCode, static_cast<std::uint16_t>(relevant | heldLocks)) != nullptr);
}

}  // namespace vindrel::x11
