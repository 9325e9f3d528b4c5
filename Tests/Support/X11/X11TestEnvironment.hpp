#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "X11/X11TestDisplay.hpp"

namespace vindrel::test_support {

// The display a test program's X11 tests share: the one the CTest fixture "x11-display" started (its
// state file is named by VINDREL_X11_TEST_STATE), or, run by hand, one the program starts on first use
// and stops when it exits.
class X11TestEnvironment {
public:
    struct Availability {
        X11TestDisplayState state;
        // A broken fixture (no state file, a window manager that would not start): the test fails.
        std::string error;
    };
    static const Availability& shared();

    // The shared display's system tray: the one the fixture "x11-tray" started (in the state it left), or, run
    // by hand, a trayer started on first use and stopped when the program exits.
    struct TrayAvailability {
        std::optional<X11TestProcess> tray;
        std::string error;
    };
    static const TrayAvailability& sharedTray();

    // A display of the test's own, stopped when the value goes away; without a window manager on request.
    class PrivateDisplay {
    public:
        explicit PrivateDisplay(bool withWindowManager);
        explicit PrivateDisplay(const X11TestDisplay::Options& options);
        ~PrivateDisplay();
        PrivateDisplay(const PrivateDisplay&) = delete;
        PrivateDisplay& operator=(const PrivateDisplay&) = delete;
        const X11TestDisplayState& state() const { return state_; }

    private:
        X11TestDisplayState state_;
    };

    // The built test client and display programs.
    static std::string testClientPath();
};

// Base of X11 tests: skips with "X11 test display unavailable: <reason>" only when Xvfb could not start.
class X11DisplayTest : public ::testing::Test {
protected:
    void SetUp() override;
    const std::string& display() const { return display_; }

private:
    std::string display_;
};

}  // namespace vindrel::test_support
