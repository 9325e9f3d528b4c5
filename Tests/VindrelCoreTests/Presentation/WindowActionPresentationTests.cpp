/*
 * Checks the wording around window actions: the question put before an action, the messages after
 * it succeeds, fails or is refused, and the sentence that sums up an activation attempt. Each test
 * feeds a table of cases to functions that return finished text, so a change of wording has to be
 * made here as well. The activation table also fixes the order in which competing outcomes are
 * considered.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Presentation/WindowActionConfirmationPresentation.hpp"
#include "VindrelCore/Presentation/WindowActionMessagePresentation.hpp"

using namespace vindrel;

namespace {
// Sets only the application name, the one input the confirmation cases vary; the other members
// keep their defaults.
WindowItem itemNamed(std::string name) {
    WindowItem item;
    item.applicationName = std::move(name);
    return item;
}
}  // namespace

// Closing, minimizing and hiding yield an empty result, which means there is nothing to ask.
// Quitting yields a full set of texts, with the trimmed name placed in the title, the sentence and
// the button. A blank name becomes "this app" in the sentences but "App" on the button.
TEST(WindowActionPresentationTests, OnlyQuittingAsksAndNamesTheTrimmedApplication) {
    for (auto action : {WindowAction::close, WindowAction::minimize, WindowAction::hideApplication})
        EXPECT_FALSE(WindowActionConfirmationPresentationResolver::presentation(action, itemNamed("Mail")));
    struct Case {
        std::string name;
        WindowActionConfirmationPresentation expected;
    };
    const std::vector<Case> cases{
        {" Mail \n",
         {"Quit Mail?", "This will ask Mail to quit. Unsaved changes in that app may be lost.", "Quit Mail", "Cancel",
          "Quit canceled."}},
        {"  ",
         {"Quit this app?", "This will ask this app to quit. Unsaved changes in that app may be lost.", "Quit App",
          "Cancel", "Quit canceled."}},
    };
    // The result is compared without being unwrapped, so an empty one makes the row fail instead
    // of being dereferenced.
    for (const auto& c : cases)
        EXPECT_EQ(
            WindowActionConfirmationPresentationResolver::presentation(WindowAction::quitApplication, itemNamed(c.name)),
            c.expected);
}

// Closing and minimizing refer to a missing window, while hiding and quitting refer to an app that
// is no longer running. The success text for quitting says "Requested" because the app is only
// asked to quit and may still be open.
TEST(WindowActionPresentationTests, CompletionAndRefusalMessagesPerAction) {
    struct Case {
        WindowAction action;
        std::string success, failure, missingPermission, unavailable;
    };
    const std::vector<Case> cases{
        {WindowAction::close, "Closed window.", "Could not close window.", "Enable Accessibility to close windows.",
         "That window is no longer available."},
        {WindowAction::minimize, "Minimized window.", "Could not minimize window.",
         "Enable Accessibility to minimize windows.", "That window is no longer available."},
        {WindowAction::hideApplication, "Hid app.", "Could not hide app.", "Enable Accessibility to manage apps.",
         "App is no longer running."},
        {WindowAction::quitApplication, "Requested app quit.", "Could not quit app.",
         "Enable Accessibility to manage apps.", "App is no longer running."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindowActionMessagePresentation::completion(c.action, true), c.success);
        EXPECT_EQ(WindowActionMessagePresentation::completion(c.action, false), c.failure);
        EXPECT_EQ(WindowActionMessagePresentation::missingAccessibilityPermission(c.action), c.missingPermission);
        EXPECT_EQ(WindowActionMessagePresentation::unavailableWindow(c.action), c.unavailable);
    }
    // The text without an action must match the one that hiding and quitting give above, so both
    // routes read the same.
    EXPECT_EQ(WindowActionMessagePresentation::unavailableApp(), "App is no longer running.");
}

// The modal flag is looked at first and wins even when nothing was raised or activated. Next come
// raised with activated, raised alone, and activated alone; failure is what remains. Trust matters
// only for activated alone, where its absence adds the hint about Accessibility: {false, true,
// false, false} gets the hint, {true, true, false, false} does not.
TEST(WindowActionPresentationTests, ActivationMessageTakesTheFirstRuleThatApplies) {
    struct Case {
        bool raised, activated, trusted, modal;
        std::string expected;
    };
    const std::vector<Case> cases{
        {true, true, true, true, "Activated app with its active dialog."},
        {false, false, false, true, "Activated app with its active dialog."},
        {true, true, false, false, "Activated window."},
        {true, false, true, false, "Brought window forward with Accessibility."},
        {false, true, true, false, "Activated app; exact window was not available."},
        {false, true, false, false, "Activated app. Enable Accessibility for more precise window switching."},
        {false, false, true, false, "Could not activate the app."},
        {false, false, false, false, "Could not activate the app."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowActivationMessagePresentation::text(c.raised, c.activated, c.trusted, c.modal), c.expected);
}
