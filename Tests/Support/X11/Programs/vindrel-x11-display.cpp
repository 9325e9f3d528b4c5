// The CTest fixture "x11-display": `setup <state-file> [log-file] [window-manager]` starts one private Xvfb with
// a window manager (openbox unless another is named) for the whole test run and writes where it is; `cleanup <state-file>` stops exactly those processes. When Xvfb cannot
// start, setup still succeeds and the state file says why, so that the X11 tests skip with that reason.
// The fixture "x11-tray" on top of it: `tray-setup <display-state> <tray-state>` starts trayer on that display
// and writes the display's state with the tray added; `tray-cleanup <tray-state>` stops exactly that trayer.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "X11/X11TestDisplay.hpp"
#include "X11/X11TestTray.hpp"

using vindrel::test_support::X11TestDisplay;
using vindrel::test_support::X11TestDisplayState;
using vindrel::test_support::X11TestTray;

namespace {

std::optional<X11TestDisplayState> readState(const std::string& path) {
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return X11TestDisplayState::parse(text);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: vindrel-x11-display setup <state-file> [log-file] [window-manager]\n"
                     "       vindrel-x11-display cleanup <state-file>\n"
                     "       vindrel-x11-display tray-setup <display-state-file> <tray-state-file> [log-file]\n"
                     "       vindrel-x11-display tray-cleanup <tray-state-file>\n";
        return 2;
    }
    const std::string command = argv[1];
    const std::string statePath = argv[2];
    if (command == "setup") {
        X11TestDisplay::Options options;
        if (argc > 3) options.logPath = argv[3];
        if (argc > 4) options.windowManager = argv[4];
        // Managers that read settings over a bus or start helpers take longer than openbox, more so on a loaded
        // machine.
        options.deadlineSeconds = 30;
        if (const char* server = std::getenv("VINDREL_X11_TEST_SERVER"); server && *server) options.serverProgram = server;
        const auto started = std::chrono::steady_clock::now();
        X11TestDisplayState state;
        try {
            state = X11TestDisplay::start(options);
        } catch (const std::exception& error) {
            std::remove(statePath.c_str());
            std::cerr << "x11-display: " << error.what() << "\n";
            return 1;
        }
        std::ofstream(statePath) << state.serialized();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (!state.isAvailable()) std::cout << "x11-display: " << X11TestDisplay::skipMessage(state.unavailableReason) << "\n";
        else
            std::cout << "x11-display: " << state.display << " ready in " << seconds << " s (Xvfb pid " << state.server->pid
                      << ", " << state.windowManagerName << " pid " << state.windowManager->pid << ")\n";
        return 0;
    }
    if (command == "tray-setup") {
        if (argc < 4) return 2;
        const std::string trayPath = argv[3];
        std::remove(trayPath.c_str());
        auto state = readState(statePath);
        if (!state) {
            std::cerr << "x11-tray: the x11-display fixture left no usable state in " << statePath << "\n";
            return 1;
        }
        if (state->isAvailable()) {
            try {
                state->tray = X11TestTray::start(state->display, argc > 4 ? argv[4] : "");
            } catch (const std::exception& error) {
                std::cerr << "x11-tray: " << error.what() << "\n";
                return 1;
            }
            std::cout << "x11-tray: trayer pid " << state->tray->pid << " owns " << X11TestTray::selection << " on "
                      << state->display << "\n";
        }
        std::ofstream(trayPath) << state->serialized();
        return 0;
    }
    if (command == "tray-cleanup") {
        auto state = readState(statePath);
        std::remove(statePath.c_str());
        if (!state || !state->tray) return 0;
        if (!X11TestTray::stop(*state->tray)) {
            std::cerr << "x11-tray: trayer pid " << state->tray->pid << " still running\n";
            return 1;
        }
        std::cout << "x11-tray: stopped trayer pid " << state->tray->pid << "\n";
        return 0;
    }
    if (command == "cleanup") {
        std::ifstream in(statePath);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        auto state = X11TestDisplayState::parse(text);
        std::remove(statePath.c_str());
        if (!state || !state->isAvailable()) return 0;
        const std::string leftOver = X11TestDisplay::stop(*state);
        if (!leftOver.empty()) {
            std::cerr << "x11-display: left over: " << leftOver << "\n";
            return 1;
        }
        std::cout << "x11-display: stopped " << state->display << "\n";
        return 0;
    }
    std::cerr << "unknown command " << command << "\n";
    return 2;
}
