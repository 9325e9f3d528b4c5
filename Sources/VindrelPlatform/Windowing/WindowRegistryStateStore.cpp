/*
 * Turns registry events into snapshots for observers and a ledger file on disk. An event passes
 * through apply into state_; when it changes something, permits tied to an older layout are
 * revoked, a changed ledger is queued for saving, and a snapshot goes through cache_ to the
 * observers, at once or after a short delay. The delayed jobs are kept in publishTask_ and
 * persistenceTask_, so that later calls can cancel or replace them. A save travels from the
 * executor to the worker and back, carrying its own copies and a shared cancel flag.
 */
#include "VindrelPlatform/Windowing/WindowRegistryStateStore.hpp"

#include <exception>
#include <utility>

#include "VindrelCore/Persistence/HistoryStore.hpp"
#include "VindrelCore/Persistence/NotificationNames.hpp"
#include "VindrelCore/Persistence/WindowActivityLedgerStore.hpp"
#include "VindrelCore/Support/AtomicFile.hpp"
#include "VindrelCore/Support/Logger.hpp"

namespace vindrel {
namespace {

const Logger& storeLogger() {
    static const Logger logger("WindowRegistry");
    return logger;
}

// What went wrong, without anything read from the file: its bytes may be titles.
std::string errorKind(const std::exception_ptr& error) {
    // Rethrowing gives the stored exception its type back; the specific handlers must stay ahead
    // of std::exception, which would otherwise catch what derives from it.
    try {
        std::rethrow_exception(error);
    } catch (const FileSystemError& failure) {
        return failure.error().message;
    } catch (const JsonDecodeError&) {
        return "its contents are not a readable activity history";
    } catch (const std::exception&) {
        return "unexpected error";
    }
}

WindowActivityLedger loadLedger(const ApplicationPaths& paths) {
    const WindowActivityLedgerStore store(paths);
    try {
        return store.load();
    } catch (...) {
        // Starting empty is the recovery; the next save keeps a copy of the unreadable file first.
        storeLogger().error("Could not read " + paths.windowActivityFile().filename().string() + " (" +
                            errorKind(std::current_exception()) + "); starting with an empty window activity history.");
        return WindowActivityLedger::empty();
    }
}

}  // namespace

std::shared_ptr<WindowRegistryStateStore> WindowRegistryStateStore::create(Dependencies dependencies) {
    // The constructor is private, so make_shared cannot reach it. Shared ownership is required,
    // because the delayed jobs rely on weak_from_this.
    return std::shared_ptr<WindowRegistryStateStore>(new WindowRegistryStateStore(std::move(dependencies)));
}

// Members are initialized in the order the class declares them: state_ needs paths_ and
// uuidGenerator_, cache_ needs executor_ and state_, and sequence_ needs state_. The executor must
// not be null, as its clock is read here. Numbering goes on from the ledger: with a stored maximum
// of 41, the first nextSequence returns 42.
WindowRegistryStateStore::WindowRegistryStateStore(Dependencies dependencies)
    : paths_(std::move(dependencies.paths)),
      executor_(std::move(dependencies.executor)),
      persistenceWorker_(dependencies.persistenceWorker ? dependencies.persistenceWorker : &HistoryFile::writer()),
      notificationCenter_(std::move(dependencies.notificationCenter)),
      uuidGenerator_(std::move(dependencies.uuidGenerator)),
      state_(loadLedger(paths_), uuidGenerator_),
      cache_(state_.snapshot(executor_->clock().date()).indexSnapshot(), false),
      sequence_(state_.activityLedger().maximumFocusSequence()) {}

WindowRegistryMutation WindowRegistryStateStore::apply(const WindowRegistryEvent& event, bool publishesImmediately) {
    WindowRegistryMutation mutation = state_.apply(event);
    if (!mutation.changed) return mutation;
    // Runs before publishing, so an observer called from here already finds outdated permits
    // revoked.
    revokeFallbackPermitsWithChangedLayout();
    if (mutation.activityChanged) scheduleLedgerPersistence();
    if (publishesImmediately) {
        publishNow();  // cancels the pending coalesced publish first
    } else {
        schedulePublish();
    }
    return mutation;
}

std::uint64_t WindowRegistryStateStore::nextSequence() { return ++sequence_; }

WindowIndexSnapshot WindowRegistryStateStore::freshSnapshot() const {
    return state_.snapshot(executor_->clock().date()).indexSnapshot();
}

void WindowRegistryStateStore::publishNow() {
    // The snapshot taken below already contains the changes the pending publish was waiting to
    // deliver. Clearing the handle lets the next change start a new interval.
    publishTask_.cancel();
    publishTask_ = {};
    cache_.receive(freshSnapshot());
    notifyObservers(cache_.currentSnapshot());
}

void WindowRegistryStateStore::notifyObservers(const WindowIndexSnapshot& snapshot) {
    // Observers may add or remove observers: the table changes, not the list being called.
    std::vector<Observer> callbacks;
    callbacks.reserve(observers_.size());
    for (const auto& [token, observer] : observers_) callbacks.push_back(observer);
    // The cache may be replaced by a callback that publishes again; each call gets this snapshot.
    const WindowIndexSnapshot delivered = snapshot;
    // An observer removed by an earlier callback of this round may still get this call; one added
    // during the round first hears of the next publish.
    for (const Observer& callback : callbacks) callback(delivered);
}

void WindowRegistryStateStore::schedulePublish() {
    // The first change after a publish starts the interval; later ones ride on it.
    if (publishTask_.isValid()) return;
    const std::weak_ptr<WindowRegistryStateStore> weakSelf = weak_from_this();
    // Changes at 0, 5 and 12 ms go out together about 16 ms after the first; one at 20 ms starts
    // its own interval. The weak pointer keeps a waiting publish from extending the store's life.
    publishTask_ = executor_->schedule(publishCoalescingDelay, [weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        // Cleared first, so that publishNow does not cancel the very work that is running.
        self->publishTask_ = {};
        self->publishNow();
    });
}

WindowIndexSnapshot WindowRegistryStateStore::beginSession() {
    // A session opened while another is active takes what the cache holds, without a refresh.
    // Observers are not called and a pending publish stays scheduled, so they still get the change
    // later.
    if (cache_.activeSessionCount() == 0) cache_.receive(freshSnapshot());
    return cache_.beginSession();
}

void WindowRegistryStateStore::endSession() { cache_.endSession(); }

void WindowRegistryStateStore::abortSessionsAndPublish() {
    publishTask_.cancel();
    publishTask_ = {};
    // Takes the place of the receive call in publishNow: the sessions end and the cache gets the
    // fresh snapshot in one step, before observers are told.
    cache_.abortSessions(freshSnapshot());
    notifyObservers(cache_.currentSnapshot());
}

void WindowRegistryStateStore::cancelPersistence() {
    // The flag matters once the delay has fired: cancelling the delay cannot recall work that is
    // already with the worker. The lambdas share ownership of the flag, so it outlives the reset
    // below.
    if (persistenceTask_) persistenceTask_->cancel();
    persistenceTask_.reset();
}

void WindowRegistryStateStore::scheduleLedgerPersistence() {
    // Unlike publishing, each ledger change restarts the delay: changes at 0 and 0.3 s lead to one
    // save at about 0.7 s, holding the later ledger.
    cancelPersistence();
    auto task = std::make_shared<PersistenceTask>();
    // Copied on the main thread, because the write runs on the worker while state_ may go on
    // changing. The worker itself is a raw pointer and has to outlive the scheduled save.
    const WindowActivityLedger ledger = state_.activityLedger();
    const ApplicationPaths paths = paths_;
    SerialWorker* worker = persistenceWorker_;
    // Weak: a pending save must not keep the executor that holds it alive.
    const std::weak_ptr<MainExecutor> weakExecutor = executor_;
    const std::shared_ptr<NotificationCenter> notifications = notificationCenter_;
    const std::weak_ptr<WindowRegistryStateStore> weakSelf = weak_from_this();
    const std::shared_ptr<std::atomic<bool>> cancelled = task->cancelled;
    task->delay = executor_->schedule(ledgerPersistenceDelay, [=] {
        if (cancelled->load()) return;
        worker->submit([=] {
            // A save cancelled after it was handed over (a newer save, or the stop's own save) writes nothing,
            // so an older ledger never lands after a newer one.
            if (cancelled->load()) return;
            bool saved = false;
            try {
                WindowActivityLedgerStore(paths).save(ledger);
                saved = true;
            } catch (...) {
                // The next ledger change schedules another save.
                storeLogger().error("Could not save " + paths.windowActivityFile().filename().string() + " (" +
                                    errorKind(std::current_exception()) + ").");
            }
            const auto executor = weakExecutor.lock();
            if (!executor) return;
            // persistenceTask_ belongs to the main thread, so the result is posted back there
            // instead of being handled on the worker.
            executor->post([weakSelf, cancelled, notifications, saved] {
                auto self = weakSelf.lock();
                // A newer save may have taken over persistenceTask_ while this result was on its
                // way; without the check, the reset below would drop that newer task.
                if (!self || cancelled->load()) return;
                // Also cleared after a failed write, so hasPendingLedgerSave turns false either
                // way; only a successful write is announced.
                self->persistenceTask_.reset();
                if (saved && notifications) notifications->post(NotificationName::vindrelHistoryDidChange, self.get());
            });
        });
    });
    persistenceTask_ = std::move(task);
}

void WindowRegistryStateStore::stopAndPersist() {
    publishTask_.cancel();
    publishTask_ = {};
    cancelPersistence();
    // The cache gets its own current snapshot back, so sessions end without new content and
    // without calling observers.
    if (cache_.activeSessionCount() > 0) cache_.abortSessions(cache_.currentSnapshot());
    // Behind any save already handed to the worker (now cancelled), so the stop-time ledger is the one on disk.
    const WindowActivityLedger ledger = state_.activityLedger();
    const ApplicationPaths paths = paths_;
    // Capturing by reference works only because this call waits until the lambda has run. A failed
    // write is logged and the stop goes on.
    persistenceWorker_->submitAndWait([&] {
        try {
            WindowActivityLedgerStore(paths).save(ledger);
        } catch (...) {
            storeLogger().error("Could not save " + paths.windowActivityFile().filename().string() + " (" +
                                errorKind(std::current_exception()) + ").");
        }
    });
}

bool WindowRegistryStateStore::containsWindow(const WindowIdentity& identity) const {
    if (!identity.nodeID) return false;
    const auto& windows = state_.windows();
    const auto found = windows.find(*identity.nodeID);
    if (found == windows.end()) return false;
    const WindowRegistryWindow& window = found->second;
    // The node alone is not enough: an identity without a process instance, or with a different
    // one, counts as not held.
    if (!identity.processInstanceID || !(*identity.processInstanceID == window.processInstanceID)) return false;
    return window.nativeWindowNumber == identity.windowNumber;
}

WindowRegistryStateStore::SpaceLayout WindowRegistryStateStore::spaceLayout(std::int32_t processIdentifier) const {
    SpaceLayout layout;
    for (const auto& [node, window] : state_.windows())
        if (window.processInstanceID.processIdentifier == processIdentifier)
            layout.windowSpaceIDs.emplace(node, window.spaceIDs);
    // The window part covers one process, but the current spaces are those of the whole registry,
    // so switching spaces changes the layout of every process.
    layout.currentSpaceIDs = state_.currentSpaceIDs();
    return layout;
}

std::shared_ptr<RegistryFrontmostFallbackPermit> WindowRegistryStateStore::issueFrontmostFallbackPermit(
    std::int32_t processIdentifier) {
    auto permit = std::make_shared<RegistryFrontmostFallbackPermit>();
    // Spent permits are dropped here so the list does not grow with them. The layout stored next
    // is the baseline for later comparisons.
    std::erase_if(fallbackPermitWatches_, [](const FallbackPermitWatch& watch) { return watch.permit->isSpent(); });
    fallbackPermitWatches_.push_back({permit, processIdentifier, spaceLayout(processIdentifier)});
    return permit;
}

void WindowRegistryStateStore::revokeFallbackPermitsWithChangedLayout() {
    if (fallbackPermitWatches_.empty()) return;
    std::erase_if(fallbackPermitWatches_, [this](const FallbackPermitWatch& watch) {
        if (watch.permit->isRevoked() || watch.permit->isFinished()) return true;
        // Checked after each event that changed the state, so the first difference is final: a
        // window moving from space 3 to 4 revokes the permit, and moving back to 3 does not
        // restore it. Changes that leave both sets of spaces alone keep it valid.
        const SpaceLayout now = spaceLayout(watch.processIdentifier);
        if (now.windowSpaceIDs != watch.layout.windowSpaceIDs || now.currentSpaceIDs != watch.layout.currentSpaceIDs) {
            watch.permit->revoke();
            return true;
        }
        return false;
    });
}

void WindowRegistryStateStore::revokeFrontmostFallbackPermits() {
    // Revokes whatever is still watched, without comparing layouts.
    for (const FallbackPermitWatch& watch : fallbackPermitWatches_) watch.permit->revoke();
    fallbackPermitWatches_.clear();
}

Uuid WindowRegistryStateStore::observe(Observer observer) {
    const Uuid token = uuidGenerator_();
    // The map is ordered by token, so observers are called in token order, not in order of
    // registration. A repeated token would replace the earlier observer.
    observers_[token] = std::move(observer);
    return token;
}

void WindowRegistryStateStore::removeObserver(const std::optional<Uuid>& token) {
    if (token) observers_.erase(*token);
}

}  // namespace vindrel
