/*
 * Covers a start on a display without a tray. The controller logs one entry as soon as it is
 * configured and gives the user one message after the wait; a trayer started afterwards must still
 * take in the icon, with nothing reported a second time.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QMenu>
#include <QtWidgets/QSystemTrayIcon>
#include <optional>
#include <unistd.h>

#include "QtX11/QtX11TestSupport.hpp"
#include "TrayTestProgram.hpp"
#include "VindrelApp/AppLifecycle/StatusItemController.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "X11/X11TestTray.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

namespace {

// A trayer the test started, stopped by its pid when the test ends.
struct LateTray {
    std::optional<X11TestProcess> process;
    // Also runs when a failed ASSERT returns early from the test; an empty process means there is
    // nothing to stop.
    ~LateTray() {
        if (process) X11TestTray::stop(*process);
    }
};

}  // namespace

TEST_F(TrayTest, WithoutATrayAWarningThenAMessageAndALateTrayEmbedsTheIcon) {
    ASSERT_EQ(X11TestTray::selectionOwner(*x11), XCB_NONE) << "this display must start without a tray";
    auto executor = std::make_shared<ManualExecutor>();
    std::vector<std::pair<std::string, std::string>> feedback;
    // In place before the controller exists, so the entry logged during configure is captured.
    ScopedLogCapture log;
    StatusItemController controller({executor, {}, [&](const std::string& message, const std::string& title) {
                                         // The callback receives the message first, but the pair
                                         // stores the title first.
                                         feedback.emplace_back(title, message);
                                     }});
    controller.configure(AppSettings::defaults(), false, true, false, WindowEngineStatus::ready(), {});
    EXPECT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    const auto entries = log.sink().entries();
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].level, LogLevel::error);
    EXPECT_NE(entries[0].message.find("No system tray"), std::string::npos) << entries[0].message;
    executor->advance(StatusItemController::trayWaitDuration);
    ASSERT_EQ(feedback.size(), 1U);
    EXPECT_EQ(feedback[0].first, "Vindrel Is Running");
    EXPECT_EQ(feedback[0].second, "No system tray was found. Start Vindrel again to open Settings.");

    // Declared after the controller, so the trayer is stopped while the controller is still alive.
    LateTray tray;
    tray.process = X11TestTray::start(display());
    const xcb_window_t icon = waitForEmbeddedIcon(10);
    ASSERT_NE(icon, XCB_NONE) << "the icon never moved into the late tray";
    const auto geometry = rootGeometry(x11->connection(), icon);
    EXPECT_EQ(geometry.width, 22);
    EXPECT_EQ(geometry.height, 22);
    EXPECT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    // Moves the manual time on again, so that a repeated message or log entry would be counted
    // below.
    executor->advance(60);
    EXPECT_EQ(feedback.size(), 1U) << "the message is shown once";
    EXPECT_EQ(log.sink().entries().size(), 1U);
}
