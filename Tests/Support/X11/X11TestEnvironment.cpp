/*
 * Gives the X11 tests of one program a display and a tray to share, either taken from the state
 * file a fixture left or started here. Each is a function-local static, built on first use, whose
 * destructor stops only what this process started. sharedTray() calls shared() before its own
 * static is complete, so at exit the tray is destroyed first, while the display still stands. A
 * display that fails to start is kept as text, which SetUp turns into a failed or skipped test.
 */
#include "X11/X11TestEnvironment.hpp"

#include "X11/X11TestTray.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#ifndef VINDREL_X11_TEST_CLIENT_PATH
#define VINDREL_X11_TEST_CLIENT_PATH "vindrel-x11-test-client"
#endif

namespace vindrel::test_support {
namespace {

// The program's display; stopped when the program ends only when the program started it.
struct SharedDisplay {
    X11TestEnvironment::Availability availability;
    bool owned = false;
    ~SharedDisplay() {
        if (owned && availability.state.isAvailable()) X11TestDisplay::stop(availability.state);
    }
};

// An unset or empty VINDREL_X11_TEST_STATE means there is no fixture, so the program starts its
// own display. A state read from the file leaves `owned` false, because that display must outlive
// this program. When `error` is set the state stays default, and its empty reason reads as
// available, so callers look at `error` first.
SharedDisplay load() {
    SharedDisplay result;
    if (const char* path = std::getenv("VINDREL_X11_TEST_STATE"); path && *path) {
        std::ifstream in(path);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto state = X11TestDisplayState::parse(text);
        if (!state) result.availability.error = std::string("the x11-display fixture left no usable state in ") + path;
        else result.availability.state = *state;
        return result;
    }
    result.owned = true;
    try {
        result.availability.state = X11TestDisplay::start({});
    } catch (const std::exception& error) {
        result.availability.error = error.what();
    }
    return result;
}

}  // namespace

const X11TestEnvironment::Availability& X11TestEnvironment::shared() {
    static SharedDisplay display = load();
    return display.availability;
}

const X11TestEnvironment::TrayAvailability& X11TestEnvironment::sharedTray() {
    struct SharedTray {
        TrayAvailability availability;
        bool owned = false;
        ~SharedTray() {
            if (owned && availability.tray) X11TestTray::stop(*availability.tray);
        }
    };
    static SharedTray tray = [] {
        SharedTray result;
        const auto& display = shared();
        // Without a usable display both the tray and the error stay empty; the cause is found in
        // shared().
        if (!display.error.empty() || !display.state.isAvailable()) return result;
        if (display.state.tray) {
            result.availability.tray = display.state.tray;
        } else if (const char* path = std::getenv("VINDREL_X11_TEST_STATE"); path && *path) {
            result.availability.error = std::string("no tray in ") + path + ": the test needs the x11-tray fixture";
        } else {
            try {
                result.availability.tray = X11TestTray::start(display.state.display);
                result.owned = true;
            } catch (const std::exception& error) {
                result.availability.error = error.what();
            }
        }
        return result;
    }();
    return tray.availability;
}

X11TestEnvironment::PrivateDisplay::PrivateDisplay(bool withWindowManager)
    : PrivateDisplay([&] {
          X11TestDisplay::Options options;
          options.withWindowManager = withWindowManager;
          return options;
      }()) {}

X11TestEnvironment::PrivateDisplay::PrivateDisplay(const X11TestDisplay::Options& options)
    : state_(X11TestDisplay::start(options)) {}

X11TestEnvironment::PrivateDisplay::~PrivateDisplay() {
    if (state_.isAvailable()) X11TestDisplay::stop(state_);
}

std::string X11TestEnvironment::testClientPath() { return VINDREL_X11_TEST_CLIENT_PATH; }

void X11DisplayTest::SetUp() {
    const auto& availability = X11TestEnvironment::shared();
    if (!availability.error.empty()) GTEST_FAIL() << "X11 test display broken: " << availability.error;
    // Both macros return from SetUp, so display_ is set only for a usable display.
    if (!availability.state.isAvailable()) GTEST_SKIP() << X11TestDisplay::skipMessage(availability.state.unavailableReason);
    display_ = availability.state.display;
}

}  // namespace vindrel::test_support
