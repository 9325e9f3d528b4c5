#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <filesystem>
#include <fstream>

#include "Support/TemporaryDirectory.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarIconProvider.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherIconProvider.hpp"
#include "VindrelApp/Settings/DesktopApplicationBundleLookup.hpp"
#include "VindrelApp/Support/ApplicationIconImage.hpp"
#include "VindrelAppQtTests/Panels/WindowSwitcher/SwitcherViewFixtures.hpp"

using namespace vindrel;
using qt_test_support::FakeIconSource;

namespace {

QColor centreColor(const QIcon& icon) { return icon.pixmap(QSize(30, 30), 1.0).toImage().pixelColor(15, 15); }

// A "hicolor" theme of its own holding one icon, used by the lookup while the value lives.
struct IconThemeFixture {
    test_support::TemporaryDirectory base;

    IconThemeFixture() {
        std::filesystem::create_directories(base / "hicolor/32x32/apps");
        std::ofstream(base / "hicolor/index.theme")
            << "[Icon Theme]\nName=Hicolor\nDirectories=32x32/apps\n[32x32/apps]\nSize=32\nType=Fixed\n";
        QImage picture(32, 32, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        EXPECT_TRUE(picture.save(QString::fromStdString((base / "hicolor/32x32/apps/viewer.png").string())));
        ApplicationIconImage::setIconTheme(
            std::make_shared<IconThemeLookup>(std::vector<std::filesystem::path>{base.path()}, ""));
    }
    ~IconThemeFixture() { ApplicationIconImage::setIconTheme(nullptr); }
};

}  // namespace

// The switcher, the sidebar and the settings find an application's icon the same way: its installed icon through
// the icon theme, else the one its window states, else (in the lists) the window symbol.
TEST(ApplicationIconImageTests, OneLookupServesEveryList) {
    const IconThemeFixture theme;
    auto source = std::make_shared<FakeIconSource>();
    for (const std::int32_t pid : {7, 8, 9}) source->running[pid] = qt_test_support::solidIcon(48, 0xFF00FF00u);
    source->installed["org.example.Viewer"] = {ApplicationIconLocation::Kind::themeName, "viewer"};
    source->installed["org.example.Broken"] = {ApplicationIconLocation::Kind::themeName, "no-such-icon"};

    struct Case {
        std::int32_t pid;
        std::string bundleIdentifier;
        std::optional<QColor> colour;  // none: no icon of the application's own
    };
    const std::vector<Case> cases{
        {7, "org.example.Editor", QColor(Qt::green)},  // no entry: the window's icon
        {8, "org.example.Viewer", QColor(Qt::red)},    // the entry's icon before the window's
        {9, "org.example.Broken", QColor(Qt::green)},  // an entry icon the theme lacks: the window's
        {10, "", std::nullopt},
    };
    WindowSwitcherIconProvider switcher(source);
    SidebarIconProvider sidebar(source);
    DesktopApplicationBundleLookup settings(source, nullptr);
    for (const Case& c : cases) {
        WindowItem item = test_support::switcherWindow(static_cast<std::uint64_t>(c.pid), "Window", 1, c.pid);
        item.identity.bundleIdentifier = c.bundleIdentifier;
        RunningApplicationInfo application;
        application.processIdentifier = c.pid;
        if (!c.bundleIdentifier.empty()) application.bundleIdentifier = c.bundleIdentifier;

        const QIcon inSwitcher = switcher.icon(item);
        const QIcon inSidebar = sidebar.icon(c.bundleIdentifier, c.pid);
        const QIcon inSettings = settings.icon(application);
        if (c.colour) {
            EXPECT_EQ(centreColor(inSwitcher), *c.colour) << c.pid;
            EXPECT_EQ(centreColor(inSidebar), *c.colour) << c.pid;
            EXPECT_EQ(centreColor(inSettings), *c.colour) << c.pid;
        } else {
            EXPECT_FALSE(inSwitcher.isNull()) << c.pid;
            EXPECT_NE(centreColor(inSwitcher), QColor(Qt::red)) << c.pid;
            EXPECT_TRUE(inSidebar.isMask()) << "the window symbol " << c.pid;
            EXPECT_TRUE(inSettings.isNull()) << c.pid;
        }
    }
}
