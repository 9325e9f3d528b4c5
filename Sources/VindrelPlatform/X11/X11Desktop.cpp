#include "VindrelPlatform/X11/X11Desktop.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "VindrelPlatform/X11/X11DesktopDetail.hpp"
#include "VindrelPlatform/X11/X11InputSupport.hpp"
#include "VindrelPlatform/X11/X11ProcessExitWatch.hpp"
#include "VindrelPlatform/X11/X11ServerTimeConverter.hpp"

namespace vindrel::x11 {

using namespace desktop_detail;

// Connections and the event thread: the desktop's connections and what they have sent, the manager's presence, the
// server time, and the event thread's life, its loop and the catch-up that follows this program's own requests.
// The other concerns have a file each: X11DesktopTable.cpp (the table's upkeep and the event handlers, on the event
// thread), X11DesktopReaders.cpp (what other threads read), X11DesktopNotifications.cpp, X11DesktopObservers.cpp
// (Accessibility), X11DesktopWorkspace.cpp (workspace, display and activation-request notices),
// X11DesktopHiding.cpp and X11DesktopFocus.cpp (the focus facts and their waiters).

std::shared_ptr<X11Desktop> X11Desktop::create(const std::string& display, MainExecutor& mainExecutor) {
    auto desktop = std::shared_ptr<X11Desktop>(new X11Desktop(display, mainExecutor));
    if (desktop->isConnected()) desktop->startEventThread();
    return desktop;
}

X11Desktop::X11Desktop(const std::string& display, MainExecutor& mainExecutor)
    : mainExecutor_(mainExecutor),
      requests_(std::make_unique<X11Connection>(display)),
      events_(std::make_unique<X11Connection>(display)),
      activation_(std::make_unique<X11Connection>(display)),
      ownPid_(static_cast<std::int32_t>(getpid())),
      display_(display) {
    static std::atomic<std::uint64_t> instances{0};
    instanceID_ = ++instances;
}

X11Desktop::~X11Desktop() { stopEventThread(); }

bool X11Desktop::isConnected() const {
    return requests_->isConnected() && events_->isConnected() && activation_->isConnected() &&
           !xcb_connection_has_error(requests_->raw());
}

std::uint64_t X11Desktop::requestsSent() {
    const std::uint64_t sent =
        std::uint64_t{requests_->requestsSent()} + events_->requestsSent() + activation_->requestsSent();
    std::lock_guard lock(timeMutex_);
    return time_ ? sent + time_->requestsSent() : sent;
}

bool X11Desktop::isUsable() {
    if (!isConnected()) return false;
    // The event thread hears of a manager that comes or goes; only without it is the server asked.
    if (const auto manager = managerWatch_.manager()) {
        std::lock_guard lock(mutex_);
        if (!eventThreadEnded_) return manager->present;
    }
    // A manager found a moment ago is still there: the check costs two round trips on every operation.
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(mutex_);
        if (managerSeenAt_ && now - *managerSeenAt_ < std::chrono::milliseconds(500)) return true;
    }
    const bool present = requests_->hasEwmhWindowManager();
    std::lock_guard lock(mutex_);
    if (present) {
        managerSeenAt_ = now;
    } else {
        managerSeenAt_.reset();
    }
    return present;
}

std::optional<std::string> X11Desktop::windowManagerName() const {
    const auto manager = managerWatch_.manager();
    if (!manager) return std::nullopt;
    return manager->present ? manager->name : std::string();
}

void X11Desktop::setUserTimeSource(std::function<std::uint32_t()> source) {
    std::lock_guard lock(mutex_);
    userTimeSource_ = std::move(source);
}

std::uint32_t X11Desktop::userTime() {
    std::function<std::uint32_t()> source;
    std::uint32_t request = 0;
    {
        std::lock_guard lock(mutex_);
        source = userTimeSource_;
        request = userRequestTime_;
    }
    const std::uint32_t latest = laterServerTime(source ? source() : 0, request);
    if (latest != 0) return latest;
    return freshTime().value_or(XCB_CURRENT_TIME);
}

void X11Desktop::noteUserRequest() {
    const auto time = freshTime();
    if (!time) return;
    std::lock_guard lock(mutex_);
    userRequestTime_ = *time;
}

std::optional<std::uint32_t> X11Desktop::freshTime() {
    if (!isConnected()) return std::nullopt;
    // Not on the request connection: another thread's reply would take the property change off its socket while
    // this one sleeps in poll, which then waits out its whole timeout.
    std::lock_guard lock(timeMutex_);
    if (!time_) time_ = std::make_unique<X11Connection>(display_);
    if (!time_->isConnected()) return std::nullopt;
    return freshServerTime(time_->raw(), time_->root(), freshTimeTimeoutMilliseconds);
}

bool X11Desktop::managerSupports(Atom which) {
    if (!isConnected()) return false;
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(mutex_);
        if (supportedReadAt_ && now - *supportedReadAt_ < supportedListAge) {
            return supported_.count(requests_->atom(which)) != 0;
        }
    }
    const auto list = requests_->cardinals(requests_->root(), requests_->atom(Atom::netSupported), XCB_ATOM_ATOM, 4096);
    std::lock_guard lock(mutex_);
    supported_ = list ? std::set<xcb_atom_t>(list->begin(), list->end()) : std::set<xcb_atom_t>{};
    supportedReadAt_ = now;
    return supported_.count(requests_->atom(which)) != 0;
}

// MARK: - The event thread

void X11Desktop::startEventThread() {
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Made before the thread, which tells it of the processes that show windows and of those whose last went.
    exitWatch_ = std::make_unique<X11ProcessExitWatch>([this](const RunningApplicationInfo& application) {
        postWorkspaceNotice(WorkspaceNotice::didTerminateApplication, application);
    });
    {
        std::lock_guard lock(mutex_);
        eventThreadLive_ = true;
    }
    // The first full read runs there too, off the caller's thread; readers wait for that read alone.
    eventThread_ = std::thread([this] {
        eventThreadId_ = std::this_thread::get_id();
        readDesktop();
        eventLoop();
        {
            std::lock_guard lock(mutex_);
            eventThreadEnded_ = true;
            eventThreadLive_ = false;
        }
        synced_.notify_all();
    });
}

void X11Desktop::stopEventThread() {
    if (eventThread_.joinable()) {
        {
            // From here no thread asks the event thread for anything, nor writes to its descriptors.
            std::lock_guard lock(mutex_);
            eventThreadLive_ = false;
        }
        synced_.notify_all();
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(stopFd_, &one, sizeof one);
        eventThread_.join();
    }
    std::lock_guard lock(mutex_);
    if (stopFd_ >= 0) close(stopFd_);
    if (wakeFd_ >= 0) close(wakeFd_);
    stopFd_ = wakeFd_ = -1;
}

void X11Desktop::eventLoop() {
    auto& e = *events_;
    const int xFd = xcb_get_file_descriptor(e.raw());
    for (;;) {
        drainEvents();
        std::uint64_t asked = 0;
        {
            std::lock_guard lock(mutex_);
            asked = syncAsked_ > syncServed_ ? syncAsked_ : 0;
        }
        if (asked != 0) {
            std::vector<xcb_window_t> select;
            {
                std::lock_guard lock(mutex_);
                select.swap(toSelect_);
            }
            for (const xcb_window_t window : select) {
                xcb_change_window_attributes(e.raw(), window, XCB_CW_EVENT_MASK, &clientEventMask);
            }
            // Every event the server sent before this reply is queued once it arrives.
            std::free(xcb_get_input_focus_reply(e.raw(), xcb_get_input_focus(e.raw()), nullptr));
            drainEvents();
            {
                std::lock_guard lock(mutex_);
                syncServed_ = std::max(syncServed_, asked);
            }
            synced_.notify_all();
            continue;
        }
        if (xcb_connection_has_error(e.raw())) return;
        pollfd fds[3] = {{xFd, POLLIN, 0}, {stopFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int polled = poll(fds, 3, -1);
        if (polled < 0 && errno != EINTR) return;
        if (fds[1].revents & POLLIN) return;
        if (fds[2].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto read = ::read(wakeFd_, &count, sizeof count);
        }
    }
}

bool X11Desktop::catchUpWithServer() { return catchUp() == CatchUp::caughtUp; }

X11Desktop::CatchUp X11Desktop::catchUp() {
    if (isEventThread()) return CatchUp::ended;
    std::unique_lock lock(mutex_);
    if (!eventThreadLive_) return CatchUp::ended;
    const std::uint64_t ticket = ++syncAsked_;
    wakeEventThread();
    // Generous: the first read of a large desktop may still be under way.
    synced_.wait_for(lock, catchUpDeadline_, [&] { return syncServed_ >= ticket || !eventThreadLive_; });
    if (syncServed_ >= ticket) return CatchUp::caughtUp;
    return eventThreadLive_ ? CatchUp::late : CatchUp::ended;
}

bool X11Desktop::isEventThread() const { return std::this_thread::get_id() == eventThreadId_.load(); }

bool X11Desktop::tableAnswers() {
    // The event thread writes the table itself: there it states everything that thread has handled.
    if (isEventThread()) return true;
    // Elsewhere the table answers as it stands: waiting for the event thread to work through what the server
    // sent meanwhile made every read wait for the whole backlog. Only the first read of the desktop is waited
    // for (a thread still busy at the deadline, on a slow server, is not raced by a full read of our own: the
    // table answers as it stands, and the windows it does not know yet are read on their own). An event thread
    // that has ended leaves the server to answer.
    std::unique_lock lock(mutex_);
    synced_.wait_for(lock, catchUpDeadline_, [&] { return tableRead_ || !eventThreadLive_; });
    return eventThreadLive_;
}

void X11Desktop::wakeEventThread() {
    // Under mutex_, so the descriptor is not closed meanwhile.
    if (wakeFd_ < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(wakeFd_, &one, sizeof one);
}

void X11Desktop::setCatchUpDeadline(std::chrono::milliseconds deadline) {
    std::lock_guard lock(mutex_);
    catchUpDeadline_ = deadline;
}

}  // namespace vindrel::x11
