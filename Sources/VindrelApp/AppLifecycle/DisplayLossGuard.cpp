#include "VindrelApp/AppLifecycle/DisplayLossGuard.hpp"

#include <QtCore/QString>
#include <QtCore/QtGlobal>
#include <QtGui/QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include "VindrelCore/Support/LogRepeatLimiter.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelPlatform/X11/X11InputSupport.hpp"

namespace vindrel {

namespace {

std::atomic<DisplayLossGuard*> installed{nullptr};
QtMessageHandler previousHandler = nullptr;

void handleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (previousHandler) previousHandler(type, context, message);
    if (auto* guard = installed.load()) guard->displayMayBeLost(false);
}

void atExit() {
    if (auto* guard = installed.load()) guard->displayMayBeLost(true);
}

// The local X server sockets are "/tmp/.X11-unix/X<n>", in the abstract namespace or on disk; remote ones listen on
// TCP port 6000 + n.
bool leadsToXServer(int descriptor) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return false;
    if (peer.ss_family == AF_UNIX) {
        const auto& address = reinterpret_cast<const sockaddr_un&>(peer);
        const std::size_t size = length > offsetof(sockaddr_un, sun_path) ? length - offsetof(sockaddr_un, sun_path) : 0;
        std::string_view path(address.sun_path, std::min(size, sizeof address.sun_path));
        if (!path.empty() && path.front() == '\0') path.remove_prefix(1);
        return path.starts_with("/tmp/.X11-unix/X");
    }
    std::uint16_t port = 0;
    if (peer.ss_family == AF_INET) port = ntohs(reinterpret_cast<const sockaddr_in&>(peer).sin_port);
    if (peer.ss_family == AF_INET6) port = ntohs(reinterpret_cast<const sockaddr_in6&>(peer).sin6_port);
    return port >= 6000 && port < 6064;
}

// Runs `work` on a thread of its own and waits for it until the deadline at most; whether it finished. At the end, a
// log or a standard error that stalls (its lock held by a thread blocked on a full pipe) must not keep the process
// from ending.
bool runWithin(std::chrono::milliseconds deadline, std::function<void()> work) {
    struct Done {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    try {
        std::thread([done, work = std::move(work)] {
            work();
            std::lock_guard lock(done->mutex);
            done->done = true;
            done->finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    std::unique_lock lock(done->mutex);
    return done->finished.wait_for(lock, deadline, [&] { return done->done; });
}

class DiscardingLogSink final : public LogSink {
public:
    void write(LogLevel, std::string_view, std::string_view, std::string_view) override {}
};

constexpr std::chrono::milliseconds endingStepDeadline{1000};

}  // namespace

DisplayLossGuard::DisplayLossGuard(std::function<void()> stopInOrder, std::string display)
    : stopInOrder_(std::move(stopInOrder)), display_(std::move(display)), mainThread_(std::this_thread::get_id()) {
    DisplayLossGuard* expected = nullptr;
    if (!installed.compare_exchange_strong(expected, this)) return;
    previousHandler = qInstallMessageHandler(handleQtMessage);
    // The log's sink is made before the exit handler is registered, so it is still there when the handler runs.
    Logger::sink();
    // Registered once; it does nothing while no guard is armed.
    static const bool registered = std::atexit(atExit) == 0;
    (void)registered;
}

DisplayLossGuard::~DisplayLossGuard() {
    disarm();
    DisplayLossGuard* self = this;
    if (installed.compare_exchange_strong(self, nullptr)) qInstallMessageHandler(previousHandler);
}

void DisplayLossGuard::arm() { armed_ = true; }
void DisplayLossGuard::disarm() { armed_ = false; }
void DisplayLossGuard::noteTerminationSignal(int number) { terminationSignal_ = number; }

std::string DisplayLossGuard::lostDisplayLine(const std::string& display) {
    return "vindrel: the X display " + display + " went away; the window activity was saved";
}

std::string DisplayLossGuard::unansweredSignalLine(int signalNumber) {
    return "vindrel: ended on signal " + std::to_string(signalNumber) +
           " without the X display, which did not answer; the window activity was saved";
}

bool DisplayLossGuard::isQtConnectionBroken() const {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    return connection != nullptr && xcb_connection_has_error(connection) != 0;
}

void DisplayLossGuard::displayMayBeLost(bool exiting) {
    if (!armed_ || std::this_thread::get_id() != mainThread_) return;
    if (finishing_) {
        // Qt gave up while the program was stopping: what was saved is saved, nothing else may run now.
        if (exiting) std::_Exit(terminationSignal_ != 0 ? 0 : 1);
        return;
    }
    if (!isQtConnectionBroken()) return;
    endNow();
}

void DisplayLossGuard::endNow() {
    noteEnding();
    if (stopInOrder_) stopInOrder_();
    finish();
}

void DisplayLossGuard::endStopped() {
    noteEnding();
    finish();
}

void DisplayLossGuard::noteEnding() {
    finishing_ = true;
    const int signalNumber = terminationSignal_;
    const bool logged = runWithin(endingStepDeadline, [signalNumber] {
        Logger("AppLifecycle")
            .fault(signalNumber != 0 ? "Ending on signal " + std::to_string(signalNumber) + " without the X display"
                                     : std::string("The X display went away: stopping in order"));
    });
    // A log that does not take a line in time would hold every step of the stop that logs: they go unlogged.
    if (!logged) Logger::setSink(std::make_shared<DiscardingLogSink>());
}

void DisplayLossGuard::finish() {
    // The main thread and the watchdog's may both come here: the first ends the process, the other waits for that.
    if (ending_.exchange(true))
        for (;;) ::pause();
    const int signalNumber = terminationSignal_;
    const std::string line = signalNumber != 0 ? unansweredSignalLine(signalNumber) : lostDisplayLine(display_);
    // Apart, so that a log stalled on its lock still lets the line through.
    if (auto limited = std::dynamic_pointer_cast<RepeatLimitedLogSink>(Logger::sink()))
        runWithin(endingStepDeadline, [limited] { limited->flush(); });
    runWithin(endingStepDeadline, [line] {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    });
    // No static destructor runs: threads that are still winding down never meet a destroyed object.
    std::_Exit(signalNumber != 0 ? 0 : 1);
}

int DisplayLossGuard::cutDisplayConnections() {
    // First, so that what the cut ends cannot open a new connection to wait on.
    x11::refuseNewConnections();
    DIR* descriptors = ::opendir("/proc/self/fd");
    if (descriptors == nullptr) return 0;
    int cut = 0;
    while (const dirent* entry = ::readdir(descriptors)) {
        char* end = nullptr;
        const long number = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || number == ::dirfd(descriptors)) continue;
        const int descriptor = static_cast<int>(number);
        struct stat info {};
        if (::fstat(descriptor, &info) != 0 || !S_ISSOCK(info.st_mode) || !leadsToXServer(descriptor)) continue;
        if (::shutdown(descriptor, SHUT_RDWR) == 0) ++cut;
    }
    ::closedir(descriptors);
    return cut;
}

}  // namespace vindrel
