/*
 * Carries signals out of the handler through two pipes, one drained by takeSignal() and one read
 * by the watchdog thread. The handler finds the write ends in two process-wide atomics, filled
 * before it is installed and cleared after the defaults are back. The watchdog borrows its read
 * end from TerminationSignals, so it must be destroyed first.
 */
#include "VindrelApp/AppLifecycle/ProcessSignals.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace vindrel {

namespace {

std::atomic<int> signalWriteEnd{-1};
std::atomic<int> watchWriteEnd{-1};

extern "C" void writeSignalNumber(int number) {
    // The handler may interrupt code that is about to check errno, and write can change it.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    for (const auto* end : {&signalWriteEnd, &watchWriteEnd}) {
        const int descriptor = end->load();
        if (descriptor < 0) continue;
        [[maybe_unused]] const ssize_t written = ::write(descriptor, &byte, 1);
    }
    errno = saved;
}

// The failed write reports the error instead.
extern "C" void ignoreSignal(int) {}

}  // namespace

void ignoreWriteFailureSignals() {
    for (const int number : {SIGXFSZ, SIGPIPE}) {
        struct sigaction action {};
        action.sa_handler = ignoreSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(number, &action, nullptr);
    }
}

TerminationSignals::TerminationSignals(std::initializer_list<int> numbers) {
    int ends[2];
    // Non-blocking, so a full pipe can't hang the handler and takeSignal() returns 0 on an empty
    // one.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    readEnd_ = ends[0];
    signalWriteEnd.store(ends[1]);
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        watchReadEnd_ = ends[0];
        watchWriteEnd.store(ends[1]);
    }
    for (int number : numbers) {
        // Numbers beyond the array's eight places keep the handling they had.
        if (signalCount_ == static_cast<int>(sizeof signals_ / sizeof signals_[0])) break;
        struct sigaction action {};
        action.sa_handler = writeSignalNumber;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (::sigaction(number, &action, nullptr) == 0) signals_[signalCount_++] = number;
    }
}

TerminationSignals::~TerminationSignals() {
    // Defaults come back before the pipes close, so no later signal writes to a closed or reused
    // descriptor.
    for (int index = 0; index < signalCount_; ++index) std::signal(signals_[index], SIG_DFL);
    for (auto* end : {&signalWriteEnd, &watchWriteEnd}) {
        const int writeEnd = end->exchange(-1);
        if (writeEnd >= 0) ::close(writeEnd);
    }
    if (readEnd_ >= 0) ::close(readEnd_);
    if (watchReadEnd_ >= 0) ::close(watchReadEnd_);
}

int TerminationSignals::takeSignal() {
    unsigned char byte = 0;
    // One byte per call: with 15 and 2 waiting, three calls give 15, 2 and 0.
    if (readEnd_ < 0 || ::read(readEnd_, &byte, 1) != 1) return 0;
    return byte;
}

TerminationWatchdog::TerminationWatchdog(const TerminationSignals& termination, std::chrono::milliseconds grace,
                                         std::function<void(int)> unblock, std::function<void(int)> giveUp)
    : unblock_(std::move(unblock)), giveUp_(std::move(giveUp)) {
    // Without both pipes no thread starts, and neither callback ever runs.
    if (termination.watchDescriptor() < 0 || ::pipe2(stopEnds_, O_CLOEXEC) != 0) return;
    thread_ = std::thread([this, descriptor = termination.watchDescriptor(), grace] { watch(descriptor, grace); });
}

TerminationWatchdog::~TerminationWatchdog() {
    if (thread_.joinable()) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = ::write(stopEnds_[1], &byte, 1);
        // Waits for a callback that is already running to return.
        thread_.join();
    }
    for (int end : stopEnds_)
        if (end >= 0) ::close(end);
}

bool TerminationWatchdog::waitForStop(int timeoutMilliseconds, int other) {
    pollfd entries[2]{{stopEnds_[0], POLLIN, 0}, {other, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(entries, other >= 0 ? 2 : 1, timeoutMilliseconds);
        if (ready < 0 && errno == EINTR) continue;
        // A poll error counts as a stop, so a failed wait never leads on to the callbacks.
        return ready < 0 || (entries[0].revents & POLLIN) != 0;
    }
}

void TerminationWatchdog::watch(int descriptor, std::chrono::milliseconds grace) {
    unsigned char byte = 0;
    while (::read(descriptor, &byte, 1) != 1) {
        // Only the stop or a signal wakes the thread.
        if (waitForStop(-1, descriptor)) return;
    }
    const int signalNumber = byte;
    const int milliseconds = static_cast<int>(grace.count());
    // With a grace of 3000, unblock runs about 3 seconds after the signal and giveUp 3 seconds
    // after unblock returns. Further signals are not watched here, so they don't shorten the wait.
    if (waitForStop(milliseconds)) return;
    if (unblock_) unblock_(signalNumber);
    if (waitForStop(milliseconds)) return;
    if (giveUp_) giveUp_(signalNumber);
}

}  // namespace vindrel
