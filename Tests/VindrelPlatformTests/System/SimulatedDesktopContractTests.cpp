/*
 * Runs the shared contract suite against the simulated desktop through a driver that launches
 * processes, changes windows and checks conditions for the suite.
 */
#include <gtest/gtest.h>

#include "DesktopContract/DesktopContractTests.hpp"
#include "SimulatedDesktop/SimulatedWorld.hpp"

namespace vindrel::test_support {
namespace {

// The contract's driver over the simulated desktop: time moves only by settling the world.
class SimulatedDesktopDriver {
public:
    SystemInterfaces interfaces() { return world_.interfaces(); }
    std::int32_t launchApplication(const std::string& name) {
        SimulatedDesktop::Process process;
        // Counts up from 400, so no two launches through one driver share a pid.
        process.pid = nextPid_++;
        process.bundleIdentifier = "app." + name;
        process.localizedName = name;
        return world_.desktop().launch(process);
    }
    std::uint32_t openWindow(std::int32_t pid, const std::string& title) {
        SimulatedDesktop::Window window;
        window.pid = pid;
        window.title = title;
        return world_.desktop().openWindow(window);
    }
    void closeWindow(std::uint32_t window) { world_.desktop().closeWindow(window); }
    void retitle(std::uint32_t window, const std::string& title) { world_.desktop().retitle(window, title); }
    // Settles once and checks once, without polling. A condition that needs the clock to move
    // answers false straight away, since settling runs only what is due now.
    bool waitUntil(const std::function<bool()>& condition) {
        world_.settle();
        return condition();
    }

private:
    SimulatedWorld world_;
    std::int32_t nextPid_ = 400;
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Simulated, DesktopContractTests, ::testing::Types<SimulatedDesktopDriver>);

}  // namespace vindrel::test_support
