#include <memory>

#include "TrayTestProgram.hpp"
#include "X11/X11TestEnvironment.hpp"

using namespace vindrel::test_support;

// A display of the program's own that starts without a tray: the tests start trayer themselves, late.
int main(int argc, char** argv) {
    std::unique_ptr<X11TestEnvironment::PrivateDisplay> privateDisplay;
    return runTrayTests(argc, argv, [&] {
        TrayTestDisplay display;
        try {
            privateDisplay = std::make_unique<X11TestEnvironment::PrivateDisplay>(true);
            display.state = privateDisplay->state();
        } catch (const std::exception& error) {
            display.error = error.what();
        }
        return display;
    });
}
