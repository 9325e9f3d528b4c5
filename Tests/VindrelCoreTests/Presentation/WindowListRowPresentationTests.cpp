/*
 * Checks the texts of a single row in the window list: its title, the line of details beneath it,
 * the numbering that tells untitled windows of one application apart, and the accessibility
 * labels. Windows are built by a helper and then adjusted where a case needs a display or a state.
 * Numbering works on a whole list and returns entries keyed by window identity, whereas the other
 * functions look at one window or at plain strings.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Presentation/WindowListRowPresentation.hpp"

using namespace vindrel;

namespace {

// The defaults describe an ordinary window read through Accessibility. The window number becomes
// part of the identity, so tests that look windows up by identity give each one a different
// number.
WindowItem item(std::string application, std::string title, WindowItemSource source = WindowItemSource::accessibility,
                std::string bundle = "com.example.mail", std::optional<std::int64_t> number = std::nullopt) {
    WindowItem window;
    window.applicationName = std::move(application);
    window.title = std::move(title);
    window.source = source;
    window.identity.bundleIdentifier = std::move(bundle);
    window.identity.windowNumber = number;
    return window;
}

// Separator between detail parts: U+00B7, a middle dot, with a space on either side.
const std::string dot = " \u00B7 ";

}  // namespace

// The title falls back in steps: the trimmed window title, then the trimmed application name, then
// a fixed text. The help about enabling Accessibility needs both a blank title and a Core Graphics
// source, so an untitled window read through Accessibility gets none.
TEST(WindowListRowPresentationTests, TitleAndTitleAvailability) {
    EXPECT_EQ(WindowListTitlePresentation::title(item("Mail", " Inbox ")), "Inbox");
    EXPECT_EQ(WindowListTitlePresentation::title(item(" Mail ", " \n")), "Mail");
    EXPECT_EQ(WindowListTitlePresentation::title(item(" ", "")), "Untitled window");

    EXPECT_EQ(WindowListDetailPresentation::titleAvailabilityHelp(item("Mail", " ", WindowItemSource::coreGraphics)),
              "Enable Accessibility to show this window title.");
    EXPECT_EQ(WindowListDetailPresentation::titleAvailabilityHelp(item("Mail", "", WindowItemSource::accessibility)),
              std::nullopt);
    EXPECT_EQ(WindowListDetailPresentation::titleAvailabilityHelp(item("Mail", "Inbox", WindowItemSource::coreGraphics)),
              std::nullopt);
}

// Parts appear in a fixed order: disambiguation, application name or a note on the missing title,
// display, minimized or hidden, other space, and the match text last. Parts that do not apply are
// left out together with their separator, so the result may be empty.
TEST(WindowListRowPresentationTests, DetailParts) {
    auto untitledListOnly = item(" Mail ", "", WindowItemSource::coreGraphics);
    auto titledMain = item(" Mail ", "Inbox");
    // The final flag decides between "Main display" and "Other display"; a window without display
    // information reads "Display unknown".
    titledMain.display = DisplayInfo{1, {}, true};
    titledMain.isMinimized = true;
    titledMain.isOnCurrentSpace = false;
    auto untitledElsewhere = item("Mail", " ", WindowItemSource::merged);
    untitledElsewhere.display = DisplayInfo{2, {}, false};
    untitledElsewhere.isHidden = true;
    auto nameless = item("  ", "Inbox");

    struct Case {
        WindowItem window;
        std::optional<std::string> match;
        bool developer, showsUnavailable, showsDisplay;
        std::optional<std::string> disambiguation;
        std::string expected;
    };
    // The application name is missing from the untitled rows, where it already serves as the row's
    // title. The match text needs the developer flag and must not be blank, but is then shown
    // untrimmed as " title ", while the disambiguation is trimmed.
    const std::vector<Case> cases{
        {untitledListOnly, std::nullopt, false, false, false, std::nullopt, ""},
        {untitledListOnly, std::nullopt, false, true, false, std::nullopt, "Title unavailable"},
        {untitledListOnly, std::nullopt, false, false, true, std::nullopt, "Display unknown"},
        {titledMain, std::nullopt, false, false, true, std::nullopt,
         "Mail" + dot + "Main display" + dot + "Minimized" + dot + "Other space"},
        {untitledElsewhere, std::nullopt, false, false, true, " Window 2 of 3 ",
         "Window 2 of 3" + dot + "Untitled window" + dot + "Other display" + dot + "Hidden"},
        {nameless, std::nullopt, false, false, true, "  ", "Display unknown"},
        {titledMain, " title ", true, false, false, std::nullopt,
         "Mail" + dot + "Minimized" + dot + "Other space" + dot + " title "},
        {titledMain, " title ", false, false, false, std::nullopt, "Mail" + dot + "Minimized" + dot + "Other space"},
        {titledMain, "  ", true, false, false, std::nullopt, "Mail" + dot + "Minimized" + dot + "Other space"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowListDetailPresentation::text(c.window, c.match, c.developer, c.showsUnavailable, c.showsDisplay,
                                                     c.disambiguation),
                  c.expected);
}

// Windows are grouped by bundle identifier regardless of letter case, so "COM.Example.Mail" joins
// "com.example.mail". With a blank identifier the application name is used instead, also
// regardless of case, which pairs "Notes" with "notes". Only groups of two or more are numbered.
TEST(WindowListRowPresentationTests, DuplicateNumberingOfUntitledWindowsPerApplication) {
    std::vector<WindowItem> items{
        item("Other", "", WindowItemSource::accessibility, "com.example.other", 100),  // alone: no entry
        item("Mail", "", WindowItemSource::accessibility, "com.example.mail", 1),      // position 1
        item("Mail", "Inbox", WindowItemSource::accessibility, "com.example.mail", 2), // titled: never
        item("  ", "", WindowItemSource::accessibility, "com.example.mail", 3),        // no name: skipped
        item("Mail", "", WindowItemSource::accessibility, "COM.Example.Mail", 4),      // position 4
        item("Notes", "", WindowItemSource::accessibility, " ", 5),                    // grouped by name
        item("notes", "", WindowItemSource::accessibility, "", 6),
        item("Mail", "\n", WindowItemSource::accessibility, "com.example.mail", 7),    // position 7
    };
    const auto details = WindowListDuplicateDetailPresentation::details(items);
    // Three untitled Mail windows plus two for Notes; the other three windows get no entry.
    EXPECT_EQ(details.size(), 5u);
    EXPECT_EQ(details.at(items[1].identity), "Window 1 of 3");
    EXPECT_EQ(details.at(items[4].identity), "Window 2 of 3");
    EXPECT_EQ(details.at(items[7].identity), "Window 3 of 3");
    EXPECT_EQ(details.at(items[5].identity), "Window 1 of 2");
    EXPECT_EQ(details.at(items[6].identity), "Window 2 of 2");
    for (std::size_t index : {0u, 2u, 3u}) EXPECT_FALSE(details.contains(items[index].identity));

    // Numbering follows list order, not the order of any other key.
    std::vector<WindowItem> reordered{items[7], items[1], items[4]};
    const auto renumbered = WindowListDuplicateDetailPresentation::details(reordered);
    // The window that was third before is now first, and the one at index 4 moves from second to
    // third.
    EXPECT_EQ(renumbered.at(items[7].identity), "Window 1 of 3");
    EXPECT_EQ(renumbered.at(items[4].identity), "Window 3 of 3");
}

// Blank parts are dropped along with their punctuation, and only a blank window title is replaced
// by a fixed text. With a number, the help names the two shortcuts for it; without one, it
// explains selecting and pressing Return. An extra hint is trimmed and appended, or ignored when
// blank.
TEST(WindowListRowPresentationTests, AccessibilityLabelsAndHelp) {
    using WindowListAccessibilityPresentation::headerLabel;
    using WindowListAccessibilityPresentation::rowHelp;
    using WindowListAccessibilityPresentation::rowLabel;
    EXPECT_EQ(rowLabel(" Inbox ", " Mail ", 2), "2. Inbox. Mail");
    EXPECT_EQ(rowLabel(" ", "\n", std::nullopt), "Untitled window");
    EXPECT_EQ(rowLabel("", "Mail", 1), "1. Untitled window. Mail");

    EXPECT_EQ(rowHelp(std::nullopt, "window", " "), "Select this window, then press Return to activate it.");
    EXPECT_EQ(rowHelp(std::nullopt, "window", std::nullopt), "Select this window, then press Return to activate it.");
    EXPECT_EQ(rowHelp(3, "app", " Activates the app. "),
              "Command-Option-3 or Command-3 activates this app. Activates the app.");

    EXPECT_EQ(headerLabel(" Mail "), "Mail section");
    EXPECT_EQ(headerLabel("  "), "Window group section");
}
