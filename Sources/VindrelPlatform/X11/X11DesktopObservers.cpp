/*
 * Keeps accessibility observers by id and passes window notifications to their callbacks. An
 * observer is created, given pairs of element and name, and switched into the run loop;
 * notifyObservers then picks the matching ones under mutex_ and posts one task holding shared
 * references to them. The inRunLoop flag is tested both when picking and when the task runs, so an
 * observer released in between stays alive but is not called.
 */
#include "VindrelPlatform/X11/X11Desktop.hpp"

#include <algorithm>

namespace vindrel::x11 {

// Accessibility observers: their registrations, and the deliveries the event thread posts to the main executor.

AXObserverCreation X11Desktop::createObserver(std::int32_t processIdentifier, AXObserverCallback callback) {
    if (processIdentifier <= 0 || !callback) return {AXErrorCode::illegalArgument, std::nullopt};
    std::lock_guard lock(mutex_);
    const AXObserverID id = nextObserver_++;
    auto observer = std::make_shared<Observer>();
    observer->pid = processIdentifier;
    observer->callback = std::move(callback);
    observers_.emplace(id, std::move(observer));
    return {AXErrorCode::success, id};
}

AXError X11Desktop::addObserverNotification(AXObserverID observer, const AXElement& element,
                                            const std::string& notification) {
    static const std::set<std::string> supported{"AXWindowCreated", "AXTitleChanged", "AXUIElementDestroyed"};
    if (supported.count(notification) == 0) return AXErrorCode::notificationUnsupported;
    std::unique_lock lock(mutex_);
    const auto found = observers_.find(observer);
    if (found == observers_.end()) return AXErrorCode::invalidUIElementObserver;
    auto& list = found->second->notifications;
    const auto entry = std::make_pair(element, notification);
    // The pair of element and name is the key: the same element may be added again under another
    // name.
    if (std::find(list.begin(), list.end(), entry) != list.end()) return AXErrorCode::notificationAlreadyRegistered;
    list.push_back(entry);
    // A wider identifier would be cut by the cast to a 32-bit window id. The lock is dropped
    // before watchNow is called.
    if (!element.isApplication() && element.identifier <= 0xFFFFFFFFULL) {
        lock.unlock();
        watchNow({static_cast<xcb_window_t>(element.identifier)});
    }
    return AXErrorCode::success;
}

void X11Desktop::setObserverInRunLoop(AXObserverID observer, bool inRunLoop) {
    std::lock_guard lock(mutex_);
    if (const auto found = observers_.find(observer); found != observers_.end()) found->second->inRunLoop = inRunLoop;
}

void X11Desktop::releaseObserver(AXObserverID observer) {
    // Declared before the lock so that it is destroyed after it: when this is the last reference,
    // the callback and its captures go with mutex_ already free.
    std::shared_ptr<Observer> released;
    std::lock_guard lock(mutex_);
    if (const auto found = observers_.find(observer); found != observers_.end()) {
        released = std::move(found->second);
        // Deliveries already posted check this flag and do nothing.
        released->inRunLoop = false;
        observers_.erase(found);
    }
}

void X11Desktop::notifyObservers(std::uint32_t window, std::int32_t pid, const std::string& notification) {
    if (pid <= 0) return;
    std::vector<std::pair<AXObserverID, std::shared_ptr<Observer>>> targets;
    const AXElement element{pid, window};
    const AXElement application = AXElement::application(pid);
    {
        std::lock_guard lock(mutex_);
        for (const auto& [id, observer] : observers_) {
            if (observer->pid != pid || !observer->inRunLoop) continue;
            for (const auto& [registered, name] : observer->notifications) {
                // A registration on the application matches each of its windows, and the callback
                // still receives the window's element.
                if (name == notification && (registered == element || registered == application)) {
                    targets.emplace_back(id, observer);
                    // One match is enough; without the break, an observer registered for both the
                    // window and the application would be called twice.
                    break;
                }
            }
        }
    }
    if (targets.empty()) return;
    mainExecutor_.post([targets, element, notification] {
        for (const auto& [id, observer] : targets) {
            // Taken out of the run loop or released since: nothing more is delivered.
            if (observer->inRunLoop) observer->callback(id, element, notification);
        }
    });
}

}  // namespace vindrel::x11
