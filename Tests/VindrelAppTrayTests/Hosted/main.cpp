#include "TrayTestProgram.hpp"
#include "X11/X11TestEnvironment.hpp"

using namespace vindrel::test_support;

// The shared display with the x11-tray fixture's trayer (run by hand: a display and a tray of the program's own).
int main(int argc, char** argv) {
    return runTrayTests(argc, argv, [] {
        const auto& shared = X11TestEnvironment::shared();
        TrayTestDisplay display{shared.state, shared.error};
        if (!display.error.empty() || !display.state.isAvailable()) return display;
        const auto& tray = X11TestEnvironment::sharedTray();
        display.error = tray.error;
        display.state.tray = tray.tray;
        return display;
    });
}
