#include "VindrelCore/Support/SimulatedCallCost.hpp"

namespace vindrel {

namespace {
thread_local SimulatedCallCost::Meter* currentMeter = nullptr;
}

SimulatedCallCost::Meter::Meter() : previous_(currentMeter) { currentMeter = this; }
SimulatedCallCost::Meter::~Meter() { currentMeter = previous_; }

void SimulatedCallCost::charge(TimeInterval seconds) {
    // Only real, positive costs add up; a NaN or negative charge would move time backwards.
    if (currentMeter != nullptr && seconds > 0) currentMeter->total_ += seconds;
}

void SimulatedCallCost::hangUntilCancelled() {
    if (currentMeter != nullptr) currentMeter->hangs_ = true;
}

bool SimulatedCallCost::isMetering() { return currentMeter != nullptr; }

}  // namespace vindrel
