/*
 * Checks how keys pressed before the search field can take them become search text, and how window
 * titles get phonetic aliases. A key code and its layout characters are turned into text by one
 * function, while the pending search decides from the modifier flags whether it takes a key at
 * all. Its state runs in one direction: a first key with the hold modifiers down starts the
 * request, later keys add to it, and taking the text or disabling it ends capture. The phonetic
 * worker runs inline here, with a manually driven executor, so the results are deterministic.
 */
#include <gtest/gtest.h>

#include <memory>

#include "VindrelApp/Panels/WindowSwitcher/PendingSwitcherSearch.hpp"
#include "VindrelApp/Panels/WindowSwitcher/SwitcherPhoneticIndexWorker.hpp"
#include "VindrelApp/Panels/WindowSwitcher/SwitcherSearchTyping.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "Support/SwitcherFixtures.hpp"

using namespace vindrel;

namespace {

// Flags and key codes are passed to capture as plain numbers, in the order key code, then flags.
constexpr std::uint64_t command = PendingSwitcherSearch::commandFlag;
constexpr std::uint64_t shift = PendingSwitcherSearch::shiftFlag;
constexpr std::uint64_t option = PendingSwitcherSearch::optionFlag;
constexpr std::uint32_t keyA = 0;
constexpr std::uint32_t keyS = 1;
constexpr std::uint32_t keySpace = 49;
constexpr std::uint32_t keyReturn = 36;
constexpr std::uint32_t keyGrave = 50;

}  // namespace

TEST(SwitcherSearchTypingTests, KeyTextPrefersPlainAsciiCharactersAndFallsBackToThePosition) {
    struct Case {
        std::uint32_t keyCode;
        std::optional<std::string> characters;
        std::optional<std::string> expected;
    };
    // The key code decides first whether a key types anything: codes 10 and 51 give nothing even
    // with "x" as their character. For a typing key, a printable ASCII character wins; otherwise
    // the character of the key's position is used.
    const std::vector<Case> cases{
        {keyA, "A", "A"},                  // Shift gives capitals
        {keyA, "\xD1\x84", "a"},            // a Cyrillic layout's character on the A key types "a"
        {keyA, std::nullopt, "a"},
        {keyA, "", "a"},
        {keyA, "\x01", "a"},                // a control character is not typed
        {24, "+", "+"},                     // shifted symbols pass
        {keySpace, " ", " "},
        {keyReturn, "\r", std::nullopt},
        {48, "\t", std::nullopt},
        {keyGrave, "`", std::nullopt},
        {10, "x", std::nullopt},
        {51, "x", std::nullopt},
        {0xFFFFFFFF, "x", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SwitcherSearchTyping::text(c.keyCode, c.characters), c.expected) << c.keyCode;
    }
    int entries = 0;
    // The total guards the position table against entries added or lost by accident, beyond the
    // keys named above.
    for (std::uint32_t code = 0; code <= 60; ++code) entries += SwitcherSearchTyping::character(code) ? 1 : 0;
    EXPECT_EQ(entries, 47);
}

TEST(SwitcherSearchTypingTests, CaptureNeedsTheHoldForTheFirstKeyAndNeverAnExtraShortcutModifier) {
    PendingSwitcherSearch search({HotkeyModifier::command});
    EXPECT_EQ(search.holdFlags(), command);
    // The shortcut modifiers are Super, Alt and Control without those that belong to the hold, so
    // holding Super leaves Alt and Control.
    EXPECT_EQ(search.shortcutFlags(), PendingSwitcherSearch::optionFlag | PendingSwitcherSearch::controlFlag);

    EXPECT_FALSE(search.capture(keyS, 0)) << "the very first key without the hold is not captured";
    EXPECT_FALSE(search.capture(keyS, command | option)) << "Super+Alt+S";
    EXPECT_FALSE(search.isRequested());
    EXPECT_TRUE(search.capture(keyS, command));
    EXPECT_TRUE(search.capture(keyS, command | shift)) << "Shift is neither hold nor shortcut; the table types";
    EXPECT_TRUE(search.isRequested());
    EXPECT_TRUE(search.capture(keyA, 0)) << "after the release, once requested";
    EXPECT_FALSE(search.capture(keyA, option));
    EXPECT_FALSE(search.capture(keyReturn, command));
    EXPECT_FALSE(search.capture(keyGrave, command));
    // The two S presses and the A give "ssa": the press with Shift also adds a small letter, and
    // the refused keys leave no trace.
    EXPECT_EQ(search.takeText(), "ssa");
    EXPECT_FALSE(search.capture(keyA, command)) << "taking the text ends capture";
}

TEST(SwitcherSearchTypingTests, ALeadingSpaceIsSwallowedButNotTypedAndDisableEndsCapture) {
    PendingSwitcherSearch search({});
    EXPECT_EQ(search.holdFlags(), command) << "an empty hold list means Super";
    // True means the key was consumed. The leading space starts the request, yet the text still
    // begins with the "a" that follows.
    EXPECT_TRUE(search.capture(keySpace, command));
    EXPECT_TRUE(search.isRequested());
    EXPECT_TRUE(search.capture(keyA, command));
    EXPECT_TRUE(search.capture(keySpace, command));
    search.disable();
    EXPECT_FALSE(search.capture(keyS, command));
    // Disabling stops new keys but keeps what was already typed, including the space after the
    // "a".
    EXPECT_EQ(search.takeText(), "a ");

    PendingSwitcherSearch optionHold({HotkeyModifier::option, HotkeyModifier::shift});
    // Shift is part of this hold, and Alt is no longer a shortcut modifier because the hold uses
    // it.
    EXPECT_EQ(optionHold.shortcutFlags(), command | PendingSwitcherSearch::controlFlag);
    EXPECT_FALSE(optionHold.capture(keyS, option)) << "every hold modifier must be down";
    EXPECT_TRUE(optionHold.capture(keyS, option | shift));
}

TEST(SwitcherSearchTypingTests, ThePhoneticWorkerIndexesOnlyHanTexts) {
    auto worker = std::make_shared<SwitcherPhoneticIndexWorker>(SerialWorker::Mode::inlineOnCaller);
    ManualExecutor executor;
    std::vector<WindowItem> items{test_support::switcherWindow(1, "Report", 1),
                                  test_support::switcherWindow(2, "\xE5\x8C\x97\xE4\xBA\xAC notes", 2)};
    auto handle = spawn(executor, SwitcherPhoneticIndexWorker::prepare(worker, items));
    executor.runUntilIdle();
    ASSERT_TRUE(handle.isFinished());
    const auto index = handle.value();
    // The result has two layers, and both must be present before the index can be read.
    ASSERT_TRUE(index && index->has_value());
    EXPECT_EQ((*index)->aliases().size(), 1U);
    EXPECT_TRUE((*index)->aliases().contains("\xE5\x8C\x97\xE4\xBA\xAC notes"));

    // The Han title is the last item, so only "Report" is left for the second run of the same
    // worker.
    items.pop_back();
    auto second = spawn(executor, SwitcherPhoneticIndexWorker::prepare(worker, items));
    executor.runUntilIdle();
    ASSERT_TRUE(second.value() && second.value()->has_value());
    EXPECT_TRUE((*second.value())->aliases().empty()) << "texts no longer present lose their aliases";
}
