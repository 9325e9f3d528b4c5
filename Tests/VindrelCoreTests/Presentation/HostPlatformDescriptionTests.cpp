/*
 * Checks how the host system is described and how shortcuts are spelled in its terms. The first
 * tests parse os-release text into a name and version and query the running system, where only
 * non-empty results can be expected. The others give a ShortcutNaming its own modifier names and
 * separator, then render both stored shortcut texts and numeric key combinations with it.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Domain/Shortcuts/HotkeyDisplayFormatter.hpp"
#include "VindrelCore/Presentation/HostPlatformDescription.hpp"

using namespace vindrel;

TEST(HostPlatformDescriptionTests, ReadsNameAndVersionFromOsRelease) {
    struct Case {
        std::string contents;
        std::string name, version;
    };
    // The version is taken from VERSION, then VERSION_ID, BUILD_ID and PRETTY_NAME, and "Linux"
    // stands in when none is usable. Blank values count as absent, so the empty NAME in the fifth
    // row gives way to the later one, whose two invalid UTF-8 bytes each become U+FFFD. Quotes,
    // escapes and a trailing carriage return are removed from values, and comments or malformed
    // lines are skipped.
    const std::vector<Case> cases{
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"
         "VERSION=\"12 (bookworm)\"\nID=debian\n",
         "Debian GNU/Linux", "12 (bookworm)"},
        {"NAME=Fedora\nVERSION_ID=40\n", "Fedora", "40"},
        {"NAME='Arch Linux'\nBUILD_ID=rolling\n", "Arch Linux", "rolling"},
        {"# comment\n\nNAME=\"Quote \\\"Linux\\\"\"\r\nPRETTY_NAME=\"Quote Linux\"\n", "Quote \"Linux\"",
         "Quote Linux"},
        {"NAME=\"\"\nVERSION=\"   \"\ngarbage line\nNAME=\xff\xfeOS\n", "\xEF\xBF\xBD\xEF\xBF\xBDOS", "Linux"},
        {"", "Linux", "Linux"},
    };
    for (const auto& c : cases) {
        const auto host = HostPlatformDescription::fromOsRelease(c.contents, "X11/EWMH");
        EXPECT_EQ(host, (HostPlatformDescription{c.name, c.version, "X11/EWMH"})) << c.contents;
    }
}

TEST(HostPlatformDescriptionTests, CurrentSystemAlwaysHasANameAndVersion) {
    const auto host = HostPlatformDescription::current("X11/EWMH");
    EXPECT_FALSE(host.operatingSystemName.empty());
    EXPECT_FALSE(host.operatingSystemVersion.empty());
    EXPECT_EQ(host.windowBackend, "X11/EWMH");
}

// The default naming is the symbol form exactly; other names keep its order and key and only rename the
// modifiers; a text that is no shortcut passes unchanged.
TEST(HostPlatformDescriptionTests, ShortcutNamingKeepsTheSymbolFormUnlessRenamed) {
    ShortcutNaming words;
    // The names are positional: Command, Option, Control, Shift. Output order is separate from
    // this order, as the case with all four modifiers reads Ctrl, Alt, Shift, Super.
    words.modifierNames = {"Super", "Alt", "Ctrl", "Shift"};
    words.separator = "+";
    const struct {
        const char* text;
        const char* named;
    } cases[] = {
        {"Command-Tab", "Super+Tab"},
        {"Command-Backtick", "Super+`"},
        {"Option-Tab", "Alt+Tab"},
        {"Shift-Control-Space", "Ctrl+Shift+Space"},
        {"Command-Option-Control-Shift-Tab", "Ctrl+Alt+Shift+Super+Tab"},
        {" not a shortcut ", " not a shortcut "},
        {"", ""},
    };
    for (const auto& c : cases) {
        // A default-constructed naming must agree with HotkeyDisplayFormatter for every row,
        // including the empty text and the one that is no shortcut.
        EXPECT_EQ(ShortcutNaming{}.displayText(c.text), HotkeyDisplayFormatter::macSymbolDescription(c.text)) << c.text;
        EXPECT_EQ(words.displayText(c.text), c.named) << c.text;
    }
}

// A registered combination reads as its shortcut would; one outside the vocabulary (another key, a modifier bit
// that names none of the four) keeps its numbers rather than a wrong name.
TEST(HostPlatformDescriptionTests, CombinationTextNamesTheKeysOfARegisteredCombination) {
    ShortcutNaming words;
    words.modifierNames = {"Super", "Alt", "Ctrl", "Shift"};
    words.separator = "+";
    const struct {
        std::int64_t keyCode;
        std::uint32_t mask;
        const char* text;
    } cases[] = {
        {48, 256, "Super+Tab"},
        {48, 256 | 512, "Shift+Super+Tab"},
        {50, 256, "Super+`"},
        {49, 2048 | 4096, "Ctrl+Alt+Space"},
        {0, 256, "key code 0 with modifiers 256"},
        {48, 256 | 1, "key code 48 with modifiers 257"},
    };
    // The last row keeps the whole mask, 256 + 1 = 257, because one unknown bit makes the entire
    // combination fall back to numbers.
    for (const auto& c : cases) EXPECT_EQ(words.combinationText(c.keyCode, c.mask), c.text) << c.text;
}
