/*
 * Drives the program under test the way a user would, with a real pointer and real keys, and
 * watches the X server for the result. SetUp prepares the desktop and pointer, then start launches
 * the program; the window, tray and sidebar helpers dereference vindrel_, so they need start to
 * have run. Helpers that provoke a window change take an event mark first, act, and then wait for
 * a map or unmap event after that mark.
 */
#include "TrayEndToEndFixture.hpp"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "X11/X11TestTray.hpp"

namespace vindrel::test_support {
namespace {

// XCB allocates replies with malloc and leaves them to the caller, hence free as the deleter. A
// null reply gives an empty pointer, for which the deleter is not run.
template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> own(Reply* reply) {
    return {reply, &std::free};
}

}  // namespace

void TrayEndToEndTest::SetUp() {
    EndToEndDesktopTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    const auto& tray = X11TestEnvironment::sharedTray();
    ASSERT_TRUE(tray.tray) << "no system tray: " << tray.error;
    pointer_ = std::make_unique<X11TestPointer>(display());
    // Away from every edge and from the tray.
    pointer_->moveTo(screenWidth / 2, screenHeight / 2);
}

void TrayEndToEndTest::TearDown() {
    EndToEndDesktopTest::TearDown();
    // pointer_ is still null when SetUp returned early.
    if (pointer_) pointer_->moveTo(screenWidth / 2, screenHeight / 2);
}

// A failed ASSERT leaves only this function, so callers check HasFatalFailure() before going on.
// Without waitUntilReady it returns once the program object exists, which suits starts that stop
// at an alert first.
void TrayEndToEndTest::start(const std::optional<std::string>& configuration, bool waitUntilReady,
                             const std::vector<std::string>& arguments) {
    EndToEndVindrel::Options options;
    options.arguments = arguments;
    options.configuration = configuration;
    options.environment = environment_;
    vindrel_ = std::make_unique<EndToEndVindrel>(VINDREL_EXECUTABLE, display(), options);
    if (!waitUntilReady) return;
    // Nothing is driven before the program says it is ready.
    ASSERT_TRUE(vindrel_->program().waitForLine("Launch ready", 60)) << vindrel_->program().errorText();
}

std::optional<int> TrayEndToEndTest::stopProgram() { return vindrel_->program().stop(deadline); }

std::optional<TrayEndToEndTest::Rect> TrayEndToEndTest::frameOf(xcb_window_t window) { return screen_->frameOf(window); }

std::optional<xcb_window_t> TrayEndToEndTest::programWindow(const std::string& title) {
    return screen_->windowOf(vindrel_->pid(), [&](const std::string& seen) { return seen == title; });
}

std::optional<xcb_window_t> TrayEndToEndTest::waitForProgramWindow(const std::string& title, double seconds) {
    std::optional<xcb_window_t> found;
    // The wait's own result is not needed: after a timeout, found holds the last lookup, which is
    // empty.
    screen_->waitUntil([&] { return (found = programWindow(title)).has_value(); }, seconds);
    return found;
}

std::vector<xcb_window_t> TrayEndToEndTest::shownProgramWindows(const std::function<bool(const std::string&)>& title) {
    std::vector<xcb_window_t> shown;
    for (const auto window : screen_->windowsOf(vindrel_->pid()))
        if (screen_->isViewable(window) && title(screen_->title(window))) shown.push_back(window);
    return shown;
}

xcb_window_t TrayEndToEndTest::waitForTrayIcon() {
    const auto icons =
        X11TestTray::waitForIcons(screen_->x(), vindrel_->pid(), X11TestTray::panels(screen_->x()), deadline);
    return icons.empty() ? XCB_NONE : icons.front();
}

xcb_window_t TrayEndToEndTest::openTrayMenu() {
    const xcb_window_t icon = waitForTrayIcon();
    if (icon == XCB_NONE) {
        ADD_FAILURE() << "no icon of ours in the tray";
        return XCB_NONE;
    }
    // Taken before the click, so that a menu mapping at once is still seen and windows mapped
    // earlier do not count.
    const auto mark = screen_->mark();
    const auto place = frameOf(icon);
    if (!place) return XCB_NONE;
    pointer_->moveTo(static_cast<std::int16_t>(place->x + place->width / 2), static_cast<std::int16_t>(place->y + place->height / 2));
    pointer_->click();
    xcb_window_t menu = XCB_NONE;
    // The menu is a window of ours that maps past the window manager (override-redirect).
    auto* c = screen_->x().connection();
    screen_->waitUntil([&] {
        for (const auto window : screen_->windowsOf(vindrel_->pid())) {
            if (!screen_->findEvent(mark, EndToEndScreen::EventKind::mapped, window)) continue;
            // The window can vanish between the listing and this request; the reply is then null
            // and the window is passed over.
            auto attributes = own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
            if (attributes && attributes->override_redirect && screen_->isViewable(window)) {
                menu = window;
                return true;
            }
        }
        return false;
    }, deadline);
    // Not an ASSERT, which cannot be used in a function that returns a value; callers test for
    // XCB_NONE instead.
    EXPECT_NE(menu, XCB_NONE) << "the status menu did not open";
    return menu;
}

void TrayEndToEndTest::chooseFromTrayMenu(std::uint32_t arrow, int presses, const std::string& shot) {
    const xcb_window_t menu = openTrayMenu();
    if (menu == XCB_NONE) return;
    // The menu takes the keyboard once it shows; keys pressed before that would go elsewhere.
    ASSERT_TRUE(screen_->waitForPixels(menu, EndToEndScreen::isPainted, deadline)) << "the menu never drew";
    if (!shot.empty()) screenshot(shot);
    // From the top, four Downs reach the fourth item, Settings…; one Up wraps to the last, Quit
    // Vindrel.
    for (int press = 0; press < presses; ++press) keys_->tap(arrow);
    // Marked before Return, since the menu may unmap before the wait begins.
    const auto mark = screen_->mark();
    keys_->tap(EndToEndKeys::enter);
    EXPECT_TRUE(screen_->waitForEvent(mark, EndToEndScreen::EventKind::unmapped, menu, deadline)) << "the menu stayed";
}

void TrayEndToEndTest::screenshot(const std::string& name) {
    EXPECT_TRUE(screen_->saveScreenshot(std::filesystem::path(VINDREL_END_TO_END_SCREENSHOTS) / (name + ".png")));
}

xcb_window_t TrayEndToEndTest::revealSidebar() {
    const auto mark = screen_->mark();
    pointer_->moveTo(screenWidth - 1, screenHeight / 2);
    std::optional<xcb_window_t> sidebar;
    screen_->waitUntil([&] {
        // Looked up inside the loop because the window may not exist until the reveal; once found,
        // it is kept.
        if (!sidebar) sidebar = programWindow(sidebarTitle);
        return sidebar && screen_->findEvent(mark, EndToEndScreen::EventKind::mapped, *sidebar);
    }, deadline);
    // A failure here does not clear the result: a sidebar that was found but did not map is still
    // returned.
    EXPECT_TRUE(sidebar && screen_->findEvent(mark, EndToEndScreen::EventKind::mapped, *sidebar))
        << "the sidebar did not map";
    return sidebar.value_or(XCB_NONE);
}

bool TrayEndToEndTest::waitForWidth(xcb_window_t window, int width) {
    // Needs the exact width, so intermediate widths on the way from 44 to 220 keep it waiting, as
    // does a window that has no frame.
    return screen_->waitUntil([&] {
        const auto frame = frameOf(window);
        return frame && frame->width == width;
    }, deadline);
}

}  // namespace vindrel::test_support
