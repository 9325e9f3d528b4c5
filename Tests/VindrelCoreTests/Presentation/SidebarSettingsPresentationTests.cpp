/*
 * Checks how one sidebar access choice is read from and written to two stored settings, the
 * inactive mode and the edge reveal switch. The first test covers the mapping in both directions
 * and the stored names of the choices. The others pin the fixed labels and the choice of empty
 * state text by display scope. Where a function returns or changes settings, the tests also
 * compare the whole settings object, so that a side effect on another setting is caught.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Presentation/SidebarSettingsPresentation.hpp"

using namespace vindrel;

TEST(SidebarSettingsPresentationTests, AccessModesReadAndWriteTheTwoSettingsTogether) {
    struct Case {
        SidebarInactiveMode inactive;
        bool edgeReveal;
        SidebarAccessMode expected;
    };
    // Four combinations map to three modes. With icons the edge reveal value makes no difference;
    // with hidden it decides between edge reveal and off.
    const std::vector<Case> cases{
        {SidebarInactiveMode::hidden, true, SidebarAccessMode::edgeReveal},
        {SidebarInactiveMode::hidden, false, SidebarAccessMode::off},
        {SidebarInactiveMode::icons, false, SidebarAccessMode::iconStrip},
        {SidebarInactiveMode::icons, true, SidebarAccessMode::iconStrip},
    };
    for (const auto& c : cases) {
        AppSettings settings;
        settings.sidebarInactiveMode = c.inactive;
        settings.sidebarEdgeRevealEnabled = c.edgeReveal;
        EXPECT_EQ(sidebar_access_mode::current(settings), c.expected);
    }
    EXPECT_EQ(sidebar_access_mode::current(AppSettings::defaults()), SidebarAccessMode::edgeReveal);

    // Each pass starts from the icon strip with reveal off and applies one mode, which must then
    // be read back as the same mode.
    for (auto mode : sidebar_access_mode::allCases) {
        AppSettings settings;
        settings.sidebarInactiveMode = SidebarInactiveMode::icons;
        settings.sidebarEdgeRevealEnabled = false;
        // This sits outside the two sidebar settings, so applying a mode must leave it on.
        settings.developerModeEnabled = true;
        // The copy has to be taken before the mode is applied. Afterwards the two sidebar values
        // are carried over into it, so the final comparison can fail only on some other setting.
        auto expectedOthers = settings;
        sidebar_access_mode::apply(mode, settings);
        EXPECT_EQ(sidebar_access_mode::current(settings), mode);
        expectedOthers.sidebarInactiveMode = settings.sidebarInactiveMode;
        expectedOthers.sidebarEdgeRevealEnabled = settings.sidebarEdgeRevealEnabled;
        EXPECT_EQ(settings, expectedOthers) << "only the two sidebar settings change";
        // The stored name of each mode must lead back to that mode, or a saved choice would be
        // lost on reading.
        EXPECT_EQ(sidebar_access_mode::fromRawValue(sidebar_access_mode::rawValue(mode)), mode);
    }
    // Icons with reveal off already reads as the icon strip, yet applying that mode turns reveal
    // on. Reading a mode and writing it back can therefore change the settings.
    AppSettings iconStrip;
    iconStrip.sidebarInactiveMode = SidebarInactiveMode::icons;
    iconStrip.sidebarEdgeRevealEnabled = false;
    sidebar_access_mode::apply(SidebarAccessMode::iconStrip, iconStrip);
    EXPECT_TRUE(iconStrip.sidebarEdgeRevealEnabled);

    // Stored names are case sensitive, and an unknown or empty one gives no mode instead of a
    // default.
    EXPECT_EQ(sidebar_access_mode::fromRawValue("EdgeReveal"), std::nullopt);
    EXPECT_EQ(sidebar_access_mode::fromRawValue(""), std::nullopt);
}

TEST(SidebarSettingsPresentationTests, TitlesHelpAndFixedLabels) {
    EXPECT_EQ(sidebar_access_mode::title(SidebarAccessMode::off), "Off");
    EXPECT_EQ(sidebar_access_mode::title(SidebarAccessMode::edgeReveal), "Reveal at screen edge");
    EXPECT_EQ(sidebar_access_mode::title(SidebarAccessMode::iconStrip), "Show icon strip");
    EXPECT_EQ(sidebar_access_mode::help(SidebarAccessMode::off), "Don't show the sidebar.");
    EXPECT_EQ(sidebar_access_mode::help(SidebarAccessMode::edgeReveal),
              "Show the sidebar when the pointer reaches the screen edge, and hide it when the pointer leaves.");
    EXPECT_EQ(sidebar_access_mode::help(SidebarAccessMode::iconStrip),
              "Keep a compact icon strip at the screen edge. Point at it to show the full sidebar.");
    // The struct is compared as a whole, so changing one label or swapping two of them fails here.
    EXPECT_EQ(SidebarSettingsPresentation::current(),
              (SidebarSettingsPresentation{"Sidebar", "Screen edge",
                                           "Attach the sidebar and icon strip to the left or right screen edge.",
                                           "Display",
                                           "Show windows from the display under the pointer or from all displays."}));
}

TEST(SidebarSettingsPresentationTests, EmptyStateContextAndShowingAllDisplays) {
    AppSettings currentOnly;
    currentOnly.sidebarDisplayScope = SidebarDisplayScope::currentDisplayOnly;
    AppSettings all;
    all.sidebarDisplayScope = SidebarDisplayScope::allDisplays;
    // The current display context needs both the narrow scope and a known display. Without an
    // identifier, or with all displays in scope, the general sidebar context is used.
    EXPECT_EQ(SidebarSettingsPresentation::emptyStateContext(currentOnly, 7u),
              WindowListEmptyStateContext::sidebarCurrentDisplay());
    EXPECT_EQ(SidebarSettingsPresentation::emptyStateContext(currentOnly, std::nullopt),
              WindowListEmptyStateContext::sidebar());
    EXPECT_EQ(SidebarSettingsPresentation::emptyStateContext(all, 7u), WindowListEmptyStateContext::sidebar());

    // An unrelated setting is filled so that the comparison below shows it survives the widening.
    currentOnly.ignoredBundleIdentifiers = {"com.example.a"};
    auto widened = SidebarSettingsPresentation::settingsByShowingAllDisplays(currentOnly);
    EXPECT_EQ(widened.sidebarDisplayScope, SidebarDisplayScope::allDisplays);
    // Putting the scope back must give exactly the original settings, which proves that nothing
    // else was changed. It also shows that the input was not modified.
    widened.sidebarDisplayScope = SidebarDisplayScope::currentDisplayOnly;
    EXPECT_EQ(widened, currentOnly);
    // Widening settings that already cover all displays changes nothing.
    EXPECT_EQ(SidebarSettingsPresentation::settingsByShowingAllDisplays(all), all);
}
