/*
 * Checks how a title, a detail and an optional action title are combined into the visible, tooltip
 * and accessibility texts of an empty list, and when a separate notice about missing permission
 * appears. The first test compares each resulting text with a table, and the second covers the
 * condition for the notice and then its wording.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Presentation/WindowListEmptyStateViewPresentation.hpp"

using namespace vindrel;

// Only the action title is trimmed, and a blank one counts as absent. With an action, the tooltip
// puts the detail first, "Detail. Action: Try Again.", while the help for the button puts the
// action first, "Try Again. Detail."
TEST(WindowListEmptyStateViewPresentationTests, BuildsViewTextsFromTitleDetailAndAction) {
    struct Case {
        std::string detail;
        std::optional<std::string> actionTitle;
        std::optional<std::string> expectedAction;
        std::string expectedToolTip;
        std::optional<std::string> expectedActionHelp;
    };
    const std::vector<Case> cases{
        {"Open an app window and refresh the list.", std::nullopt, std::nullopt,
         "Open an app window and refresh the list.", std::nullopt},
        {"Detail.", "   ", std::nullopt, "Detail.", std::nullopt},
        {"Detail.", " Try Again \n", "Try Again", "Detail. Action: Try Again.", "Try Again. Detail."},
        // An empty detail still takes part, so the texts keep their separators.
        {"", "Try Again", "Try Again", " Action: Try Again.", "Try Again. "},
    };
    for (const auto& c : cases) {
        const auto view = WindowListEmptyStateViewPresentation::current(" Title ", c.detail, c.actionTitle);
        // The surrounding spaces must survive, since title and label are passed through unchanged.
        EXPECT_EQ(view.title, " Title ");
        EXPECT_EQ(view.accessibilityLabel, " Title ");
        EXPECT_EQ(view.detail, c.detail);
        EXPECT_EQ(view.actionTitle, c.expectedAction);
        EXPECT_EQ(view.actionAccessibilityLabel, c.expectedAction);
        EXPECT_EQ(view.toolTip, c.expectedToolTip);
        // The help text is expected to equal the tooltip, so the table has one column for both.
        EXPECT_EQ(view.accessibilityHelp, c.expectedToolTip);
        EXPECT_EQ(view.actionAccessibilityHelp, c.expectedActionHelp);
    }
}

// The notice needs both missing trust and at least one window; a count of -1 is treated like 0.
TEST(WindowListEmptyStateViewPresentationTests, PermissionNoticeOnlyForUntrustedListsWithWindows) {
    EXPECT_FALSE(WindowListPermissionNoticePresentation::current(true, 4));
    EXPECT_FALSE(WindowListPermissionNoticePresentation::current(false, 0));
    EXPECT_FALSE(WindowListPermissionNoticePresentation::current(false, -1));
    const auto notice = WindowListPermissionNoticePresentation::current(false, 1);
    // A fatal assertion, so the test ends here instead of dereferencing an empty result below.
    ASSERT_TRUE(notice);
    EXPECT_EQ(*notice, (WindowListPermissionNoticePresentation{
                           "Window titles are hidden until Accessibility is enabled.", "Accessibility notice",
                           "Enable Accessibility to show window titles and switch windows precisely."}));
}
