/*
 * Keeps an Accessibility observer for each watched process and turns their callbacks into calls of
 * the owner's `changed`. `reconcile` compares the wanted processes with `entries_`, removes the
 * entries that no longer match and spawns `runInstallation` for the new ones. The blocking part of
 * an installation runs as work on the Accessibility executor; its result is then entered in a
 * callback table shared by all instances, and in the entry. A callback comes back through that
 * table to a handler, which compares generations before it calls `changed_`.
 */
#include "VindrelPlatform/Windowing/RegistryWindowCreationObserver.hpp"

#include <utility>

#include "VindrelPlatform/Windowing/RegistryAXObserver.hpp"
#include "VindrelPlatform/Windowing/RegistryAccessibilityBridge.hpp"

namespace vindrel {
namespace {

using Key = RegistryAXObserver::Key;

// The handler of each installed observer, found by the observer's identity, since the callback carries no
// context. Each entry remembers which installation made it, so a cleanup removes only its own. Main thread.
struct Handler {
    std::uint64_t installation = 0;
    std::function<void()> handler;
};
// A function-local static, so one table serves all instances and exists from its first use on.
std::map<Key, Handler>& callbacks() {
    static std::map<Key, Handler> table;
    return table;
}
// Numbers start at 1 and only grow, so a cleanup can tell its own table entry from a later one
// stored under the same key.
std::uint64_t nextInstallation() {
    static std::uint64_t counter = 0;
    return ++counter;
}

// A callback whose key is no longer in the table, for instance after its cleanup erased the entry,
// ends here without effect.
void observerCallback(const AccessibilityInterface* accessibility, AXObserverID observer) {
    const auto found = callbacks().find(Key{accessibility, observer});
    if (found == callbacks().end()) return;
    // The handler may change the table.
    const std::function<void()> handler = found->second.handler;
    handler();
}

}  // namespace

void RegistryWindowCreationObserver::Subscription::cleanup() {
    // The function is taken out before it runs, so a second call, even one made from inside the
    // cleanup itself, finds null and does nothing.
    const std::function<void()> cleanup = std::exchange(cleanup_, nullptr);
    if (cleanup) cleanup();
}

std::shared_ptr<RegistryWindowCreationObserver> RegistryWindowCreationObserver::make(
    MainExecutor& executor, std::shared_ptr<AccessibilityInterface> accessibility,
    RegistryBlockingAXExecutor& axExecutor, std::function<void()> changed) {
    return make(executor, nativeInstall(std::move(accessibility), axExecutor), std::move(changed));
}

std::shared_ptr<RegistryWindowCreationObserver> RegistryWindowCreationObserver::make(MainExecutor& executor,
                                                                                     Install install,
                                                                                     std::function<void()> changed) {
    return std::shared_ptr<RegistryWindowCreationObserver>(
        new RegistryWindowCreationObserver(executor, std::move(install), std::move(changed)));
}

RegistryWindowCreationObserver::Install RegistryWindowCreationObserver::nativeInstall(
    std::shared_ptr<AccessibilityInterface> accessibility, RegistryBlockingAXExecutor& axExecutor) {
    return [accessibility = std::move(accessibility), axExecutor = &axExecutor](std::int32_t pid,
                                                                              std::function<void()> changed) {
        return installNative(accessibility, axExecutor, pid, std::move(changed));
    };
}

RegistryWindowCreationObserver::RegistryWindowCreationObserver(MainExecutor& executor, Install install,
                                                               std::function<void()> changed)
    : executor_(executor), install_(std::move(install)), changed_(std::move(changed)) {}

RegistryWindowCreationObserver::~RegistryWindowCreationObserver() { stop(); }

// With 10 and 20 watched, a call with 20 (another launch date) and 30 removes 10 and 20, then
// installs 20 under a new generation and 30 for the first time. An unchanged process keeps its
// entry, whether installed or still installing.
void RegistryWindowCreationObserver::reconcile(const std::vector<Process>& processes) {
    std::map<std::int32_t, Process> wanted;
    for (const Process& process : processes) wanted.insert_or_assign(process.pid, process);

    std::vector<std::int32_t> pids;
    // `removeEntry` erases from `entries_`, so the pids are copied first and the loop does not
    // walk the map it changes.
    for (const auto& [pid, entry] : entries_) pids.push_back(pid);
    for (std::int32_t pid : pids) {
        const auto found = wanted.find(pid);
        if (found != wanted.end() && found->second == entries_.at(pid).process) continue;
        removeEntry(pid);
    }

    for (const auto& [pid, process] : wanted) {
        if (entries_.contains(pid)) continue;
        const std::uint64_t generation = nextGeneration_++;
        Entry& entry = entries_[pid];
        entry.process = process;
        entry.generation = generation;
        entry.task = spawn(executor_, runInstallation(weak_from_this(), install_, pid, generation),
                           SpawnOptions{.owner = std::nullopt, .label = "window creation observer installation"});
    }
}

void RegistryWindowCreationObserver::stop() {
    std::vector<std::int32_t> pids;
    for (const auto& [pid, entry] : entries_) pids.push_back(pid);
    for (std::int32_t pid : pids) removeEntry(pid);
}

void RegistryWindowCreationObserver::removeEntry(std::int32_t pid) {
    const auto found = entries_.find(pid);
    if (found == entries_.end()) return;
    // The entry leaves the map before its task is cancelled and its subscription cleaned up, so
    // whatever those calls set off no longer finds the pid.
    Entry entry = std::move(found->second);
    entries_.erase(found);
    if (entry.task) entry.task->cancel();
    if (entry.subscription) entry.subscription->cleanup();
}

std::optional<RegistryWindowCreationObserver::EntryState> RegistryWindowCreationObserver::entryState(
    std::int32_t pid) const {
    const auto found = entries_.find(pid);
    if (found == entries_.end()) return std::nullopt;
    return found->second.subscription ? EntryState::installed : EntryState::installing;
}

std::size_t RegistryWindowCreationObserver::callbackCount() { return callbacks().size(); }

Task<void> RegistryWindowCreationObserver::runInstallation(std::weak_ptr<RegistryWindowCreationObserver> weakSelf,
                                                           Install install, std::int32_t pid,
                                                           std::uint64_t generation) {
    // Only a handler of the entry's current generation reaches the owner.
    std::function<void()> handler = [weakSelf, pid, generation] {
        const auto self = weakSelf.lock();
        if (!self) return;
        const auto found = self->entries_.find(pid);
        if (found == self->entries_.end() || found->second.generation != generation) return;
        self->changed_();
    };
    auto installing = install(pid, handler);
    auto subscription = co_await std::move(installing);

    const auto self = weakSelf.lock();
    Entry* entry = nullptr;
    // The entry may have been removed or replaced while the installation was awaited, so it is
    // looked up again and must still carry this generation.
    if (self && !currentStopToken().stop_requested()) {
        const auto found = self->entries_.find(pid);
        if (found != self->entries_.end() && found->second.generation == generation) entry = &found->second;
    }
    if (!entry) {
        // The observer was installed for an entry that is gone. Dropping the subscription would
        // leave it running, so it is cleaned up by hand.
        if (subscription) subscription->cleanup();
        co_return;
    }
    if (subscription) {
        entry->task.reset();
        entry->subscription = std::move(subscription);
        // Windows created before the observer was in place caused no callback, so the owner is
        // told once as soon as it is installed.
        self->changed_();
    } else {
        // Nothing logged: the next reconcile that still wants the process tries again.
        self->entries_.erase(pid);
    }
}

Task<RegistryWindowCreationObserver::SubscriptionRef> RegistryWindowCreationObserver::installNative(
    std::shared_ptr<AccessibilityInterface> accessibility, RegistryBlockingAXExecutor* axExecutor, std::int32_t pid,
    std::function<void()> changed) {
    auto work = [accessibility, pid](RegistryAXCancellation& cancellation) -> std::shared_ptr<RegistryAXObserver> {
        if (cancellation.isCancelled()) return nullptr;
        const AccessibilityInterface* key = accessibility.get();
        // The interface's address is captured only as one half of the table key;
        // `observerCallback` does not call through it.
        AXObserverCallback callback = [key](AXObserverID observer, const AXElement&, const std::string&) {
            observerCallback(key, observer);
        };
        const AXObserverCreation creation = accessibility->createObserver(pid, std::move(callback));
        if (creation.error != AXErrorCode::success || !creation.observer) return nullptr;
        auto observer = std::make_shared<RegistryAXObserver>(accessibility, *creation.observer);
        const AXElement application = accessibility->createApplication(pid);
        // The timeout is set before the notification is added, so that it already applies when
        // that request goes to the other process.
        accessibility->setMessagingTimeout(application, RegistryAccessibilityBridge::messagingTimeout);
        // Cancellation is tested again because creating the observer may have taken time; giving
        // up here leaves no notification registered.
        if (cancellation.isCancelled()) return nullptr;
        if (accessibility->addObserverNotification(observer->value(), application, "AXWindowCreated") !=
            AXErrorCode::success)
            return nullptr;
        return observer;
    };
    auto outcome = co_await axExecutor->run(pid, work);
    // Three cases end the same way: this task was cancelled, the executor gave no outcome, or the
    // work itself returned null. Nothing has been entered in the table yet, so there is nothing to
    // undo.
    if (currentStopToken().stop_requested() || !outcome || !*outcome) co_return nullptr;

    std::shared_ptr<RegistryAXObserver> observer = std::move(*outcome);
    const Key key = observer->key();
    const std::uint64_t installation = nextInstallation();
    // The handler goes into the table before the observer joins the run loop, so the first
    // callback already finds it.
    callbacks()[key] = Handler{installation, std::move(changed)};
    observer->addToRunLoop();
    // The cleanup holds the observer; it goes with the last reference.
    co_return std::make_shared<Subscription>([key, installation, observer] {
        // If this is installation 4 and the key now belongs to installation 7, the table entry
        // stays; the observer held here leaves the run loop in either case.
        const auto found = callbacks().find(key);
        if (found != callbacks().end() && found->second.installation == installation) callbacks().erase(found);
        observer->removeFromRunLoop();
    });
}

}  // namespace vindrel
