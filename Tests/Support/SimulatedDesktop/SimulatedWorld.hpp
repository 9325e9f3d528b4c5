#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SimulatedDesktop/SimulatedDesktop.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelPlatform/Windowing/RegistryBlockingAXExecutor.hpp"

namespace vindrel::test_support {

// Everything a platform test runs in: the manual clock and main executor, the program's eight Accessibility
// executors in manual mode on that clock, and the simulated desktop with its call log.
class SimulatedWorld {
public:
    SimulatedWorld();
    ~SimulatedWorld();

    ManualClock& clock() { return *clock_; }
    ManualExecutor& executor() { return *executor_; }
    SimulatedDesktop& desktop() { return *desktop_; }
    std::shared_ptr<SimulatedDesktop> sharedDesktop() { return desktop_; }
    SystemInterfaces interfaces() { return desktop_->interfaces(); }
    // The executor named like the program's ("Vindrel.AXActivation"...).
    RegistryBlockingAXExecutor& axExecutor(const std::string& name);
    std::vector<std::string> log() const { return desktop_->log(); }

    // Runs everything that can run without time passing: due notifications, ready Accessibility work, posted
    // work and the extra work.
    void settle();
    // Moves time forward, settling at every moment something falls due.
    void advance(TimeInterval seconds);

    // Stepped work of the test's own that settling also runs (a manual worker, say); answers how much ran.
    std::function<std::size_t()> extraWork;

private:
    std::shared_ptr<ManualClock> clock_;
    std::unique_ptr<ManualExecutor> executor_;
    std::map<std::string, std::unique_ptr<RegistryBlockingAXExecutor>> axExecutors_;
    std::shared_ptr<SimulatedDesktop> desktop_;
};

}  // namespace vindrel::test_support
