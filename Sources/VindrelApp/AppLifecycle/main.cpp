#include <cstdio>
#include <string>
#include <vector>

#include "VindrelApp/AppLifecycle/CommandLineChecks.hpp"
#include "VindrelApp/AppLifecycle/ProcessSignals.hpp"

int main(int argc, char** argv) {
    vindrel::ignoreFileSizeLimitSignal();
    const std::vector<std::string> arguments(argv, argv + argc);
    if (auto check = vindrel::runCommandLineChecks(arguments)) {
        std::fputs(check->output.c_str(), stdout);
        return check->exitCode;
    }
    std::fputs("vindrel: the desktop interface is not built yet; only --version is available.\n", stdout);
    return 0;
}
