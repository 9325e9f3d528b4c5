#pragma once

#include "VindrelCore/Support/Clock.hpp"

namespace vindrel {

// The virtual time that blocking system calls made on this thread cost, when an executor in manual mode
// meters the work that makes them (a simulated desktop charges its latencies here). Outside a metered piece
// of work nothing is recorded.
class SimulatedCallCost {
public:
    static void charge(TimeInterval seconds);
    // The metered work does not end until its cancellation is requested (a hung application).
    static void hangUntilCancelled();
    static bool isMetering();

    // Meters the work run on this thread for the life of the scope.
    class Meter {
    public:
        Meter();
        ~Meter();
        Meter(const Meter&) = delete;
        Meter& operator=(const Meter&) = delete;
        TimeInterval total() const { return total_; }
        bool hangs() const { return hangs_; }

    private:
        friend class SimulatedCallCost;
        Meter* previous_;
        TimeInterval total_ = 0;
        bool hangs_ = false;
    };
};

}  // namespace vindrel
