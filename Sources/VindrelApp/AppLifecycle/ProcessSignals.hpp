#pragma once

#include <initializer_list>

namespace vindrel {

// Called once at start-up, before any file is written. A write past the file-size limit then fails
// with EFBIG, which the writers report and recover from (the old file stays, no temporary file is
// left), instead of the kernel ending the process with SIGXFSZ halfway through.
void ignoreFileSizeLimitSignal();

// Turns termination signals into a readable descriptor, so the event loop can end the program in order (the
// ledger saved) instead of the kernel ending it where it stands. The handler only writes the signal's number
// to a pipe. One per process; the signals return to their defaults when it goes.
class TerminationSignals {
public:
    explicit TerminationSignals(std::initializer_list<int> numbers);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Readable once a signal arrived; -1 when the pipe could not be made.
    int descriptor() const { return readEnd_; }
    // The next signal waiting, or 0 when none is.
    int takeSignal();

private:
    int readEnd_ = -1;
    int signals_[8] = {};
    int signalCount_ = 0;
};

}  // namespace vindrel
