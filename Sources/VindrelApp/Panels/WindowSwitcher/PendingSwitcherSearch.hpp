#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "VindrelCore/Domain/Shortcuts/HotkeyModifier.hpp"

namespace vindrel {

// Keys typed during a hidden hold, before the switcher is visible: the keyboard thread captures them (and
// swallows them, so they never reach the focused application) and the main thread takes the text when the
// panel opens. The first key counts only while every hold modifier is down; once one key was captured, later
// keys count even after the hold was released. A key with an extra Super, Alt or Control is never captured.
// Capture only locks, tests flags, looks up a table and appends: it runs for every key on the keyboard thread.
class PendingSwitcherSearch {
public:
    // The modifier bits of a key event's flags.
    static constexpr std::uint64_t shiftFlag = 0x20000;
    static constexpr std::uint64_t controlFlag = 0x40000;
    static constexpr std::uint64_t optionFlag = 0x80000;
    static constexpr std::uint64_t commandFlag = 0x100000;

    // Command alone when the list is empty.
    explicit PendingSwitcherSearch(const std::vector<HotkeyModifier>& holdModifiers);
    PendingSwitcherSearch(const PendingSwitcherSearch&) = delete;
    PendingSwitcherSearch& operator=(const PendingSwitcherSearch&) = delete;

    // Keyboard thread: true when the key belongs to the switcher.
    bool capture(std::uint32_t keyCode, std::uint64_t flags);

    // Main thread.
    void disable();
    bool isRequested();
    // Ends capture and returns what was typed.
    std::string takeText();
    // Returns what was typed since the last call and goes on capturing.
    std::string takeTypedText();

    std::uint64_t holdFlags() const { return holdFlags_; }
    std::uint64_t shortcutFlags() const { return shortcutFlags_; }

private:
    std::mutex lock_;
    bool enabled_ = true;
    std::string text_;
    bool requested_ = false;
    // Text was handed out already, so a space is no longer leading.
    bool handedOut_ = false;
    const std::uint64_t holdFlags_;
    const std::uint64_t shortcutFlags_;
};

}  // namespace vindrel
