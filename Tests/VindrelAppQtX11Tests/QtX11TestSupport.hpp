#pragma once

#include <QtGui/QGuiApplication>

#include "QtX11/QtX11TestSupport.hpp"
#include "X11/X11TestEnvironment.hpp"

namespace vindrel::qt_x11_test_support {

// Base of the Qt tests on the shared display: the application must be on the xcb platform there.
class QtX11DisplayTest : public test_support::X11DisplayTest {
protected:
    void SetUp() override {
        X11DisplayTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NE(qGuiApp, nullptr);
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }
};

}  // namespace vindrel::qt_x11_test_support
