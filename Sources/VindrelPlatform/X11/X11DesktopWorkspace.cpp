/*
 * Observers are stored behind shared pointers in maps keyed by token. When something happens, the
 * matching handlers are gathered as weak pointers under mutex_, the lock is released, and a task
 * on the main executor calls those still alive. Removal thus also silences a task that is queued
 * but not yet run, and no handler is called with mutex_ held, so it may add or remove observers
 * itself. Two short-lived records, our own activation requests and the window last chosen per
 * process, share the same mutex and expire after ownRequestMemory.
 */
#include "VindrelPlatform/X11/X11Desktop.hpp"

#include <algorithm>

#include "VindrelPlatform/X11/X11DesktopDetail.hpp"

namespace vindrel::x11 {

using namespace desktop_detail;

// Workspace notices: application launches, activations, hides and ends, display changes and other clients'
// activation requests, each posted to the main executor for its observers.

ObservationToken X11Desktop::addWorkspaceObserver(WorkspaceNotice notice, WorkspaceNoticeHandler handler) {
    std::lock_guard lock(mutex_);
    // The three observer maps draw their tokens from this one counter, so a token stands for one
    // entry across all of them.
    const ObservationToken token = nextToken_++;
    workspaceObservers_.emplace(token, std::make_shared<WorkspaceObserver>(WorkspaceObserver{notice, std::move(handler)}));
    return token;
}

ObservationToken X11Desktop::addDisplayObserver(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    const ObservationToken token = nextToken_++;
    displayObservers_.emplace(token, std::make_shared<std::function<void()>>(std::move(handler)));
    return token;
}

// The token does not tell its kind, so it is tried in each map; erasing one that is absent does
// nothing. A call already under way holds its own shared pointer and still finishes.
void X11Desktop::removeObserver(ObservationToken token) {
    std::lock_guard lock(mutex_);
    workspaceObservers_.erase(token);
    displayObservers_.erase(token);
    activationObservers_.erase(token);
}

ObservationToken X11Desktop::addActivationRequestObserver(std::function<void(xcb_window_t, TimeInterval)> handler) {
    std::lock_guard lock(mutex_);
    const ObservationToken token = nextToken_++;
    activationObservers_.emplace(token, std::make_shared<std::function<void(xcb_window_t, TimeInterval)>>(std::move(handler)));
    return token;
}

// Has to run before the server's copy of the request is handled: activationRequested() recognises
// the copy by this window and time, and without the entry would go on to treat it as a possible
// foreign request.
void X11Desktop::noteOwnActivationRequest(xcb_window_t window, std::uint32_t time) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    // A copy that never came back (the event thread gone, say) is forgotten after a while.
    std::erase_if(ownActivationRequests_, [&](const OwnActivationRequest& sent) { return now - sent.sentAt > ownRequestMemory; });
    ownActivationRequests_.push_back({window, time, now});
}

void X11Desktop::noteChosenWindow(std::int32_t processIdentifier, xcb_window_t window) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    // Clears expired entries of every process, not just this one, so processes that have ended do
    // not pile up in the map.
    std::erase_if(chosenWindows_, [&](const auto& entry) { return now - entry.second.chosenAt > ownRequestMemory; });
    chosenWindows_[processIdentifier] = ChosenWindow{window, now};
}

std::optional<xcb_window_t> X11Desktop::recentlyChosenWindow(std::int32_t processIdentifier) const {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    const auto found = chosenWindows_.find(processIdentifier);
    // Nothing is erased in this const lookup, so an expired entry may still be in the map and its
    // age is checked here again.
    if (found == chosenWindows_.end() || now - found->second.chosenAt > ownRequestMemory) return std::nullopt;
    return found->second.window;
}

void X11Desktop::activationRequested(const xcb_client_message_event_t& message) {
    const xcb_window_t window = message.window;
    // In an EWMH activation message the second data word is the sender's timestamp.
    const std::uint32_t time = message.data.data32[1];
    std::vector<std::weak_ptr<std::function<void(xcb_window_t, TimeInterval)>>> handlers;
    {
        std::lock_guard lock(mutex_);
        const auto own = std::find_if(ownActivationRequests_.begin(), ownActivationRequests_.end(),
                                      [&](const OwnActivationRequest& sent) { return sent.window == window && sent.time == time; });
        if (own != ownActivationRequests_.end()) {
            // One entry cancels one message; a second message with the same window and time would
            // need an entry of its own.
            ownActivationRequests_.erase(own);
            return;
        }
        // Comes after the match above, so our own entries are used up even while nobody observes.
        if (activationObservers_.empty()) return;
        for (const auto& [token, handler] : activationObservers_) handlers.push_back(handler);
    }
    // Our panels ask for themselves through the toolkit; that is no other program's choice.
    std::int32_t pid = pidOfWatched(window);
    // A window whose process stays unknown keeps pid 0, which does not equal ownPid_, so its
    // request is still reported.
    if (pid == 0) pid = events_->processIdentifiers({window})[window];
    if (pid == ownPid_) return;
    // Taken now rather than inside the task, so handlers get the time of the request even when the
    // main executor runs late.
    const TimeInterval at = mainExecutor_.clock().now();
    mainExecutor_.post([handlers = std::move(handlers), window, at] {
        for (const auto& weak : handlers) {
            if (auto handler = weak.lock()) (*handler)(window, at);
        }
    });
}

void X11Desktop::postWorkspaceNotice(WorkspaceNotice notice, const std::optional<RunningApplicationInfo>& application) {
    std::vector<std::weak_ptr<WorkspaceObserver>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [token, observer] : workspaceObservers_) {
            if (observer->notice == notice) targets.push_back(observer);
        }
    }
    if (targets.empty()) return;
    mainExecutor_.post([targets, application] {
        for (const auto& weak : targets) {
            // An observer removed before this ran hears nothing.
            if (auto observer = weak.lock()) observer->handler(application);
        }
    });
}

void X11Desktop::displaysChanged() {
    std::vector<std::weak_ptr<std::function<void()>>> handlers;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [token, handler] : displayObservers_) handlers.push_back(handler);
    }
    mainExecutor_.post([handlers] {
        for (const auto& weak : handlers) {
            if (auto handler = weak.lock()) (*handler)();
        }
    });
}

}  // namespace vindrel::x11
