#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <thread>

namespace vindrel {

// Called once at start-up, before any file is written or any connection made. A write past the file-size limit
// then fails with EFBIG, which the writers report and recover from (the old file stays, no temporary file is left),
// and a write to a closed pipe or socket (the X server gone) fails with EPIPE, which the X connection reports as
// lost, instead of the kernel ending the process with SIGXFSZ or SIGPIPE before it could save anything. The
// signals are caught by a handler that does nothing rather than ignored, so programs we start get them back at
// their defaults.
void ignoreWriteFailureSignals();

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
    // A second pipe that hears of every signal as well, for the watchdog; -1 when it could not be made.
    int watchDescriptor() const { return watchReadEnd_; }

private:
    int readEnd_ = -1;
    int watchReadEnd_ = -1;
    int signals_[8] = {};
    int signalCount_ = 0;
};

// Makes sure a termination signal ends the program even when the main thread cannot take it (a frozen X server
// holds it in a round trip without a deadline). When the program still runs `grace` after the first signal,
// `unblock` runs on the watchdog's own thread to make such waits fail; when it still runs `grace` after that,
// `giveUp` runs there, and must end the process. Gone with the value, which stops its thread.
class TerminationWatchdog {
public:
    TerminationWatchdog(const TerminationSignals& termination, std::chrono::milliseconds grace,
                        std::function<void(int signalNumber)> unblock, std::function<void(int signalNumber)> giveUp);
    ~TerminationWatchdog();
    TerminationWatchdog(const TerminationWatchdog&) = delete;
    TerminationWatchdog& operator=(const TerminationWatchdog&) = delete;

private:
    void watch(int descriptor, std::chrono::milliseconds grace);
    // Waits for the stop until the timeout (-1: without one); true when it came.
    bool waitForStop(int timeoutMilliseconds, int other = -1);

    std::function<void(int)> unblock_;
    std::function<void(int)> giveUp_;
    int stopEnds_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace vindrel
