/*
 * Checks which sections and items the status menu contains, in order, for combinations of
 * settings, pause state, window access and engine status. The real sections are reduced to plain
 * items by one helper and compared with the expected lists by another. Shared pieces for the
 * application and quit sections keep the cases down to what changes. The smallest and largest
 * menus mark the range, and the later tests vary single inputs, check the role names and replace
 * the wording for window access.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Presentation/StatusMenuPresentation.hpp"

using namespace vindrel;
using Role = StatusMenuItemRole;

namespace {

// The defaults describe an ordinary item that is enabled and shows no mark, so the expected lists
// spell out a flag mainly where it differs.
struct Item {
    Role role;
    std::string title;
    bool enabled = true;
    bool on = false;
};

// Section boundaries are kept, because the grouping is part of what the tests compare. The
// booleans are paused, trusted and updates available, in that order, and are easy to mix up at the
// call.
std::vector<std::vector<Item>> sectionsOf(const AppSettings& settings, bool paused, bool trusted, bool updates,
                                          const WindowEngineStatus& engine, const WindowAccessTerms& terms = {}) {
    std::vector<std::vector<Item>> result;
    for (const auto& section : StatusMenuPresentation::sections(settings, paused, trusted, updates, engine, terms)) {
        result.emplace_back();
        for (const auto& item : section.items)
            result.back().push_back({item.role, item.title, item.isEnabled, item.showsOnState});
    }
    return result;
}

// The sizes are asserted before indexing, since a shorter actual list would otherwise be read past
// its end. A failed assertion leaves this helper but not the test that called it.
void expectSections(const std::vector<std::vector<Item>>& actual, const std::vector<std::vector<Item>>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t s = 0; s < expected.size(); ++s) {
        ASSERT_EQ(actual[s].size(), expected[s].size()) << "section " << s;
        for (std::size_t i = 0; i < expected[s].size(); ++i) {
            EXPECT_EQ(actual[s][i].role, expected[s][i].role) << s << "/" << i;
            EXPECT_EQ(actual[s][i].title, expected[s][i].title) << s << "/" << i;
            EXPECT_EQ(actual[s][i].enabled, expected[s][i].enabled) << expected[s][i].title;
            EXPECT_EQ(actual[s][i].on, expected[s][i].on) << expected[s][i].title;
        }
    }
}

// The order counts twice: it is the menu order, and the helper below finds the update item at
// index 3.
const std::vector<Item> appHead{{Role::about, "About Vindrel"},
                                {Role::showWelcome, "Welcome Guide"},
                                {Role::openSettings, "Settings\u2026"},
                                {Role::checkForUpdates, "Check for Updates\u2026"}};
const std::vector<Item> quitSection{{Role::quit, "Quit Vindrel"}};

// Works on a copy of the shared head. The tail holds the access items that some cases add after
// the update item.
std::vector<Item> appSection(std::vector<Item> tail, bool updates = true) {
    auto items = appHead;
    items[3].enabled = updates;
    items.insert(items.end(), tail.begin(), tail.end());
    return items;
}

}  // namespace

TEST(StatusMenuPresentationTests, SmallestMenuTrustedDeveloperModeOffEngineReady) {
    // With access granted and the engine ready, neither access items nor an engine section appear.
    // Without updates the item stays in the menu but is disabled.
    expectSections(sectionsOf(AppSettings::defaults(), false, true, false, WindowEngineStatus::ready()),
                   {{{Role::pauseKeyboardShortcuts, "Pause Keyboard Shortcuts"}}, appSection({}, false), quitSection});
    // Pausing replaces the item by its counterpart in the same place. An engine that is still
    // starting adds no section either.
    expectSections(sectionsOf(AppSettings::defaults(), true, true, true, WindowEngineStatus::starting()),
                   {{{Role::resumeKeyboardShortcuts, "Resume Keyboard Shortcuts"}}, appSection({}), quitSection});
}

TEST(StatusMenuPresentationTests, LargestMenuDeveloperModeOnEngineUnavailableUntrusted) {
    AppSettings settings;
    settings.developerModeEnabled = true;
    // Shortcuts are switched off here and the call below also passes paused as true. The switch
    // wins, so the first item offers to enable them instead of to resume.
    settings.keyboardShortcutsEnabled = false;
    const auto engine = WindowEngineStatus::unavailable(WindowEngineUnavailableReason::missingSymbols);
    // No runtime data is passed, so the status rows show their loading or registering texts and
    // are disabled. The engine section has two items here; the next test, with developer mode off
    // and another reason, also expects Copy Support Summary.
    expectSections(
        sectionsOf(settings, true, false, true, engine),
        {
            {{Role::enableKeyboardShortcutsInSettings, "Enable Keyboard Shortcuts in Settings"}},
            {{Role::openDeveloperDiagnostics, "Open Diagnostics"}, {Role::refreshRuntimeStatus, "Refresh Status"}},
            {{Role::recentHotkeyStatus, "Recent Hotkey: registering...", false},
             {Role::currentApplicationHotkeyStatus, "Current App Hotkey: registering...", false}},
            {{Role::accessibilityRuntimeStatus, "Accessibility: loading...", false},
             {Role::windowRuntimeStatus, "Windows: loading...", false},
             {Role::displayRuntimeStatus, "Displays: loading...", false},
             {Role::recentRuntimeStatus, "Recent: loading...", false},
             {Role::currentApplicationRuntimeStatus, "Current App: loading...", false},
             {Role::focusedWindowRuntimeStatus, "Focused: loading...", false}},
            {{Role::windowEngineUnavailable, "Can't Read Windows", false}, {Role::retryWindowEngine, "Try Again"}},
            appSection({{Role::requestAccessibilityPermission, "Request Accessibility Permission", true, false},
                        {Role::openAccessibilitySettings, "Open Accessibility Settings"}}),
            quitSection,
        });
}

TEST(StatusMenuPresentationTests, EngineSectionAndAccessibilityItemsFollowTheirInputs) {
    const auto engine = WindowEngineStatus::unavailable(WindowEngineUnavailableReason::eventProbeFailed);
    // Without access both access items follow the update item. The engine section comes between
    // the shortcut item and the application section.
    expectSections(sectionsOf(AppSettings::defaults(), false, false, true, engine),
                   {{{Role::pauseKeyboardShortcuts, "Pause Keyboard Shortcuts"}},
                    {{Role::windowEngineUnavailable, "Can't Read Windows", false},
                     {Role::retryWindowEngine, "Try Again"},
                     {Role::copySupportSummary, "Copy Support Summary"}},
                    appSection({{Role::requestAccessibilityPermission, "Request Accessibility Permission"},
                                {Role::openAccessibilitySettings, "Open Accessibility Settings"}}),
                    quitSection});

    AppSettings developer;
    developer.developerModeEnabled = true;
    const auto sections = sectionsOf(developer, false, true, true, WindowEngineStatus::ready());
    // One section fewer than in the largest menu, because a ready engine adds none. The
    // application section is then at index 4.
    ASSERT_EQ(sections.size(), 6u);
    // Four head items and one more: access is already granted, so the request item is gone, but
    // developer mode keeps the settings item.
    EXPECT_EQ(sections[4].size(), 5u);
    EXPECT_EQ(sections[4].back().role, Role::openAccessibilitySettings);
}

TEST(StatusMenuPresentationTests, RolesAreStoredByCaseNameAndMarkedDeveloperOnly) {
    std::size_t developerOnly = 0;
    // Walking the whole table covers each role listed there, so a name that parses to a different
    // role fails here.
    for (const auto& [role, name] : EnumNames<Role>::table) {
        EXPECT_EQ(parseEnum<Role>(name), role);
        if (isDeveloperOnly(role)) ++developerOnly;
    }
    // Ten agrees with the three developer sections of the largest menu: two actions, two hotkey
    // rows and six status rows. A new developer role has to be counted here.
    EXPECT_EQ(developerOnly, 10u);
    EXPECT_EQ(toString(Role::about), "about");
    // Parsing is case sensitive, and an unknown name gives no role.
    EXPECT_EQ(parseEnum<Role>("About"), std::nullopt);
    EXPECT_TRUE(isDeveloperOnly(Role::focusedWindowRuntimeStatus));
    EXPECT_FALSE(isDeveloperOnly(Role::copySupportSummary));
    EXPECT_FALSE(isDeveloperOnly(Role::retryWindowEngine));
    EXPECT_TRUE((StatusMenuItemPresentation{Role::openDeveloperDiagnostics, "Open Diagnostics", true, false})
                    .isDeveloperOnly());
}

// A desktop where no permission exists names its own check and offers no settings page, whatever the mode.
TEST(StatusMenuPresentationTests, ADesktopWithoutAPermissionPageStatesItsOwnTerms) {
    WindowAccessTerms terms;
    terms.statusName = "Window Manager";
    terms.requestTitle = "Check for Window Manager Again";
    // This removes the item that opens the settings page, even in developer mode, which otherwise
    // shows it when access is granted.
    terms.hasSettingsPage = false;
    AppSettings developer;
    developer.developerModeEnabled = true;
    const auto untrusted = sectionsOf(developer, false, false, true, WindowEngineStatus::ready(), terms);
    ASSERT_EQ(untrusted.size(), 6u);
    // Index 3 is the group of runtime status rows, and its first row takes its name from the
    // terms.
    EXPECT_EQ(untrusted[3].front().title, "Window Manager: loading...");
    // The single section is wrapped in a list so that the same comparison can be used. The request
    // item keeps its role and changes only its title.
    expectSections({untrusted[4]},
                   {appSection({{Role::requestAccessibilityPermission, "Check for Window Manager Again", true, false}})});
    // Once access is granted the request item goes too, leaving the four head items.
    const auto trusted = sectionsOf(developer, false, true, true, WindowEngineStatus::ready(), terms);
    expectSections({trusted[4]}, {appSection({})});
}
