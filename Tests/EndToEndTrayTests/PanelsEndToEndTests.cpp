#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>

#include "TrayEndToEndFixture.hpp"
#include "VindrelCore/Domain/Settings/AppSettings.hpp"

using namespace vindrel::test_support;
using Kind = EndToEndScreen::EventKind;

// The switcher panel and the sidebar's icon strip on a desktop with a tray: where the panel shows after each way
// of opening it, and the strip staying on screen through the switcher and following the space panels reserve.
class PanelsEndToEndTests : public TrayEndToEndTest {
protected:
    static constexpr int margin = 24;
    static constexpr int stripWidth = 44;

    static std::string iconStripConfiguration() {
        return EndToEndVindrel::configuration([](vindrel::AppSettings& settings) {
            settings.sidebarInactiveMode = vindrel::SidebarInactiveMode::icons;
        });
    }

    // Waits until the panel shows and its picture stopped changing (its list arrived and was laid out); its
    // frame then.
    std::optional<Rect> settledFrame(xcb_window_t panel) {
        if (!screen_->waitUntil([&] { return screen_->isViewable(panel); }, deadline)) return std::nullopt;
        EXPECT_TRUE(screen_->waitForSteadyPixels(panel, 0.3, deadline));
        return frameOf(panel);
    }

    // Centred on the screen less the tray's strut, within the margins (a pixel either way for rounding).
    static ::testing::AssertionResult isCentred(const std::optional<Rect>& frame) {
        if (!frame) return ::testing::AssertionFailure() << "no panel";
        const int top = trayStrut;
        const bool centred = std::abs(2 * frame->x + frame->width - screenWidth) <= 2 &&
                             std::abs(2 * frame->y + frame->height - (top + screenHeight)) <= 2;
        const bool inside = frame->x >= margin && frame->y >= top + margin && frame->right() <= screenWidth - margin &&
                            frame->bottom() <= screenHeight - margin;
        if (centred && inside) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "panel at (" << frame->x << ", " << frame->y << ") " << frame->width
                                             << "x" << frame->height;
    }

    // The later start's search, shown in the running program; its window.
    std::optional<xcb_window_t> searchFromASecondStart() {
        const auto mark = screen_->mark();
        EXPECT_EQ(vindrel_->startAgain({"--show-search"})->waitForExit(deadline), 0);
        const auto shown = vindrel_->waitForPanelMap(*screen_, mark, deadline);
        if (!shown) return std::nullopt;
        return shown->window;
    }

    // Holds Super and taps Tab until the panel maps; its window.
    std::optional<xcb_window_t> holdUntilPanelMaps() {
        const auto mark = screen_->mark();
        keys_->press(EndToEndKeys::super);
        keys_->tap(EndToEndKeys::tab);
        const auto shown = vindrel_->waitForPanelMap(*screen_, mark, deadline);
        EXPECT_TRUE(shown) << "the panel did not map while Super was held";
        if (!shown) return std::nullopt;
        return shown->window;
    }

    void escapeFrom(xcb_window_t panel) {
        const auto mark = screen_->mark();
        ASSERT_TRUE(screen_->waitUntil([&] { return screen_->inputFocus() == panel; }, deadline)) << "not focused";
        keys_->tap(EndToEndKeys::escape);
        EXPECT_TRUE(screen_->waitForEvent(mark, Kind::unmapped, panel, deadline)) << "the panel stayed";
        // Back in a window of the desktop: a hold begun while the focus still moves is abandoned as interrupted.
        EXPECT_TRUE(screen_->waitUntil([&] {
            const xcb_window_t focus = screen_->inputFocus();
            return focus != panel && focus != screen_->x().root() && focus == screen_->activeWindow();
        }, deadline));
    }

    // The icon strip: the sidebar window, shown 44 px wide against the right edge at `right`.
    std::optional<xcb_window_t> waitForStrip(int right = screenWidth) {
        std::optional<xcb_window_t> sidebar;
        screen_->waitUntil([&] {
            if (!sidebar) sidebar = programWindow(sidebarTitle);
            if (!sidebar || !screen_->isViewable(*sidebar)) return false;
            const auto frame = frameOf(*sidebar);
            return frame && frame->width == stripWidth && frame->right() == right;
        }, deadline);
        if (!sidebar || !screen_->isViewable(*sidebar)) return std::nullopt;
        return sidebar;
    }

    // A dock reserving a column at the right edge, as a panel or tray that starts there does.
    xcb_window_t reserveRightEdge(int width) {
        auto& x = screen_->x();
        auto* c = x.connection();
        const xcb_window_t dock = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, dock, x.root(), static_cast<std::int16_t>(screenWidth - width), 0,
                          static_cast<std::uint16_t>(width), screenHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t type = x.atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, dock, x.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
        const auto reserved = static_cast<std::uint32_t>(width);
        const std::array<std::uint32_t, 4> strut{0, reserved, 0, 0};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, dock, x.atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4,
                            strut.data());
        const std::array<std::uint32_t, 12> partial{0, reserved, 0, 0, 0, 0, 0, screenHeight - 1, 0, 0, 0, 0};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, dock, x.atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32,
                            12, partial.data());
        xcb_map_window(c, dock);
        xcb_flush(c);
        return dock;
    }

    void removeDock(xcb_window_t dock) {
        xcb_destroy_window(screen_->x().connection(), dock);
        xcb_flush(screen_->x().connection());
    }
};

TEST_F(PanelsEndToEndTests, TheSwitcherPanelIsCentredOnThePointersScreenAfterEachWayOfOpeningIt) {
    // Without recorded activity the list follows the stacking order: the window in front is the first row.
    const xcb_window_t front = screen_->inputFocus();
    // A start that asks for the search: the panel shows before the program has listed the windows.
    start(EndToEndVindrel::configuration(), false, {"--skip-welcome", "--show-search"});
    ASSERT_FALSE(HasFatalFailure());
    const auto panel = vindrel_->waitForPanel(*screen_, deadline);
    ASSERT_TRUE(panel) << "no panel";
    ASSERT_TRUE(screen_->waitUntil([&] { return screen_->isViewable(*panel); }, deadline));
    const auto first = frameOf(*panel);
    ASSERT_TRUE(vindrel_->program().waitForLine("Launch ready", deadline));
    // The windows arrive as the program learns of them: the list grows, and must stay centred.
    ASSERT_TRUE(first);
    EXPECT_TRUE(screen_->waitUntil([&] {
        const auto now = frameOf(*panel);
        return now && now->height > first->height && isCentred(now);
    }, deadline)) << "search at start: " << isCentred(frameOf(*panel)).message();
    EXPECT_TRUE(isCentred(settledFrame(*panel))) << "search at start";
    screenshot("panel-search-at-start");
    // Its first row is selected: Return activates it.
    const auto mark = screen_->mark();
    keys_->tap(EndToEndKeys::enter);
    EXPECT_TRUE(screen_->waitForEvent(mark, Kind::unmapped, *panel, deadline)) << "Return chose nothing";
    EXPECT_TRUE(waitForFocus(front)) << "focus " << screen_->title(screen_->inputFocus());
    ASSERT_TRUE(vindrel_->program().waitForLine("Hotkeys registered", deadline));

    // The search a later start hands over.
    auto search = searchFromASecondStart();
    ASSERT_TRUE(search);
    EXPECT_TRUE(isCentred(settledFrame(*search))) << "search handed over";
    escapeFrom(*search);

    // A hold, and the search typing turns it into: the search keeps the hold panel's top edge, left edge and
    // width while its list shrinks under the field.
    const auto hold = holdUntilPanelMaps();
    ASSERT_TRUE(hold);
    const auto held = settledFrame(*hold);
    EXPECT_TRUE(isCentred(held)) << "hold";
    keys_->type("kern");
    ASSERT_TRUE(screen_->waitUntil([&] { return screen_->title(*hold) == "Vindrel Search Windows"; }, deadline));
    const auto typed = settledFrame(*hold);
    ASSERT_TRUE(held && typed);
    EXPECT_EQ(typed->y, held->y);
    EXPECT_EQ(typed->x, held->x);
    EXPECT_EQ(typed->width, held->width);
    EXPECT_LT(typed->height, held->height);
    screenshot("panel-typed-search");
    keys_->release(EndToEndKeys::super);
    escapeFrom(*hold);

    // After the sidebar was revealed and left.
    const xcb_window_t sidebar = revealSidebar();
    ASSERT_NE(sidebar, XCB_NONE);
    ASSERT_TRUE(waitForWidth(sidebar, 220));
    const auto left = screen_->mark();
    pointer_->moveTo(screenWidth / 2, screenHeight / 2);
    ASSERT_TRUE(screen_->waitForEvent(left, Kind::unmapped, sidebar, deadline)) << "the sidebar stayed";
    search = searchFromASecondStart();
    ASSERT_TRUE(search);
    EXPECT_TRUE(isCentred(settledFrame(*search))) << "search after the sidebar";
    screenshot("panel-search-after-sidebar");
    escapeFrom(*search);
    const auto again = holdUntilPanelMaps();
    ASSERT_TRUE(again);
    EXPECT_TRUE(isCentred(settledFrame(*again))) << "hold after the sidebar";
    keys_->release(EndToEndKeys::super);
}

// The strip shows before the shortcuts are registered, so the first tap comes the moment they are.
TEST_F(PanelsEndToEndTests, TheIconStripStaysThroughTheSwitcherAndFollowsTheWorkArea) {
    start(iconStripConfiguration());
    ASSERT_FALSE(HasFatalFailure());
    const auto strip = waitForStrip();
    ASSERT_TRUE(strip) << "no icon strip";
    ASSERT_TRUE(vindrel_->program().waitForLine("Hotkeys registered", deadline));
    const auto mark = screen_->mark();

    EXPECT_TRUE(quickTap());
    // A hold that shows the panel, and its release.
    const auto hold = holdUntilPanelMaps();
    ASSERT_TRUE(hold);
    ASSERT_TRUE(screen_->waitForPixels(*hold, EndToEndScreen::isPainted, deadline));
    EXPECT_TRUE(screen_->isViewable(*strip)) << "the strip left during the hold";
    screenshot("icon-strip-during-hold");
    const auto released = screen_->mark();
    keys_->release(EndToEndKeys::super);
    EXPECT_TRUE(screen_->waitForEvent(released, Kind::unmapped, *hold, deadline)) << "the panel stayed";
    // A search, closed with Escape.
    const auto search = searchFromASecondStart();
    ASSERT_TRUE(search);
    escapeFrom(*search);
    EXPECT_FALSE(screen_->findEvent(mark, Kind::unmapped, *strip)) << "the strip was taken off the screen";
    EXPECT_TRUE(screen_->isViewable(*strip));

    // A panel that starts reserving a column at the right edge: the strip moves in beside it, and back out when it
    // goes; expanded under the pointer, the sidebar follows the same way.
    const xcb_window_t dock = reserveRightEdge(24);
    EXPECT_TRUE(waitForStrip(screenWidth - 24)) << "the strip stayed under the new panel";
    screenshot("icon-strip-beside-a-new-panel");
    pointer_->moveTo(screenWidth - 24 - 20, screenHeight / 2);
    ASSERT_TRUE(waitForWidth(*strip, 220)) << frameOf(*strip)->width;
    removeDock(dock);
    EXPECT_TRUE(screen_->waitUntil([&] {
        const auto frame = frameOf(*strip);
        return frame && frame->width == 220 && frame->right() == screenWidth;
    }, deadline)) << "the expanded sidebar kept its place";
}

TEST_F(PanelsEndToEndTests, AStartThatOpensTheSearchShowsTheIconStripBesideIt) {
    start(iconStripConfiguration(), false, {"--skip-welcome", "--show-search"});
    ASSERT_FALSE(HasFatalFailure());
    const auto strip = waitForStrip();
    ASSERT_TRUE(strip) << "no icon strip";
    const auto panel = vindrel_->waitForPanel(*screen_, deadline);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(screen_->waitForPixels(*panel, EndToEndScreen::isPainted, deadline));
    screenshot("icon-strip-with-search-at-start");
    escapeFrom(*panel);
    EXPECT_TRUE(screen_->isViewable(*strip));
}
