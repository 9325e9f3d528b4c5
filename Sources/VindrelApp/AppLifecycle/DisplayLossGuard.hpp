#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace vindrel {

// The end of the program when its X display goes away. Qt ends the process with exit(1) as soon as its connection
// breaks, and exit destroys static objects while the keyboard and window event threads still log and dispatch
// through them. Armed, the guard takes over first: on the main thread, when Qt reports anything while its X
// connection has failed (Qt warns before it exits), or in an exit handler as a last resort, it stops the program in
// order (the window activity saved, the threads stopped), prints one line and ends the process without running the
// static destructors. No step of that end waits on the log or standard error for more than a second: a thread
// blocked on a stalled pipe holds their locks. One per process.
class DisplayLossGuard {
public:
    // `stopInOrder` runs on the main thread, once; `display` names the display in the line.
    DisplayLossGuard(std::function<void()> stopInOrder, std::string display);
    ~DisplayLossGuard();
    DisplayLossGuard(const DisplayLossGuard&) = delete;
    DisplayLossGuard& operator=(const DisplayLossGuard&) = delete;

    // From here on a broken display ends the program through the guard; until `disarm()`, when main returns.
    void arm();
    void disarm();
    // A termination signal asked the program to end: a connection that fails from now on was cut for it (see
    // `cutDisplayConnections`), and the program ends with status 0.
    void noteTerminationSignal(int number);
    bool connectionsWereCut() const { return terminationSignal_ != 0; }
    // Stops in order, prints the line and ends the process at once: after a cut, Qt's X connection can no longer be
    // closed cleanly.
    [[noreturn]] void endNow();
    // The program has stopped in order (the loop ended, its windows are gone); what is left of its end only lets go
    // of what it holds: its X11 threads, its connections and the application object.
    void noteStoppedInOrder() { stoppedInOrder_ = true; }
    bool hasStoppedInOrder() const { return stoppedInOrder_; }
    // Once stopped in order, from any thread: prints the line and ends the process at once, without letting go of
    // anything that may wait on the display.
    [[noreturn]] void endStopped();

    // Shuts down every socket of this process that leads to an X server (Qt's connection and ours), so that every
    // wait on a frozen server returns with a failed connection. The number of sockets cut.
    static int cutDisplayConnections();

    // The line printed before the end.
    static std::string lostDisplayLine(const std::string& display);
    static std::string unansweredSignalLine(int signalNumber);

    // Called by the guard's Qt message handler and exit handler.
    void displayMayBeLost(bool exiting);

private:
    bool isQtConnectionBroken() const;
    // Marks the end as begun and logs why the program ends; a log that does not take the line within a second is
    // let go of for the rest of the end.
    void noteEnding();
    [[noreturn]] void finish();

    std::function<void()> stopInOrder_;
    std::string display_;
    std::thread::id mainThread_;
    std::atomic<bool> armed_{false};
    std::atomic<bool> finishing_{false};
    std::atomic<int> terminationSignal_{0};
    std::atomic<bool> stoppedInOrder_{false};
    std::atomic<bool> ending_{false};
};

}  // namespace vindrel
