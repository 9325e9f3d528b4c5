#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <fstream>
#include <unistd.h>

#include "Support/TemporaryDirectory.hpp"
#include "VindrelPlatform/X11/X11ApplicationIconSource.hpp"
#include "X11/X11TestClient.hpp"
#include "X11/X11TestConnection.hpp"
#include "X11/X11TestEnvironment.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

namespace {

class X11ApplicationIconSourceTests : public X11DisplayTest {};

bool managed(X11TestConnection& x, std::uint32_t window) {
    const auto clients = x.clientList();
    return std::find(clients.begin(), clients.end(), window) != clients.end();
}

}  // namespace

TEST_F(X11ApplicationIconSourceTests, AValidIconIsReadAndAMalformedOneIsSkippedForTheDesktopEntry) {
    TemporaryDirectory data;
    std::filesystem::create_directories(data / "applications");
    std::ofstream(data / "applications/Notes.desktop") << "[Desktop Entry]\nType=Application\nIcon=accessories-text-editor\n";

    X11TestConnection x(display());
    X11TestClient client(display());
    const auto valid = client.open("valid", "title=Valid class=notes,Notes icon=16x16");
    ASSERT_TRUE(x.waitUntil([&] { return managed(x, valid); }));

    X11ApplicationIconSource source(x.connection(), std::make_shared<DesktopEntryIconLocator>(
                                                        std::vector<std::filesystem::path>{data.path()}));
    const auto icon = source.runningApplicationIcon(client.pid(), valid, 30);
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->width, 16);
    EXPECT_EQ(icon->height, 16);
    ASSERT_EQ(icon->argb.size(), 256U);
    EXPECT_EQ(icon->argb.front(), 0xFF3366CCU);

    // 4096 by 4096 declared over four pixels, on a window of this process that no window manager manages (and
    // so replaces nothing): nothing is read past the property, and the installed icon is next.
    const xcb_window_t malformed = xcb_generate_id(x.connection());
    xcb_create_window(x.connection(), XCB_COPY_FROM_PARENT, malformed, x.root(), 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    const std::uint32_t shortProperty[] = {4096, 4096, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000};
    xcb_change_property(x.connection(), XCB_PROP_MODE_REPLACE, malformed, x.atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 32,
                        6, shortProperty);
    ASSERT_EQ(x.values(malformed, "_NET_WM_ICON").size(), 6U);
    EXPECT_EQ(source.runningApplicationIcon(getpid(), malformed, 30), std::nullopt);
    EXPECT_EQ(source.installedApplicationIcon("Notes"),
              (ApplicationIconLocation{ApplicationIconLocation::Kind::themeName, "accessories-text-editor"}));

    // Another process's window and a window that is gone give nothing.
    EXPECT_EQ(source.runningApplicationIcon(client.pid() + 1, valid, 30), std::nullopt);
    EXPECT_EQ(source.runningApplicationIcon(client.pid(), 0x7FFFFF, 30), std::nullopt);
    // Without a window, the application's icon is its managed windows' (as the server names their process); a
    // process without one has none.
    const auto application = source.runningApplicationIcon(client.pid(), std::nullopt, 30);
    ASSERT_TRUE(application.has_value());
    EXPECT_EQ(application->argb.front(), 0xFF3366CCU);
    EXPECT_EQ(source.runningApplicationIcon(getpid(), std::nullopt, 30), std::nullopt);
}
