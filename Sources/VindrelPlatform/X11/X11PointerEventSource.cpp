/*
 * Carries raw pointer and key events from reader threads to two kinds of listener. A tap has a
 * reader of its own and calls its callback straight on that reader's thread, gated by an atomic
 * flag. Monitors share one reader, started when a monitor is added and stopped when the last is
 * removed, and their handlers are posted to the executor. That reader is joined outside the
 * source's mutex, because its thread takes the same mutex to collect the handlers.
 */
#include "VindrelPlatform/X11/X11PointerEventSource.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <utility>
#include <vector>

#include "VindrelPlatform/X11/X11Connection.hpp"
#include "VindrelPlatform/X11/X11InputSupport.hpp"

namespace vindrel::x11 {
namespace {

// One listen-only tap: a reader while enabled; a reader whose connection broke reads as disabled, and
// enabling it again starts a new one.
class X11PointerTap final : public PointerEventTap {
public:
    X11PointerTap(std::string display, const Clock& clock, PointerEventCallback callback,
                  std::shared_ptr<X11PointerActivity> activity)
        : display_(std::move(display)),
          clock_(clock),
          callback_(std::make_shared<PointerEventCallback>(std::move(callback))),
          activity_(std::move(activity)) {}
    ~X11PointerTap() override { invalidate(); }

    bool start() {
        std::lock_guard guard(mutex_);
        return startLocked();
    }
    bool isEnabled() const override {
        std::lock_guard guard(mutex_);
        return reader_ && reader_->isRunning() && enabled_->load();
    }
    // The flag is set before a reader starts, so a new reader's first events are not dropped.
    // Disabling only silences the running reader, which makes enabling it again a plain store.
    // When a start fails, reader_ stays null and the next call with true tries again.
    void setEnabled(bool enabled) override {
        std::lock_guard guard(mutex_);
        if (invalidated_) return;
        enabled_->store(enabled);
        if (enabled && (!reader_ || !reader_->isRunning())) {
            // Ends the old connection and thread before new ones are made; the assignment in
            // startLocked alone would start the new reader first.
            reader_.reset();
            startLocked();
        }
    }
    // Must not be called from the tap's own callback: that runs on the reader's thread, which
    // would then have to join itself. The mark and the move share one lock, so a concurrent
    // setEnabled cannot leave a new reader behind.
    void invalidate() override {
        std::unique_ptr<X11RawPointerReader> reader;
        {
            std::lock_guard guard(mutex_);
            invalidated_ = true;
            enabled_->store(false);
            reader = std::move(reader_);
        }
        // Joins the reader's thread: no callback runs after this.
        reader.reset();
    }

private:
    bool startLocked() {
        reader_ = X11RawPointerReader::start(display_, clock_,
                                             [callback = callback_, enabled = enabled_](const X11RawPointerReader::Event& event,
                                                                                        xcb_connection_t*) {
                                                 // The flag guards no other data, so relaxed order is
                                                 // enough; an event already past this check may still
                                                 // arrive just after disabling.
                                                 if (enabled->load(std::memory_order_relaxed)) (*callback)(event.time, event.type);
                                             },
                                             activity_);
        return reader_ != nullptr;
    }

    const std::string display_;
    const Clock& clock_;
    std::shared_ptr<PointerEventCallback> callback_;
    std::shared_ptr<std::atomic<bool>> enabled_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<X11PointerActivity> activity_;
    mutable std::mutex mutex_;
    std::unique_ptr<X11RawPointerReader> reader_;
    bool invalidated_ = false;
};

}  // namespace

std::shared_ptr<X11PointerEventSource> X11PointerEventSource::create(std::string display, MainExecutor& mainExecutor,
                                                                     const Clock& clock) {
    return std::shared_ptr<X11PointerEventSource>(new X11PointerEventSource(std::move(display), mainExecutor, clock));
}

X11PointerEventSource::X11PointerEventSource(std::string display, MainExecutor& mainExecutor, const Clock& clock)
    : display_(std::move(display)), mainExecutor_(mainExecutor), clock_(clock) {}

// The join happens while all members still exist, since the reader's handler uses them through
// this. Holding the lock during it would deadlock with a handler waiting for mutex_ in postToEach.
X11PointerEventSource::~X11PointerEventSource() {
    std::unique_ptr<X11RawPointerReader> reader;
    {
        std::lock_guard guard(mutex_);
        reader = std::move(monitorReader_);
    }
    reader.reset();
}

std::shared_ptr<PointerEventTap> X11PointerEventSource::createTap(PointerEventCallback callback) {
    auto tap = std::make_shared<X11PointerTap>(display_, clock_, std::move(callback), activity_);
    if (!tap->start()) return nullptr;
    return tap;
}

bool X11PointerEventSource::startMonitorReaderLocked() {
    if (monitorReader_) return true;
    // Key presses are selected even when the first monitor is for the mouse, because a key monitor
    // added later uses this same reader.
    monitorReader_ = X11RawPointerReader::start(
        display_, clock_,
        [this](const X11RawPointerReader::Event& event, xcb_connection_t* connection) {
            if (event.type == X11RawPointerReader::keyPress) {
                deliverKeyDown(event.time);
                return;
            }
            if (event.type != PointerEventType::leftMouseDown && event.type != PointerEventType::rightMouseDown) return;
            // Judged at once, while the pointer is still where the press happened.
            if (isOwnWindowUnderPointer(connection)) {
                ++ownWindowPresses_;
                return;
            }
            deliverMouseDown(event.type == PointerEventType::leftMouseDown ? MouseButton::left : MouseButton::right,
                             event.time);
        },
        activity_, true);
    return monitorReader_ != nullptr;
}

ObservationToken X11PointerEventSource::addGlobalMouseDownMonitor(std::function<void(MouseButton, TimeInterval)> handler) {
    std::lock_guard guard(mutex_);
    if (!startMonitorReaderLocked()) return 0;
    // Both kinds of monitor draw from one counter, so a token stands in at most one map and
    // removeMonitor can try both. Counting starts at 1, which leaves 0 to mean that no reader
    // could be started.
    const ObservationToken token = nextToken_++;
    monitors_.emplace(token, std::make_shared<std::function<void(MouseButton, TimeInterval)>>(std::move(handler)));
    return token;
}

ObservationToken X11PointerEventSource::addGlobalKeyDownMonitor(std::function<void(TimeInterval)> handler) {
    std::lock_guard guard(mutex_);
    if (!startMonitorReaderLocked()) return 0;
    const ObservationToken token = nextToken_++;
    keyMonitors_.emplace(token, std::make_shared<std::function<void(TimeInterval)>>(std::move(handler)));
    return token;
}

void X11PointerEventSource::removeMonitor(ObservationToken token) {
    std::unique_ptr<X11RawPointerReader> reader;
    {
        std::lock_guard guard(mutex_);
        monitors_.erase(token);
        keyMonitors_.erase(token);
        if (monitors_.empty() && keyMonitors_.empty()) reader = std::move(monitorReader_);
    }
    reader.reset();
}

namespace {
// Hands an event to each monitor of the map on the executor; one removed meanwhile hears nothing. The map is
// read under the mutex.
template <typename Handler, typename... Arguments>
void postToEach(MainExecutor& executor, std::mutex& mutex,
                const std::map<ObservationToken, std::shared_ptr<Handler>>& monitors, Arguments... arguments) {
    // Weak pointers let a removal also reach events already queued on the executor: once the map's
    // entry is erased, lock() yields null.
    std::vector<std::weak_ptr<Handler>> handlers;
    {
        std::lock_guard guard(mutex);
        for (const auto& [token, handler] : monitors) handlers.push_back(handler);
    }
    if (handlers.empty()) return;
    executor.post([handlers = std::move(handlers), arguments...] {
        for (const auto& weak : handlers) {
            // The locked pointer keeps the handler alive through its call, even if the handler
            // removes its own monitor.
            if (const auto handler = weak.lock()) (*handler)(arguments...);
        }
    });
}
}  // namespace

void X11PointerEventSource::deliverMouseDown(MouseButton button, TimeInterval time) {
    postToEach(mainExecutor_, mutex_, monitors_, button, time);
}

void X11PointerEventSource::deliverKeyDown(TimeInterval time) { postToEach(mainExecutor_, mutex_, keyMonitors_, time); }

// Walks down from the root, each query naming the child that holds the pointer. With a window
// manager's frame around our window, the chain is frame, our window, then any subwindow; the frame
// belongs to another process, so one match anywhere in the chain is enough. The root itself is not
// in the chain.
bool X11PointerEventSource::isOwnWindowUnderPointer(xcb_connection_t* connection) {
    const auto ownPid = static_cast<std::int32_t>(::getpid());
    xcb_window_t window = rootOf(connection);
    std::vector<xcb_window_t> chain;
    // The nesting of windows is shallow; the bound only guards against a server that answers in a loop.
    for (int depth = 0; depth < 16 && window != XCB_NONE; ++depth) {
        auto pointer = reply(xcb_query_pointer_reply(connection, xcb_query_pointer(connection, window), nullptr));
        if (!pointer || pointer->child == XCB_NONE) break;
        window = pointer->child;
        chain.push_back(window);
    }
    const auto owners = X11Connection::processIdentifiers(connection, chain);
    return std::any_of(owners.begin(), owners.end(), [ownPid](const auto& owner) { return owner.second == ownPid; });
}

}  // namespace vindrel::x11
