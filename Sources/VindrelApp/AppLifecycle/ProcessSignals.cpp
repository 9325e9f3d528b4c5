#include "VindrelApp/AppLifecycle/ProcessSignals.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vindrel {

namespace {

std::atomic<int> signalWriteEnd{-1};

extern "C" void writeSignalNumber(int number) {
    const int saved = errno;
    const int descriptor = signalWriteEnd.load();
    if (descriptor >= 0) {
        const unsigned char byte = static_cast<unsigned char>(number);
        [[maybe_unused]] const ssize_t written = ::write(descriptor, &byte, 1);
    }
    errno = saved;
}

}  // namespace

void ignoreFileSizeLimitSignal() { std::signal(SIGXFSZ, SIG_IGN); }

TerminationSignals::TerminationSignals(std::initializer_list<int> numbers) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    readEnd_ = ends[0];
    signalWriteEnd.store(ends[1]);
    for (int number : numbers) {
        if (signalCount_ == static_cast<int>(sizeof signals_ / sizeof signals_[0])) break;
        struct sigaction action {};
        action.sa_handler = writeSignalNumber;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (::sigaction(number, &action, nullptr) == 0) signals_[signalCount_++] = number;
    }
}

TerminationSignals::~TerminationSignals() {
    for (int index = 0; index < signalCount_; ++index) std::signal(signals_[index], SIG_DFL);
    const int writeEnd = signalWriteEnd.exchange(-1);
    if (writeEnd >= 0) ::close(writeEnd);
    if (readEnd_ >= 0) ::close(readEnd_);
}

int TerminationSignals::takeSignal() {
    unsigned char byte = 0;
    if (readEnd_ < 0 || ::read(readEnd_, &byte, 1) != 1) return 0;
    return byte;
}

}  // namespace vindrel
