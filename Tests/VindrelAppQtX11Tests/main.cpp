#include <gtest/gtest.h>

#include <QtGui/QFont>
#include <QtWidgets/QApplication>
#include <optional>

#include "QtX11/QtX11TestSupport.hpp"
#include "X11/X11TestEnvironment.hpp"

// One QApplication on the xcb platform, on the display of the x11-display fixture (or, run by hand, one the
// program starts). Without a display the tests skip or fail in their set-up, as every X11 test does.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    const auto& availability = vindrel::test_support::X11TestEnvironment::shared();
    std::optional<QApplication> application;
    if (availability.error.empty() && availability.state.isAvailable()) {
        vindrel::test_support::useXcbPlatform(availability.state.display);
        application.emplace(argc, argv);
        // Measurements in the tests assume this font.
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(13);
        QApplication::setFont(font);
    }
    return RUN_ALL_TESTS();
}
