/*
 * Tests the shared building blocks of the panels: the surface with its exchangeable background,
 * the permission notice, the hairline, the search field style and the toolbar button. No window is
 * shown; the tests set sizes, send events by hand or render into an image, and then read the state
 * back. The surface asks a callback for its rendering mode and rebuilds on a later event loop
 * turn, so processEvents stands between a request and its result. Where exact colours matter, a
 * fixed test palette is set first.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLineEdit>
#include <QtTest/QTest>

#include "VindrelAppQtTests/QtTestSupport.hpp"
#include "VindrelApp/Panels/Shared/PanelPermissionNoticeView.hpp"
#include "VindrelApp/Panels/Shared/PanelSurfaceView.hpp"
#include "VindrelApp/Panels/Shared/PanelToolbarButtonControl.hpp"
#include "VindrelApp/Support/PanelTextLabel.hpp"

using namespace vindrel;

TEST(PanelSurfaceViewTests, AModeChangeReplacesOnlyTheBackgroundAndAnUnchangedModeRebuildsNothing) {
    PanelSurfaceRenderingMode wanted = PanelSurfaceRenderingMode::visualEffect;
    // The closure captures wanted by reference, so assigning to it stands for a change in the
    // system. The surface learns of it when renderingModeMayHaveChanged is called.
    PanelSurfaceView surface(PanelVisualStyle::Surface::sidebar, 10, [&] { return wanted; });
    surface.resize(300, 200);
    PanelContentView* content = &surface.contentView();
    // Stands for a panel's real content, which must survive when the background is replaced.
    QWidget* child = new QWidget(content);
    // Kept for comparing addresses only; do not dereference it after a rebuild, which replaces
    // this widget.
    QWidget* firstBacking = surface.backingView();
    EXPECT_EQ(surface.renderingMode(), PanelSurfaceRenderingMode::visualEffect);
    EXPECT_EQ(surface.state(), PanelVisualStyle::MaterialState::active);

    surface.renderingModeMayHaveChanged();
    // Gives a queued rebuild the chance to run, so the unchanged pointer shows that none was asked
    // for.
    QCoreApplication::processEvents();
    EXPECT_EQ(surface.backingView(), firstBacking);

    wanted = PanelSurfaceRenderingMode::opaque;
    surface.renderingModeMayHaveChanged();
    EXPECT_EQ(surface.renderingMode(), PanelSurfaceRenderingMode::visualEffect) << "rebuilt on the next turn only";
    QCoreApplication::processEvents();
    EXPECT_EQ(surface.renderingMode(), PanelSurfaceRenderingMode::opaque);
    EXPECT_NE(surface.backingView(), firstBacking);
    EXPECT_EQ(&surface.contentView(), content);
    EXPECT_EQ(child->parentWidget(), content);
    // The content is moved into the new background and not made again. The next two checks show
    // that it still starts at the surface's corner and fills all of it.
    EXPECT_EQ(content->parentWidget(), surface.backingView());
    EXPECT_EQ(content->mapTo(&surface, QPoint(0, 0)), QPoint(0, 0));
    EXPECT_EQ(content->size(), surface.size());

    // Never the glass look on this platform.
    wanted = PanelSurfaceRenderingMode::liquidGlass;
    // Rebuilds at once, with no event loop turn in between. The mode read back can differ from the
    // one asked for: liquidGlass is wanted, visualEffect is used.
    surface.rebuildSurface(false);
    EXPECT_EQ(surface.renderingMode(), PanelSurfaceRenderingMode::visualEffect);
    EXPECT_EQ(&surface.contentView(), content);
}

TEST(PanelSurfaceViewTests, AHighContrastAppearanceIsOpaque) {
    // The environment belongs to the whole process, so the old value is read here and put back
    // after the loop; later tests would otherwise run with the last row's appearance.
    const QByteArray saved = qgetenv("VINDREL_APPEARANCE");
    for (const auto& [value, mode] : std::vector<std::pair<const char*, PanelSurfaceRenderingMode>>{
             {"high-contrast-dark", PanelSurfaceRenderingMode::opaque},
             {"high-contrast-light", PanelSurfaceRenderingMode::opaque},
             {"dark", PanelSurfaceRenderingMode::visualEffect},
             {"", PanelSurfaceRenderingMode::visualEffect}}) {
        // Set anew for each row, so currentRenderingMode has to read the variable on each call; a
        // remembered answer would fail as soon as the mode changes between rows.
        qputenv("VINDREL_APPEARANCE", value);
        // The offscreen platform has no X server to ask: compositing counts as present.
        EXPECT_EQ(PanelSurfaceView::currentRenderingMode(), mode) << value;
    }
    qputenv("VINDREL_APPEARANCE", saved);
    // The kind of surface decides the material state: the switcher follows its window, while the
    // sidebar in the test above is active without being shown.
    PanelSurfaceView switcher(PanelVisualStyle::Surface::windowSwitcher);
    EXPECT_EQ(switcher.state(), PanelVisualStyle::MaterialState::followsWindowActiveState);
}

TEST(PanelPermissionNoticeViewTests, HeightsAndLinesPerSurface) {
    // Built without arguments, the notice takes the switcher's form: one line in 26 pixels,
    // against two lines in 34 for the sidebar.
    PanelPermissionNoticeView switcher;
    PanelPermissionNoticeView sidebar(nullptr, PanelVisualStyle::Surface::sidebar);
    EXPECT_EQ(switcher.height(), 26);
    EXPECT_EQ(sidebar.height(), 34);
    EXPECT_EQ(switcher.textLabel().maximumLines(), 1);
    EXPECT_EQ(sidebar.textLabel().maximumLines(), 2);
    // 200 letters without a space cannot fit in either notice at 300 pixels, so the line limit and
    // not the text decides how many lines are seen.
    const std::string longText(200, 'w');
    const WindowListPermissionNoticePresentation presentation{
        "Window titles are hidden until Accessibility is enabled for Vindrel, which lets it read them " + longText,
        "label", "help"};
    switcher.resize(300, switcher.height());
    sidebar.resize(300, sidebar.height());
    switcher.configure(presentation);
    sidebar.configure(presentation);
    // Measured at the label's own width, which is the room the text has inside the notice.
    EXPECT_EQ(switcher.textLabel().visibleLines(switcher.textLabel().width()).size(), 1);
    EXPECT_TRUE(switcher.textLabel().isTruncated(switcher.textLabel().width()));
    EXPECT_EQ(sidebar.textLabel().visibleLines(sidebar.textLabel().width()).size(), 2);
}

TEST(PanelPermissionNoticeViewTests, ConfiguringNoneHidesAndEmptiesIt) {
    PanelPermissionNoticeView notice;
    EXPECT_TRUE(notice.isHidden());
    // The hostile text is used as the help text. The accessible description must keep it word for
    // word, while the tooltip, which Qt may read as rich text, must not contain a link tag.
    const QString hostile = QString::fromUtf8(qt_test_support::hostileText());
    notice.configure(WindowListPermissionNoticePresentation{"Titles hidden", "Permission notice", hostile.toStdString()});
    EXPECT_FALSE(notice.isHidden());
    EXPECT_EQ(notice.textLabel().text(), QStringLiteral("Titles hidden"));
    EXPECT_EQ(notice.accessibleName(), QStringLiteral("Permission notice"));
    EXPECT_EQ(notice.accessibleDescription(), hostile);
    EXPECT_FALSE(notice.toolTip().contains(QStringLiteral("<a "))) << notice.toolTip().toStdString();
    EXPECT_FALSE(notice.textLabel().toolTip().isEmpty());

    // Hiding alone is not enough: each text is cleared too, so no tooltip or accessible name of
    // the earlier notice stays behind.
    notice.configure(std::nullopt);
    EXPECT_TRUE(notice.isHidden());
    EXPECT_TRUE(notice.textLabel().text().isEmpty());
    EXPECT_TRUE(notice.toolTip().isEmpty());
    EXPECT_TRUE(notice.textLabel().toolTip().isEmpty());
    EXPECT_TRUE(notice.accessibleName().isEmpty());
    EXPECT_TRUE(notice.accessibleDescription().isEmpty());
}

TEST(PanelHairlineViewTests, PaintsOnlyItsTopRow) {
    PanelHairlineView hairline;
    hairline.setPalette(qt_test_support::distinctPalette());
    // Taller than the line on purpose: rows 1 to 5 must stay fully transparent. The top row is
    // sampled at both ends, columns 0 and 39, and in the middle.
    hairline.resize(40, 6);
    // Full opacity lets the palette's colour be compared exactly; the default of 0.42, checked at
    // the end, would blend it.
    hairline.setOpacity(1.0);
    const QImage image = qt_test_support::renderWidget(hairline);
    for (int x : {0, 20, 39}) EXPECT_EQ(QColor(image.pixel(x, 0)), QColor(0, 128, 0)) << x;
    for (int y = 1; y < 6; ++y) EXPECT_EQ(qAlpha(image.pixel(20, y)), 0) << y;
    PanelHairlineView defaultLine;
    EXPECT_DOUBLE_EQ(defaultLine.opacity(), 0.42);
}

TEST(PanelVisualStyleTests, SearchFieldsBySurface) {
    QLineEdit switcherField;
    QLineEdit sidebarField;
    PanelVisualStyle::configureSearchField(switcherField, PanelVisualStyle::Surface::windowSwitcher);
    PanelVisualStyle::configureSearchField(sidebarField, PanelVisualStyle::Surface::sidebar);
    EXPECT_FALSE(switcherField.hasFrame());
    EXPECT_EQ(switcherField.font().pixelSize(), 18);
    EXPECT_EQ(sidebarField.font().pixelSize(), 12);
    // A fully transparent base lets the panel's surface show through the field.
    EXPECT_EQ(switcherField.palette().color(QPalette::Base).alpha(), 0);
}

TEST(PanelToolbarButtonControlTests, FillTable) {
    PanelToolbarButtonControl button;
    button.setPalette(qt_test_support::distinctPalette());
    const QColor label(0, 0, 0);
    // Expected colours are built with setAlphaF and not from whole numbers, because the comparison
    // is exact and a differently rounded alpha would not be equal.
    auto alphaOf = [](double alpha) {
        QColor color(0, 0, 0);
        color.setAlphaF(static_cast<float>(alpha));
        return color;
    };
    // At rest: nothing behind the symbol, the secondary colour.
    EXPECT_EQ(button.appearance().fill.alpha(), 0);
    EXPECT_EQ(button.appearance().tint, alphaOf(0.55));

    // Sent by hand, as no real pointer is involved; the three points are the local, scene and
    // global positions.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.isPointerInside());
    EXPECT_EQ(button.appearance(), (PanelToolbarButtonControl::Appearance{alphaOf(0.07), label}));

    button.setDown(true);
    // The pointer is still inside, so the stronger fill of 0.13 shows that pressed wins over the
    // pointer's 0.07.
    EXPECT_EQ(button.appearance(), (PanelToolbarButtonControl::Appearance{alphaOf(0.13), label}));

    // Disabled wins over pressed and pointer.
    button.setEnabled(false);
    EXPECT_EQ(button.appearance().fill.alpha(), 0);
    // The tint comes from the palette's disabled group and is not a paler form of the normal label
    // colour.
    EXPECT_EQ(button.appearance().tint, button.palette().color(QPalette::Disabled, QPalette::WindowText));

    // Enabled and released again first, so the empty fill at the end is owed to the pointer
    // leaving and not to the disabled state.
    button.setEnabled(true);
    button.setDown(false);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.isPointerInside());
    EXPECT_EQ(button.appearance().fill.alpha(), 0);
}

TEST(PanelToolbarButtonControlTests, AccessibilityPressOnlyWhenEnabled) {
    PanelToolbarButtonControl button;
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    button.setEnabled(false);
    // The result tells whether a press took place, and it must agree with the signal: false and no
    // click while disabled, true and exactly one click once enabled.
    EXPECT_FALSE(button.accessibilityPerformPress());
    EXPECT_EQ(clicks, 0);
    button.setEnabled(true);
    EXPECT_TRUE(button.accessibilityPerformPress());
    EXPECT_EQ(clicks, 1);
}
