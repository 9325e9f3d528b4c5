#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vindrel {

// The one-shot command-line checks: each prints one line and ends the program.
struct CommandLineCheckResult {
    std::string output;
    int exitCode = 0;
};

// The check the arguments ask for, or absent when the program should start normally.
std::optional<CommandLineCheckResult> runCommandLineChecks(const std::vector<std::string>& arguments);

}  // namespace vindrel
