/*
 * Keeps one Accessibility observer per process in step with the bindings a caller asks for, and
 * turns its notifications into calls of the two handlers. `reconcile` drops outdated processes and
 * spawns `runRegistration`, which does the blocking calls on the Accessibility executor and, once
 * resumed, stores the registration and starts delivery. Notifications travel the other way:
 * `receive` finds the object by key in the shared owner table, then the node by element. The
 * per-process maps share the pid as key, and `remove` clears a pid from all of them together.
 */
#include "VindrelPlatform/Windowing/RegistryWindowTitleObserver.hpp"

#include <utility>
#include <vector>

#include "VindrelPlatform/Windowing/RegistryAccessibilityBridge.hpp"

namespace vindrel {
namespace {

using Key = RegistryAXObserver::Key;

// The observer object behind each registered observer, found by the observer's identity, since the
// callback carries no context. Held weakly, so the table never keeps an observer object alive; the address
// tells an object's own entries apart even while it is being destroyed. Main thread.
struct Owner {
    const RegistryWindowTitleObserver* object = nullptr;
    std::weak_ptr<RegistryWindowTitleObserver> value;
};
std::map<Key, Owner>& owners() {
    static std::map<Key, Owner> table;
    return table;
}

}  // namespace

std::shared_ptr<RegistryWindowTitleObserver> RegistryWindowTitleObserver::make(
    MainExecutor& executor, std::shared_ptr<AccessibilityInterface> accessibility, RegistryBlockingAXExecutor& axExecutor,
    Changed changed, Destroyed destroyed) {
    return std::shared_ptr<RegistryWindowTitleObserver>(new RegistryWindowTitleObserver(
        executor, std::move(accessibility), axExecutor, std::move(changed), std::move(destroyed)));
}

RegistryWindowTitleObserver::RegistryWindowTitleObserver(MainExecutor& executor,
                                                         std::shared_ptr<AccessibilityInterface> accessibility,
                                                         RegistryBlockingAXExecutor& axExecutor, Changed changed,
                                                         Destroyed destroyed)
    : executor_(executor),
      accessibility_(std::move(accessibility)),
      axExecutor_(axExecutor),
      changed_(std::move(changed)),
      destroyed_(std::move(destroyed)) {}

// Weak pointers to this object no longer lock here, so a registration still running finds no
// object when it resumes and drops its result.
RegistryWindowTitleObserver::~RegistryWindowTitleObserver() { stop(); }

void RegistryWindowTitleObserver::reconcile(const std::map<std::int32_t, Bindings>& bindingsByPID) {
    // Collected first because `remove` erases from `desired_`, which would invalidate the iterator
    // of a loop over it.
    std::vector<std::int32_t> gone;
    for (const auto& [pid, bindings] : desired_)
        if (!bindingsByPID.contains(pid)) gone.push_back(pid);
    for (std::int32_t pid : gone) remove(pid);

    for (const auto& [pid, bindings] : bindingsByPID) {
        // A new pid has no current bindings and so counts as different. A registration still
        // running for the same bindings is left to finish.
        if (hasSameBindings(desired(pid), bindings)) continue;
        remove(pid);
        desired_[pid] = bindings;
        // Numbers are never reused, not even across processes, so a registration that was replaced
        // cannot mistake its successor's entry for its own.
        const std::uint64_t generation = nextGeneration_++;
        generations_[pid] = generation;
        tasks_[pid] = spawn(executor_, runRegistration(weak_from_this(), accessibility_, &axExecutor_, pid, bindings, generation),
                            SpawnOptions{.owner = std::nullopt, .label = "window title observer registration"});
    }
}

void RegistryWindowTitleObserver::stop() {
    std::vector<std::int32_t> pids;
    for (const auto& [pid, bindings] : desired_) pids.push_back(pid);
    for (std::int32_t pid : pids) remove(pid);
}

void RegistryWindowTitleObserver::remove(std::int32_t pid) {
    if (const auto task = tasks_.find(pid); task != tasks_.end()) {
        task->second.cancel();
        tasks_.erase(task);
    }
    generations_.erase(pid);
    desired_.erase(pid);
    const auto found = registrations_.find(pid);
    if (found == registrations_.end()) return;
    // Moved out before the erase, so the observer stays alive while it leaves the run loop and its
    // key is looked up.
    const RegistrationRef registration = std::move(found->second);
    registrations_.erase(found);
    registration->observer->removeFromRunLoop();
    const auto owner = owners().find(registration->observer->key());
    // Only this object's own entry.
    if (owner != owners().end() && owner->second.object == this) owners().erase(owner);
}

// Equal sizes plus each current node found in `next` prove the node sets equal without a second
// pass: A and B against A and C fails on the lookup of B. A null element on either side counts as
// a difference.
bool RegistryWindowTitleObserver::hasSameBindings(const Bindings* current, const Bindings& next) {
    if (!current || current->size() != next.size()) return false;
    for (const auto& [node, element] : *current) {
        const auto other = next.find(node);
        if (other == next.end()) return false;
        if (!element || !other->second || element->isInvalidated() || other->second->isInvalidated()) return false;
        if (element->value() != other->second->value()) return false;
    }
    return true;
}

// The pointer leads into `desired_` and dangles once `remove` erases the pid, so it must not be
// kept across a reconcile.
const RegistryWindowTitleObserver::Bindings* RegistryWindowTitleObserver::desired(std::int32_t pid) const {
    const auto found = desired_.find(pid);
    return found == desired_.end() ? nullptr : &found->second;
}

std::size_t RegistryWindowTitleObserver::ownerCount() { return owners().size(); }

void RegistryWindowTitleObserver::receive(const Key& key, const AXElement& element, bool destroyed) {
    const auto owner = owners().find(key);
    if (owner == owners().end()) return;
    // The strong reference keeps the object alive through the handler, even if the handler lets go
    // of its last owner.
    const auto self = owner->second.value.lock();
    if (!self) return;
    for (const auto& [pid, registration] : self->registrations_) {
        if (registration->observer->key() != key) continue;
        for (const auto& [node, bound] : registration->elements) {
            if (bound->value() != element) continue;
            // Copies: the handlers may change the registrations.
            const WindowNodeID boundNode = node;
            const RegistryAXElementRef boundElement = bound;
            if (destroyed) {
                self->destroyed_(boundNode, boundElement);
            } else {
                self->changed_(boundNode);
            }
            // Leaves both loops at once, since their iterators may no longer be valid after the
            // handler ran.
            return;
        }
        return;
    }
}

Task<void> RegistryWindowTitleObserver::runRegistration(std::weak_ptr<RegistryWindowTitleObserver> weakSelf,
                                                        std::shared_ptr<AccessibilityInterface> accessibility,
                                                        RegistryBlockingAXExecutor* axExecutor, std::int32_t pid,
                                                        Bindings bindings, std::uint64_t generation) {
    auto work = [accessibility, pid, bindings](RegistryAXCancellation& cancellation) -> RegistrationRef {
        // The address only forms part of the lookup key; the callback never reads through it.
        const AccessibilityInterface* identity = accessibility.get();
        AXObserverCallback callback = [identity](AXObserverID observer, const AXElement& element,
                                                 const std::string& notification) {
            receive(Key{identity, observer}, element, notification == "AXUIElementDestroyed");
        };
        const AXObserverCreation creation = accessibility->createObserver(pid, std::move(callback));
        if (creation.error != AXErrorCode::success || !creation.observer) return nullptr;
        auto registration = std::make_shared<Registration>();
        registration->observer = std::make_shared<RegistryAXObserver>(accessibility, *creation.observer);
        for (const auto& [node, element] : bindings) {
            // Asked before each element, because each one can cost two blocking calls into the
            // other process.
            if (cancellation.isCancelled()) return nullptr;
            if (!element) continue;
            accessibility->setMessagingTimeout(element->value(), RegistryAccessibilityBridge::messagingTimeout);
            // The two notifications are tried independently: an element that refuses the title one
            // but accepts the destruction one is still followed.
            const bool titles = accessibility->addObserverNotification(*creation.observer, element->value(),
                                                                       "AXTitleChanged") == AXErrorCode::success;
            const bool destruction = accessibility->addObserverNotification(*creation.observer, element->value(),
                                                                            "AXUIElementDestroyed") == AXErrorCode::success;
            if (titles || destruction) registration->elements.emplace(node, element);
        }
        return registration;
    };
    auto outcome = co_await axExecutor->run(pid, work);

    const auto self = weakSelf.lock();
    if (!self || currentStopToken().stop_requested()) co_return;
    // Cancellation alone is not relied on: the generation also rejects a result whose pid was
    // removed or registered anew while the work ran.
    const auto current = self->generations_.find(pid);
    if (current == self->generations_.end() || current->second != generation) co_return;
    self->tasks_.erase(pid);
    // The outer value is absent when the executor gave no result; the inner pointer is null when
    // creating the observer failed or the work saw a cancellation.
    if (!outcome || !*outcome) {
        // The next reconcile with bindings for the process registers again.
        self->desired_.erase(pid);
        co_return;
    }
    const RegistrationRef registration = std::move(*outcome);
    self->registrations_[pid] = registration;
    // Narrowed to what really registered. If three elements were asked for and two registered, the
    // next reconcile with all three sees different sizes and tries again.
    self->desired_[pid] = registration->elements;
    // The owner entry must exist before the observer joins the run loop, or an early notification
    // would find no owner and be dropped.
    owners()[registration->observer->key()] = Owner{self.get(), self};
    registration->observer->addToRunLoop();
    std::vector<WindowNodeID> kept;
    for (const auto& [node, element] : registration->elements) kept.push_back(node);
    // A title may have changed before its notification was registered, so each followed node is
    // reported once now.
    for (const WindowNodeID& node : kept) self->changed_(node);
}

}  // namespace vindrel
