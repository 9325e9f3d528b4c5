/*
 * Checks how typed shortcut text becomes a structured shortcut and how that shortcut is written
 * back out. A table sends each text through the parser, then compares the stored form, the symbol
 * form and the formatter's output, and parses the results again to pin which form round-trips. The
 * remaining tests cover modifier order, fallback text, shortcuts built from recorded key codes,
 * the set operations on capture modifiers, and the matching of hotkey events. The tests share only
 * constant strings, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Domain/Shortcuts/HotkeyCapture.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeyDescriptionParser.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeyDisplayFormatter.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeyEventRouting.hpp"

using namespace vindrel;

namespace {

const std::string grave = "`";
// Symbol strings are joined as control, option, shift, command, while stored text runs Command,
// Option, Control, Shift. A case with several modifiers therefore lists them in a different order
// in its two expected columns.
const std::string cmd = "\u2318", opt = "\u2325", ctl = "\u2303", sft = "\u21E7";

struct ParseCase {
    std::string text;
    // Also decides which checks run: a row without a value stops after the parse and normalize
    // checks, so its symbols column is not compared.
    std::optional<std::string> normalized;  // absent: no shortcut
    std::string symbols;
};

}  // namespace

TEST(HotkeyDescriptionParserTests, ParsesTheGrammarIntoNormalizedAndSymbolForms) {
    // Separators are - and +, and empty pieces between them are dropped, so "Command--Tab" and
    // "+Command+Tab+" still parse. Whitespace is trimmed around a piece but does not separate
    // pieces, which is why "Command Tab" fails. A shortcut needs at least one modifier and exactly
    // one key from Tab, Space and Backtick. Modifiers may follow the key, as in "tab-command".
    const std::vector<ParseCase> cases = {
        {"Command-Tab", "Command-Tab", cmd + "Tab"},
        {"cmd+tab", "Command-Tab", cmd + "Tab"},
        {" CMD + Tab ", "Command-Tab", cmd + "Tab"},
        {"tab-command", "Command-Tab", cmd + "Tab"},
        {cmd + "-tab", "Command-Tab", cmd + "Tab"},
        {cmd + "+Tab", "Command-Tab", cmd + "Tab"},
        {"command+command-tab", "Command-Tab", cmd + "Tab"},
        {"cmd+command+tab", "Command-Tab", cmd + "Tab"},
        {"Command--Tab", "Command-Tab", cmd + "Tab"},
        {"+Command+Tab+", "Command-Tab", cmd + "Tab"},
        {"-Command-Tab-", "Command-Tab", cmd + "Tab"},
        {"\nCommand\t-Tab\r\n", "Command-Tab", cmd + "Tab"},
        {"ctrl-opt-space", "Option-Control-Space", ctl + opt + "Space"},
        {"opt-ctrl-tab", "Option-Control-Tab", ctl + opt + "Tab"},
        {"shift+ctrl+cmd+space", "Command-Control-Shift-Space", ctl + sft + cmd + "Space"},
        {"Shift-Command-Tab", "Command-Shift-Tab", sft + cmd + "Tab"},
        {"control+grave", "Control-Backtick", ctl + grave},
        {"ctl-" + grave, "Control-Backtick", ctl + grave},
        {"Control-Backtick", "Control-Backtick", ctl + grave},
        {"alt-spacebar", "Option-Space", opt + "Space"},
        {ctl + "-" + opt + "-" + sft + "-" + cmd + "-SPACE", "Command-Option-Control-Shift-Space",
         ctl + opt + sft + cmd + "Space"},
        // Not shortcuts.
        {"Tab", std::nullopt, ""},
        {"Command", std::nullopt, ""},
        {"Command-", std::nullopt, ""},
        {"Command-Shift", std::nullopt, ""},
        {"Command-Tab-Space", std::nullopt, ""},
        {"Command-A", std::nullopt, ""},
        {"Command-Return", std::nullopt, ""},
        {"Command-1", std::nullopt, ""},
        {"Command Tab", std::nullopt, ""},
        {cmd + "Tab", std::nullopt, ""},
        {"Command-" + cmd + "Tab", std::nullopt, ""},
        {"", std::nullopt, ""},
        {"   ", std::nullopt, ""},
        {"-+-", std::nullopt, ""},
        {"Command-\xff", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = HotkeyDescriptionParser::parse(c.text);
        // A fatal check, because the lines below dereference c.normalized whenever parsed holds a
        // value; a mismatch must end the test before that.
        ASSERT_EQ(parsed.has_value(), c.normalized.has_value());
        EXPECT_EQ(HotkeyDescriptionParser::normalizedDescription(c.text), c.normalized);
        if (!parsed) continue;
        EXPECT_EQ(parsed->normalizedDescription(), *c.normalized);
        EXPECT_EQ(parsed->macSymbolDescription(), c.symbols);
        EXPECT_EQ(HotkeyDisplayFormatter::macSymbolDescription(c.text), c.symbols);
        // The stored form parses back to itself; the symbol form never parses.
        EXPECT_EQ(HotkeyDescriptionParser::parse(*c.normalized), parsed);
        // Symbol forms have no separator between the modifier and the key, so the whole text is
        // one unknown piece. Adding separators to the symbol output would change this result.
        EXPECT_FALSE(HotkeyDescriptionParser::parse(c.symbols));
    }
}

TEST(HotkeyDescriptionParserTests, ModifiersComeOutCanonicalAndWithoutRepeats) {
    // Five modifier words give four modifiers, because alt and opt both mean option. The result
    // follows the canonical order and not the typed one, so two spellings of a shortcut compare
    // equal.
    const auto parsed = HotkeyDescriptionParser::parse("shift-alt-ctrl-opt-cmd-`");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->modifiers, (std::vector<HotkeyModifier>{HotkeyModifier::command, HotkeyModifier::option,
                                                               HotkeyModifier::control, HotkeyModifier::shift}));
    EXPECT_EQ(parsed->key, HotkeyKey::backtick);
    EXPECT_EQ(HotkeyDescriptionParser::modifier("ctl"), HotkeyModifier::control);
    EXPECT_EQ(HotkeyDescriptionParser::modifier("Ctl"), std::nullopt);  // callers lower-case first
    EXPECT_EQ(parseEnum<HotkeyModifier>("command"), HotkeyModifier::command);
    EXPECT_EQ(parseEnum<HotkeyModifier>("Command"), std::nullopt);
    EXPECT_EQ(menuKeyEquivalent(HotkeyKey::tab), "\t");
}

// Text that does not parse is handled differently by each function. The formatter returns it
// unchanged, trailing space included; normalizedDescription returns the given fallback untrimmed;
// comparisonForm returns the text itself, trimmed. Text that parses gives the normalized form and
// ignores the fallback.
TEST(HotkeyDescriptionParserTests, FallbacksAndComparisonForms) {
    EXPECT_EQ(HotkeyDisplayFormatter::macSymbolDescription("not a shortcut "), "not a shortcut ");
    EXPECT_EQ(HotkeyDescriptionParser::normalizedDescription("Command-Q", " fallback "), " fallback ");
    EXPECT_EQ(HotkeyDescriptionParser::normalizedDescription("cmd+tab", "x"), "Command-Tab");
    EXPECT_EQ(HotkeyDescriptionParser::comparisonForm(" cmd + tab "), "Command-Tab");
    EXPECT_EQ(HotkeyDescriptionParser::comparisonForm("  Command-Q \n"), "Command-Q");
}

TEST(HotkeyDescriptionParserTests, CapturesRecordedPresses) {
    using M = HotkeyCaptureModifiers;
    struct Case {
        std::int64_t keyCode;
        M modifiers;
        std::optional<std::string> expected;
    };
    // Key codes 48, 49 and 50 give Tab, Space and Backtick; the other codes tried give no
    // shortcut. A known key without a modifier gives none either, matching the parser's rule. The
    // raw value 0x0F has all four modifier bits set, so it yields the full canonical list.
    const std::vector<Case> cases = {
        {48, M{M::command()}, "Command-Tab"},
        {48, M{M::command(), M::shift()}, "Command-Shift-Tab"},
        {49, M{M::option(), M::shift()}, "Option-Shift-Space"},
        {50, M{M::control()}, "Control-Backtick"},
        {50, M(0x0F), "Command-Option-Control-Shift-Backtick"},
        {48, M{}, std::nullopt},
        {48, M(0xF0), std::nullopt},  // bits outside the four members are no modifiers
        {0, M{M::command()}, std::nullopt},
        {-1, M{M::command()}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyCode);
        EXPECT_EQ(HotkeyCapture::description(c.keyCode, c.modifiers), c.expected);
    }
}

TEST(HotkeyDescriptionParserTests, CaptureModifiersBehaveAsASet) {
    using M = HotkeyCaptureModifiers;
    M set{M::command(), M::shift()};
    // Each member is one bit, so command and shift together make 9, that is 8 + 1.
    EXPECT_EQ(set.rawValue, 9);
    EXPECT_TRUE(set.contains(M::shift()));
    EXPECT_FALSE(set.contains(M::option()));
    // The empty set is contained in any set, while a set of two needs both members present: shift
    // alone does not satisfy {shift, option}.
    EXPECT_TRUE(set.contains(M{}));
    EXPECT_FALSE(set.contains(M{M::shift(), M::option()}));
    EXPECT_TRUE(M{M::command()}.isSubset(set));
    EXPECT_TRUE(set.isDisjoint(M{M::option(), M::control()}));
    set.remove(M::command());
    set.insert(M::control());
    // The extra parentheses keep the comma inside the braces from being read by the macro as an
    // argument separator.
    EXPECT_EQ(set, (M{M::control(), M::shift()}));
    EXPECT_EQ((set ^ M{M::shift()}), M{M::control()});
    EXPECT_EQ((set & M{M::shift(), M::option()}), M{M::shift()});
}

// Both numbers must agree: the second call differs only in the identifier, the third only in the
// signature, and either difference is enough to reject the event.
TEST(HotkeyDescriptionParserTests, EventRoutingNeedsSignatureAndIdentifier) {
    EXPECT_TRUE(HotkeyEventRouting::matches(0x56445245, 1, 0x56445245, 1));
    EXPECT_FALSE(HotkeyEventRouting::matches(0x56445245, 1, 0x56445245, 2));
    EXPECT_FALSE(HotkeyEventRouting::matches(0x56445245, 1, 0x41424344, 1));
}
