#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vindrel {

// The one-shot command-line checks: each prints one line and ends the program.
struct CommandLineCheckResult {
    std::string output;
    int exitCode = 0;
};

// What the checks ask of the desktop. Each opens its own connection and closes it again, so a check
// leaves nothing behind and needs no event loop.
struct CommandLineProbes {
    std::function<bool()> accessibilityTrusted;
    std::function<bool()> keyboardCaptureAvailable;

    // The X11 answers on $DISPLAY: a working display with an EWMH window manager, and a key grab that succeeds.
    static CommandLineProbes system();
};

// The check the arguments (executable first) ask for, or absent when the program should start normally.
// Only exact whole arguments count; when several checks are asked for, the fixed order decides.
std::optional<CommandLineCheckResult> runCommandLineChecks(const std::vector<std::string>& arguments,
                                                           const CommandLineProbes& probes = CommandLineProbes::system());

}  // namespace vindrel
