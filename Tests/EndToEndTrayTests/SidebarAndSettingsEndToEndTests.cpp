#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

#include "TrayEndToEndFixture.hpp"

using namespace vindrel::test_support;
using Kind = EndToEndScreen::EventKind;

namespace {

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

class SidebarAndSettingsEndToEndTests : public TrayEndToEndTest {
protected:
    // A dialog of the program's that shows (an alert); none while there is none. The program's ordinary windows
    // name the dialog type too, after the normal one (a tiling manager floats them): a dialog's first type is it.
    std::optional<xcb_window_t> shownDialog() {
        const auto dialog = screen_->x().atom("_NET_WM_WINDOW_TYPE_DIALOG");
        for (const auto window : shownProgramWindows([](const std::string&) { return true; })) {
            const auto types = screen_->x().values(window, "_NET_WM_WINDOW_TYPE");
            if (!types.empty() && types.front() == dialog) return window;
        }
        return std::nullopt;
    }

    // Clicks at a point of the window (in its own coordinates).
    void clickIn(xcb_window_t window, int x, int y) {
        const auto frame = frameOf(window);
        ASSERT_TRUE(frame);
        pointer_->moveTo(static_cast<std::int16_t>(frame->x + x), static_cast<std::int16_t>(frame->y + y));
        pointer_->click();
    }

    // Waits until the settings window's pane (below its toolbar) differs from the earlier picture.
    bool waitForPaneChange(xcb_window_t settings, const std::optional<EndToEndScreen::Image>& before) {
        constexpr int paneTop = 90;
        return screen_->waitForPixels(settings, [&](const EndToEndScreen::Image& now) {
            if (!before || before->width != now.width || before->height != now.height) return true;
            const auto offset = static_cast<std::ptrdiff_t>(paneTop * now.width);
            return !std::equal(now.pixels.begin() + offset, now.pixels.end(), before->pixels.begin() + offset);
        }, deadline).has_value();
    }
};

TEST_F(SidebarAndSettingsEndToEndTests, TheRevealedSidebarListsEveryWindowAndAClickOnARowShowsItsDesktopAndFocusesIt) {
    environment_["VINDREL_TRACE_ACTIVATION"] = "1";
    start(EndToEndVindrel::configuration());
    ASSERT_FALSE(HasFatalFailure());
    const auto lines = vindrel_->program().lineCount();
    const xcb_window_t sidebar = revealSidebar();
    ASSERT_NE(sidebar, XCB_NONE);
    // Widens to its computed width, flush with the right edge, below the tray's strut.
    ASSERT_TRUE(waitForWidth(sidebar, 220)) << frameOf(sidebar)->width;
    EXPECT_EQ(frameOf(sidebar)->right(), screenWidth);
    EXPECT_GE(frameOf(sidebar)->y, trayStrut);
    // Every client window is a row: four desktop headers and the 30 windows. The program may show the sidebar
    // before it has listed them all; it then grows to hold them.
    ASSERT_TRUE(vindrel_->program().waitForLine("rows=34 ", deadline, lines)) << "no refresh listing 34 rows";
    ASSERT_TRUE(screen_->waitUntil([&] { return frameOf(sidebar)->height >= 8 + 4 * 22 + 30 * 28; }, deadline))
        << "the sidebar stayed " << frameOf(sidebar)->height << " px tall";
    const auto frame = *frameOf(sidebar);
    EXPECT_LE(frame.bottom(), screenHeight);
    ASSERT_TRUE(screen_->waitForPixels(sidebar, EndToEndScreen::isPainted, deadline)) << "the sidebar never drew";
    // The picture once the reveal's last frame is drawn.
    EXPECT_TRUE(screen_->waitForSteadyPixels(sidebar, 0.2, deadline));
    screenshot("sidebar-revealed");

    // Sections by desktop, applications by name: the third desktop's rows come after the first's header and 9
    // windows and the second's header and 7; its third row is notes-6.txt. Rows are 28 px, headers 22, 8 px in.
    const xcb_window_t target = id("notes-6.txt");
    ASSERT_EQ(screen_->desktopOf(target), 2);
    const int rowCentre = frame.y + 8 + 22 + 9 * 28 + 22 + 7 * 28 + 22 + 2 * 28 + 14;
    // A user's way in: along the row from the edge.
    for (int x = screenWidth - 2; x >= frame.x + frame.width / 2; x -= 8)
        pointer_->moveTo(static_cast<std::int16_t>(x), static_cast<std::int16_t>(rowCentre));
    const auto clickLines = vindrel_->program().lineCount();
    pointer_->click();
    EXPECT_TRUE(vindrel_->program().waitForLine("Activation requested pid=" + std::to_string(windows_->pidOf("editor")) +
                                                    " window=" + std::to_string(target),
                                                deadline, clickLines))
        << "the click reached another row";
    EXPECT_TRUE(screen_->waitUntil([&] { return screen_->currentDesktop() == 2; }, deadline))
        << "desktop " << screen_->currentDesktop();
    EXPECT_TRUE(waitForFocus(target)) << "focus " << screen_->inputFocus() << ", active " << screen_->activeWindow();
    // The sidebar stays while the pointer is on it, on every desktop.
    EXPECT_TRUE(screen_->isViewable(sidebar));
    EXPECT_EQ(frameOf(sidebar)->width, 220);

    // Off the sidebar: it collapses.
    const auto mark = screen_->mark();
    pointer_->moveTo(screenWidth / 2, screenHeight / 2);
    EXPECT_TRUE(screen_->waitForEvent(mark, Kind::unmapped, sidebar, deadline)) << "the sidebar stayed";
}

TEST_F(SidebarAndSettingsEndToEndTests, ASecondStartShowsAboutInTheFirstAndExits) {
    start(EndToEndVindrel::configuration());
    ASSERT_FALSE(HasFatalFailure());
    auto second = vindrel_->startAgain({"--show-about"});
    EXPECT_EQ(second->waitForExit(deadline), 0) << second->errorText();
    const auto about = waitForProgramWindow("About Vindrel");
    ASSERT_TRUE(about) << "no About window in the first program";
    EXPECT_TRUE(screen_->waitUntil([&] { return screen_->isViewable(*about); }, deadline)) << "About did not show";
    EXPECT_TRUE(vindrel_->program().isRunning());
    EXPECT_TRUE(screen_->windowsOf(second->pid()).empty()) << "the second start showed windows of its own";
}

TEST_F(SidebarAndSettingsEndToEndTests, SigtermEndsTheProgramAndWritesTheActivityFile) {
    start(EndToEndVindrel::configuration());
    ASSERT_FALSE(HasFatalFailure());
    const auto activity = vindrel_->supportDirectory() / "window-activity.json";
    std::filesystem::remove(activity);
    vindrel_->program().signal(SIGTERM);
    EXPECT_EQ(vindrel_->program().waitForExit(deadline), 0) << vindrel_->program().errorText();
    EXPECT_TRUE(std::filesystem::exists(activity)) << "no activity file after the signal";
}

TEST_F(SidebarAndSettingsEndToEndTests, ADamagedSettingsFileRaisesTheRecoveryAlertAndCancelKeepsItWhileDefaultsRun) {
    const std::string garbage = "{\"keyboardShortcutsEnabled\": tru\x01 garbage";
    start(garbage, false);
    const auto config = vindrel_->supportDirectory() / "config.json";
    // The alert: a dialog of ours.
    std::optional<xcb_window_t> alert;
    screen_->waitUntil([&] { return (alert = shownDialog()).has_value(); }, 60);
    ASSERT_TRUE(alert && screen_->isViewable(*alert)) << "the recovery alert did not show\n" << vindrel_->program().errorText();
    ASSERT_TRUE(screen_->waitForPixels(*alert, EndToEndScreen::isPainted, deadline)) << "the alert never drew";
    screenshot("settings-recovery-alert");
    // Escape is the alert's Cancel.
    ASSERT_TRUE(screen_->waitUntil([&] { return screen_->inputFocus() == *alert; }, deadline)) << "the alert has no focus";
    const auto mark = screen_->mark();
    keys_->tap(EndToEndKeys::escape);
    EXPECT_TRUE(screen_->waitForEvent(mark, Kind::unmapped, *alert, deadline)) << "the alert stayed";
    EXPECT_EQ(fileBytes(config), garbage);
    // The shortcuts and the sidebar run on the defaults.
    EXPECT_TRUE(vindrel_->program().waitForLine("Recent Hotkey: Super+Tab", 60)) << vindrel_->program().errorText();
    ASSERT_TRUE(vindrel_->program().waitForLine("Launch ready", 60));
    const xcb_window_t sidebar = revealSidebar();
    EXPECT_NE(sidebar, XCB_NONE);
    EXPECT_EQ(fileBytes(config), garbage);
    pointer_->moveTo(screenWidth / 2, screenHeight / 2);

    // Recovery from the settings window's footer: "Recover Settings…" at its bottom right raises the alert again,
    // its third button is "Back Up and Reset…" (Tab moves along the buttons, Space presses one), and the
    // confirmation's first button, which has the focus, backs up and resets.
    chooseFromTrayMenu(down, 4);
    const auto settings = waitForProgramWindow("Vindrel Settings");
    ASSERT_TRUE(settings && screen_->waitUntil([&] { return screen_->isViewable(*settings); }, deadline));
    ASSERT_TRUE(screen_->waitForPixels(*settings, EndToEndScreen::isPainted, deadline));
    const auto frame = *frameOf(*settings);
    clickIn(*settings, frame.width - 85, frame.height - 30);
    std::optional<xcb_window_t> again;
    ASSERT_TRUE(screen_->waitUntil([&] { return (again = shownDialog()) && screen_->inputFocus() == *again; }, deadline))
        << "the footer's button raised no alert";
    ASSERT_TRUE(screen_->waitForPixels(*again, EndToEndScreen::isPainted, deadline));
    keys_->tap(EndToEndKeys::tab);
    keys_->tap(EndToEndKeys::tab);
    keys_->tap(EndToEndKeys::space);
    std::optional<xcb_window_t> confirmation;
    ASSERT_TRUE(screen_->waitUntil([&] {
        confirmation = shownDialog();
        return confirmation && *confirmation != *again && screen_->inputFocus() == *confirmation;
    }, deadline)) << "no confirmation";
    ASSERT_TRUE(screen_->waitForPixels(*confirmation, EndToEndScreen::isPainted, deadline));
    keys_->tap(EndToEndKeys::space);

    // The original bytes in a copy beside the settings file, the defaults (onboarding completed) in their place, and
    // the copy's folder shown.
    std::optional<std::filesystem::path> copy;
    ASSERT_TRUE(EndToEndVindrel::waitForFiles(vindrel_->supportDirectory(), [&] {
        for (const auto& entry : std::filesystem::directory_iterator(vindrel_->supportDirectory())) {
            const std::string name = entry.path().filename().string();
            if (std::regex_match(name, std::regex("settings-recovery-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.json")))
                copy = entry.path();
        }
        return copy.has_value();
    }, deadline)) << "no copy in " << vindrel_->supportDirectory();
    EXPECT_EQ(fileBytes(*copy), garbage);
    ASSERT_TRUE(EndToEndVindrel::waitForFiles(vindrel_->supportDirectory(), [&] {
        return nlohmann::json::accept(fileBytes(config)) &&
               nlohmann::json::parse(fileBytes(config)) == nlohmann::json::parse(EndToEndVindrel::configuration());
    }, deadline)) << fileBytes(config);
    const std::string folder = "file://" + vindrel_->supportDirectory().lexically_normal().string();
    EXPECT_TRUE(vindrel_->waitForOpened(folder, deadline)) << ::testing::PrintToString(vindrel_->openedAddresses());
}

TEST_F(SidebarAndSettingsEndToEndTests, RecencySurvivesAQuitFromTheTrayMenuAndOutranksTheStacking) {
    start(EndToEndVindrel::configuration());
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(vindrel_->program().waitForLine("Hotkeys registered", deadline));
    // A, B, C: the previous window is B.
    const std::vector<std::string> titles{"notes-4.txt", "notes-8.txt", "Photo 1"};
    for (std::size_t index = 0; index < titles.size(); ++index) {
        const auto window = id(titles[index]);
        screen_->requestActivation(window);
        ASSERT_TRUE(waitForFocus(window)) << titles[index];
        std::vector<std::string> expected(titles.begin(), titles.begin() + static_cast<std::ptrdiff_t>(index) + 1);
        std::reverse(expected.begin(), expected.end());
        ASSERT_TRUE(vindrel_->waitForRecentTitles(expected, deadline)) << ::testing::PrintToString(vindrel_->recentTitles());
    }
    const auto activity = vindrel_->supportDirectory() / "window-activity.json";
    std::filesystem::remove(activity);
    // "Quit Vindrel" is the menu's last item.
    chooseFromTrayMenu(up, 1);
    EXPECT_EQ(vindrel_->program().waitForExit(deadline), 0) << vindrel_->program().errorText();
    EXPECT_TRUE(std::filesystem::exists(activity)) << "no activity file after quitting";

    // While it is stopped B goes to the bottom of the stack, as a pager would put it.
    const xcb_window_t b = id("notes-8.txt");
    screen_->x().sendRootMessage(b, "_NET_RESTACK_WINDOW", {2 /* from a pager */, XCB_NONE, XCB_STACK_MODE_BELOW});
    ASSERT_TRUE(screen_->waitUntil([&] {
        const auto stacking = screen_->x().values(screen_->x().root(), "_NET_CLIENT_LIST_STACKING");
        return !stacking.empty() && stacking.front() == b;
    }, deadline)) << "B did not go to the bottom";

    // A new start: the shortcut works at once and a quick tap goes back to B.
    const auto recentAtStart = vindrel_->recentTitles();
    auto again = vindrel_->startAgain({"--skip-welcome"});
    ASSERT_TRUE(again->waitForLine("Hotkeys registered", 60)) << again->errorText();
    ASSERT_TRUE(again->waitForLine("Launch ready", 60)) << again->errorText();
    // The shortcut's press comes through the grab; its release through the keyboard tap, which starts just after.
    ASSERT_TRUE(again->waitForLine("Global keyboard event tap started", 60)) << again->errorText();
    // Known limit: in the first tenth of a second the registry lists windows only as it classifies them, and a
    // switch then chooses among those; the tap waits until all 30 are listed.
    ASSERT_TRUE(again->waitForLine(" windows=30 presented=30 ", 60)) << again->errorText();
    ASSERT_EQ(screen_->inputFocus(), id("Photo 1"));
    keys_->press(EndToEndKeys::super);
    keys_->tap(EndToEndKeys::tab);
    keys_->release(EndToEndKeys::super);
    EXPECT_TRUE(waitForFocus(b)) << "focus " << screen_->title(screen_->inputFocus()) << "; recency when started "
                                 << ::testing::PrintToString(recentAtStart) << "\n" << again->errorText();
    again->stop();
}

TEST_F(SidebarAndSettingsEndToEndTests, SettingsOpensFromTheTrayMenuWithItsFourPanes) {
    start(EndToEndVindrel::configuration());
    ASSERT_FALSE(HasFatalFailure());
    // Pause Keyboard Shortcuts, About, Welcome Guide, Settings…
    chooseFromTrayMenu(down, 4, "tray-menu");
    const auto settings = waitForProgramWindow("Vindrel Settings");
    ASSERT_TRUE(settings) << "no settings window";
    ASSERT_TRUE(screen_->waitUntil([&] { return screen_->isViewable(*settings); }, deadline));
    ASSERT_TRUE(screen_->waitForPixels(*settings, EndToEndScreen::isPainted, deadline));
    // General first; then each toolbar button in turn, clicked as a user would.
    screenshot("settings-general");
    for (const auto& [pane, x] : std::vector<std::pair<std::string, int>>{{"shortcuts", 105}, {"sidebar", 174}, {"rules", 231}, {"general", 35}}) {
        const auto before = screen_->capture(*settings);
        clickIn(*settings, x, 30);
        ASSERT_TRUE(waitForPaneChange(*settings, before)) << pane << " did not show";
        screenshot("settings-" + pane);
    }
}

TEST_F(SidebarAndSettingsEndToEndTests, ShowIconStripChosenInTheSidebarPaneShowsTheStripThatExpandsUnderThePointer) {
    start(EndToEndVindrel::configuration());
    ASSERT_FALSE(HasFatalFailure());
    chooseFromTrayMenu(down, 4);
    const auto settings = waitForProgramWindow("Vindrel Settings");
    ASSERT_TRUE(settings && screen_->waitUntil([&] { return screen_->isViewable(*settings); }, deadline));
    ASSERT_TRUE(screen_->waitForPixels(*settings, EndToEndScreen::isPainted, deadline));
    // The Sidebar pane, then "Show icon strip" (the third of the modes).
    const auto before = screen_->capture(*settings);
    clickIn(*settings, 174, 30);
    const auto config = vindrel_->supportDirectory() / "config.json";
    ASSERT_TRUE(waitForPaneChange(*settings, before));
    clickIn(*settings, 204, 136);
    ASSERT_TRUE(EndToEndVindrel::waitForFiles(config.parent_path(), [&] {
        const auto text = fileBytes(config);
        return text.find("\"sidebarInactiveMode\": \"icons\"") != std::string::npos;
    }, deadline)) << fileBytes(config);
    // The strip: 44 px at the right edge, below the tray.
    std::optional<xcb_window_t> sidebar;
    ASSERT_TRUE(screen_->waitUntil([&] {
        if (!sidebar) sidebar = programWindow(sidebarTitle);
        if (!sidebar || !screen_->isViewable(*sidebar)) return false;
        const auto frame = frameOf(*sidebar);
        return frame && frame->width == 44 && frame->right() == screenWidth;
    }, deadline)) << "no icon strip";
    EXPECT_GE(frameOf(*sidebar)->y, trayStrut);
    ASSERT_TRUE(screen_->waitForPixels(*sidebar, EndToEndScreen::isPainted, deadline));
    EXPECT_TRUE(screen_->waitForSteadyPixels(*sidebar, 0.2, deadline));
    screenshot("sidebar-icon-strip");
    // Over the strip it expands; off it, it goes back to the strip.
    pointer_->moveTo(screenWidth - 20, screenHeight / 2);
    EXPECT_TRUE(waitForWidth(*sidebar, 220)) << frameOf(*sidebar)->width;
    pointer_->moveTo(screenWidth / 4, screenHeight / 2);
    EXPECT_TRUE(waitForWidth(*sidebar, 44)) << frameOf(*sidebar)->width;
    EXPECT_TRUE(screen_->isViewable(*sidebar));
}

TEST_F(SidebarAndSettingsEndToEndTests, ShortcutsRecordedFromTheKeyboardOpenNoSwitcherAndAltTabIsSavedAndSwitchesAtOnce) {
    start(EndToEndVindrel::configuration());
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(vindrel_->program().waitForLine("Hotkeys registered", deadline));
    for (const auto* title : {"notes-4.txt", "Photo 1"}) {
        screen_->requestActivation(id(title));
        ASSERT_TRUE(waitForFocus(id(title))) << title;
        ASSERT_TRUE(vindrel_->waitForRecentTitles({title}, deadline)) << ::testing::PrintToString(vindrel_->recentTitles());
    }
    chooseFromTrayMenu(down, 4);
    const auto settings = waitForProgramWindow("Vindrel Settings");
    ASSERT_TRUE(settings && screen_->waitUntil([&] { return screen_->isViewable(*settings); }, deadline));
    ASSERT_TRUE(screen_->waitForPixels(*settings, EndToEndScreen::isPainted, deadline));
    ASSERT_TRUE(screen_->waitUntil([&] { return screen_->inputFocus() == *settings; }, deadline));
    const auto before = screen_->capture(*settings);
    clickIn(*settings, 105, 30);
    ASSERT_TRUE(waitForPaneChange(*settings, before));
    const auto config = vindrel_->supportDirectory() / "config.json";
    const auto savedShortcut = [&] {
        const auto text = fileBytes(config);
        return nlohmann::json::accept(text) ? nlohmann::json::parse(text).value("switcherHotkeyDescription", "") : "";
    };
    ASSERT_EQ(savedShortcut(), "Command-Tab");

    // By the keyboard from here: Tab moves down the pane (the switch for all shortcuts, then the Recent Windows
    // recorder), Space starts the recorder, and the global shortcuts rest while it records.
    for (const auto* control : {"the switch", "the recorder"}) {
        const auto unfocused = screen_->capture(*settings);
        keys_->tap(EndToEndKeys::tab);
        ASSERT_TRUE(waitForPaneChange(*settings, unfocused)) << control << " drew no focus; focus " << screen_->title(screen_->inputFocus()) << " active " << screen_->title(screen_->activeWindow());
    }
    auto lines = vindrel_->program().lineCount();
    keys_->tap(EndToEndKeys::space);
    ASSERT_TRUE(vindrel_->program().waitForLine("Hotkeys released: reason=shortcut recording", deadline, lines))
        << "Space did not start the recorder";
    // Super+Tab goes into the recorder: recorded (the same shortcut again) and no switcher.
    lines = vindrel_->program().lineCount();
    const auto mark = screen_->mark();
    keys_->press(EndToEndKeys::super);
    keys_->tap(EndToEndKeys::tab);
    keys_->release(EndToEndKeys::super);
    ASSERT_TRUE(vindrel_->program().waitForLine("Recent Hotkey: Super+Tab", deadline, lines))
        << "the recording did not end and the shortcuts were not registered again";
    for (const auto& line : vindrel_->program().lines(lines))
        EXPECT_EQ(line.text.find("Source preparation started"), std::string::npos) << "a switch began: " << line.text;
    EXPECT_FALSE(vindrel_->findPanel(*screen_) && screen_->findEvent(mark, Kind::mapped, *vindrel_->findPanel(*screen_)))
        << "a switcher showed";
    EXPECT_EQ(screen_->inputFocus(), *settings);
    EXPECT_EQ(savedShortcut(), "Command-Tab");

    // The recorder keeps the focus: Space again, then Alt+Tab.
    lines = vindrel_->program().lineCount();
    keys_->tap(EndToEndKeys::space);
    ASSERT_TRUE(vindrel_->program().waitForLine("Hotkeys released: reason=shortcut recording", deadline, lines))
        << "Space did not start the recorder again";
    constexpr std::uint32_t alt = 0xffe9;
    lines = vindrel_->program().lineCount();
    keys_->press(alt);
    keys_->tap(EndToEndKeys::tab);
    keys_->release(alt);
    EXPECT_TRUE(EndToEndVindrel::waitForFiles(config.parent_path(), [&] { return savedShortcut() == "Option-Tab"; }, deadline))
        << fileBytes(config);
    ASSERT_TRUE(vindrel_->program().waitForLine("Recent Hotkey: Alt+Tab", deadline, lines)) << "the shortcut was not registered again";
    // The new shortcut is ready once the keyboard tap was set up again after that registration.
    std::size_t registered = lines;
    for (const auto& line : vindrel_->program().lines(lines)) {
        if (line.text.find("Recent Hotkey: Alt+Tab") != std::string::npos) break;
        ++registered;
    }
    ASSERT_TRUE(vindrel_->program().waitForLine("Global keyboard event tap reset after", deadline, registered + 1));
    // From Photo 1 a quick Alt+Tab goes back to the window used before it: the settings window, or notes-4.txt
    // when the program's own window has not reached its recency yet.
    screen_->requestActivation(id("Photo 1"));
    ASSERT_TRUE(waitForFocus(id("Photo 1")));
    ASSERT_TRUE(vindrel_->waitForRecentTitles({"Photo 1"}, deadline));
    keys_->press(alt);
    keys_->tap(EndToEndKeys::tab);
    keys_->release(alt);
    EXPECT_TRUE(screen_->waitUntil([&] {
        const auto focus = screen_->inputFocus();
        return (focus == *settings || focus == id("notes-4.txt")) && screen_->activeWindow() == focus;
    }, deadline)) << "focus " << screen_->title(screen_->inputFocus());
    // Super+Tab is no longer ours: it reaches the focused window.
    screen_->requestActivation(id("Photo 1"));
    ASSERT_TRUE(waitForFocus(id("Photo 1")));
    keys_->press(EndToEndKeys::super);
    keys_->tap(EndToEndKeys::tab);
    keys_->release(EndToEndKeys::super);
    const std::string received =
        windows_->client("viewer").command("keys until=" + std::to_string(keys_->keyCode(EndToEndKeys::tab)));
    EXPECT_TRUE(received.starts_with("keys ")) << received;
}
