/*
 * Tests the editing state behind a settings form. A SettingsDraft holds a saved and a working
 * value: update and stageDefaults change the working one, commit makes it the saved one, revert
 * goes back, and reload replaces both. merging combines a user's edits with a file that changed in
 * the meantime, using the older settings as the common base. SettingsFormCodec turns typed text
 * into clean lists of identifiers and patterns.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Domain/Settings/SettingsDraft.hpp"
#include "VindrelCore/Domain/Settings/SettingsFormCodec.hpp"

using namespace vindrel;

namespace {
using Strings = std::vector<std::string>;

// Differs from the defaults in three fields, among them the completed onboarding that staging
// defaults has to preserve.
AppSettings customized() {
    AppSettings settings;
    settings.ignoredBundleIdentifiers = {"com.example.a"};
    settings.switcherHotkeyDescription = "Option-Tab";
    settings.onboardingCompleted = true;
    return settings;
}
}  // namespace

TEST(SettingsDraftTests, DirtyTrackingCommitRevertAndReload) {
    const auto saved = customized();
    SettingsDraft draft(saved);
    EXPECT_FALSE(draft.isDirty());
    // Dirty means that the two values differ, not that update was called, so writing the same
    // settings leaves the draft clean.
    draft.update(saved);
    EXPECT_FALSE(draft.isDirty());

    auto edited = saved;
    edited.keyboardShortcutsEnabled = false;
    draft.update(edited);
    EXPECT_TRUE(draft.isDirty());
    // An edit must leave the saved copy alone, because revert restores from it.
    EXPECT_EQ(draft.saved, saved);
    EXPECT_EQ(draft.revert(), saved);
    EXPECT_FALSE(draft.isDirty());

    draft.update(edited);
    draft.commit();
    EXPECT_FALSE(draft.isDirty());
    EXPECT_EQ(draft.saved, edited);

    // After the commit this makes the draft dirty again, so the reload below has an unsaved edit
    // to discard.
    draft.update(saved);
    draft.reload(AppSettings::defaults());
    EXPECT_EQ(draft, SettingsDraft(AppSettings::defaults()));
}

TEST(SettingsDraftTests, StagedDefaultsKeepOnlyTheOnboardingState) {
    auto settings = customized();
    settings.developerModeEnabled = true;
    settings.launchAtLoginEnabled = true;
    SettingsDraft draft(settings);
    const auto staged = draft.stageDefaults();
    auto expected = AppSettings::defaults();
    expected.onboardingCompleted = true;
    EXPECT_EQ(staged, expected);
    EXPECT_EQ(draft.value, expected);
    // Staging saves nothing: the old settings remain the saved value, and the user can still
    // revert.
    EXPECT_EQ(draft.saved, settings);
    EXPECT_TRUE(draft.isDirty());
    EXPECT_EQ(SettingsDefaults::staged(settings), expected);

    // Already at the staged defaults: nothing to save.
    SettingsDraft atDefaults(expected);
    atDefaults.stageDefaults();
    EXPECT_FALSE(atDefaults.isDirty());
}

TEST(SettingsDraftTests, MergeKeepsTheUsersEditsAndFollowsTheNewerFileElsewhere) {
    // The base of the three-way merge. A field of edited that equals this one counts as untouched
    // and follows newer; one that differs is the user's and wins.
    const auto older = customized();

    auto edited = older;
    edited.switcherHotkeyDescription = "Control-Tab";
    auto newer = older;
    newer.ignoredBundleIdentifiers = {"com.example.b", "com.example.c"};
    auto merged = SettingsDraft::merging(edited, older, newer);
    EXPECT_EQ(merged.switcherHotkeyDescription, "Control-Tab");
    EXPECT_EQ(merged.ignoredBundleIdentifiers, (Strings{"com.example.b", "com.example.c"}));

    // The inactive mode and edge reveal move together, from the side that changed either.
    edited = older;
    // The user changes only the reveal, the file only the mode. Merged field by field this would
    // give icons without reveal, a combination neither side chose; as a pair, both come from the
    // user.
    edited.sidebarEdgeRevealEnabled = false;
    newer = older;
    newer.sidebarInactiveMode = SidebarInactiveMode::icons;
    merged = SettingsDraft::merging(edited, older, newer);
    EXPECT_EQ(merged.sidebarInactiveMode, SidebarInactiveMode::hidden);
    EXPECT_FALSE(merged.sidebarEdgeRevealEnabled);

    // Untouched by the user: both come from the newer file.
    edited = older;
    newer = older;
    newer.sidebarInactiveMode = SidebarInactiveMode::icons;
    newer.sidebarEdgeRevealEnabled = false;
    EXPECT_EQ(SettingsDraft::merging(edited, older, newer), newer);

    // Onboarding and the format version always come from the newer file.
    edited = older;
    edited.onboardingCompleted = true;
    // The 7 must not reach the result: the merged version is that of the newer settings, here 1.
    edited.schemaVersion = 7;
    newer = older;
    newer.onboardingCompleted = false;
    merged = SettingsDraft::merging(edited, older, newer);
    EXPECT_FALSE(merged.onboardingCompleted);
    EXPECT_EQ(merged.schemaVersion, newer.schemaVersion);

    // Every other field the user changed wins over the newer file.
    edited = older;
    edited.ignoredWindowTitlePatterns = {"Secret*"};
    edited.keyboardShortcutsEnabled = false;
    edited.switcherReverseHotkeyDescription = "Option-Backtick";
    edited.developerModeEnabled = true;
    edited.launchAtLoginEnabled = true;
    edited.sidebarDisplayScope = SidebarDisplayScope::allDisplays;
    edited.sidebarScreenEdge = SidebarScreenEdge::left;
    edited.switcherDesktopScope = SwitcherDesktopScope::allDesktops;
    newer = older;
    // Only this list changes in the newer settings, and the user left it alone, so the expected
    // result is the user's copy with this one field replaced.
    newer.ignoredBundleIdentifiers = {"com.example.z"};
    auto expected = edited;
    expected.ignoredBundleIdentifiers = newer.ignoredBundleIdentifiers;
    EXPECT_EQ(SettingsDraft::merging(edited, older, newer), expected);
}

TEST(SettingsDraftTests, FormCodecsSplitTrimAndDropRepeats) {
    // Commas, spaces and line breaks all separate identifiers. The second com.a.x is a repeat and
    // disappears; the others keep the order of their first appearance, across both input strings.
    EXPECT_EQ(SettingsFormCodec::normalizedBundleIdentifiers({"com.a.x, com.b.y", " com.a.x\ncom.c.z com.d.w"}),
              (Strings{"com.a.x", "com.b.y", "com.c.z", "com.d.w"}));
    // Repeats are found by exact comparison, so two spellings that differ in case both stay. The
    // double comma yields an empty piece, which is dropped.
    EXPECT_EQ(SettingsFormCodec::normalizedBundleIdentifiers({"Com.Example.App\tcom.example.app,,Com.Example.App"}),
              (Strings{"Com.Example.App", "com.example.app"}));
    // A carriage return is trimmed, not a separator; it still cannot leave a blank identifier behind.
    EXPECT_EQ(SettingsFormCodec::normalizedBundleIdentifiers({"com.a.x\r\n\r"}), (Strings{"com.a.x"}));

    // A comma or space may belong to a window title, so only line breaks split patterns.
    EXPECT_EQ(SettingsFormCodec::normalizedWindowTitlePatterns({"My Window, notes", "first\nsecond"}),
              (Strings{"My Window, notes", "first", "second"}));
    // The literal is split after \x0b because a hex escape takes in all hex digits that follow,
    // and f is one. Trimming comes before the search for repeats, so " a " is recognised as the
    // "a" already listed.
    EXPECT_EQ(SettingsFormCodec::normalizedWindowTitlePatterns(
                  {"a\r\nb\u2028c\u2029d\u0085e\x0b" "f\x0cg", " a ", "\tInbox\t"}),
              (Strings{"a", "b", "c", "d", "e", "f", "g", "Inbox"}));
    EXPECT_EQ(SettingsFormCodec::normalizedWindowTitlePatterns({"Caf\u00e9", "Caf\u00e9", "caf\u00e9"}),
              (Strings{"Caf\u00e9", "caf\u00e9"}));

    for (const Strings& blank : {Strings{}, Strings{"", "  ", "\n\t"}}) {
        EXPECT_TRUE(SettingsFormCodec::normalizedBundleIdentifiers(blank).empty());
        EXPECT_TRUE(SettingsFormCodec::normalizedWindowTitlePatterns(blank).empty());
    }
}
