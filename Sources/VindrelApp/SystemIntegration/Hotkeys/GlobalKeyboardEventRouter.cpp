/*
 * Runs a keyboard event tap on its own thread while registrations exist and routes its events to
 * their handlers. Adding a registration publishes the keys to capture where needed and calls
 * start, whose thread creates, publishes, enables and runs the tap; removing the last one retires
 * it. The lock_ guards registrations and tap state, and handlers are copied out under it and
 * called after it. Each start or teardown raises startGeneration_, which lets a late thread see
 * that its tap is no longer wanted.
 */
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalKeyboardEventRouter.hpp"

#include "VindrelCore/Support/SharedInstance.hpp"

#include <pthread.h>

#include <algorithm>
#include <string>

#include "VindrelCore/Domain/Shortcuts/KeyboardModifierFlags.hpp"

namespace vindrel {
namespace {

SharedInstance<GlobalKeyboardEventRouter>& sharedInstance() {
    static SharedInstance<GlobalKeyboardEventRouter> instance;
    return instance;
}

// An empty list counts as held, so a key without required modifiers matches under whatever flags;
// further held modifiers do not prevent a match.
bool allHeld(std::uint64_t flags, const std::vector<HotkeyModifier>& modifiers) {
    return std::all_of(modifiers.begin(), modifiers.end(),
                       [&](HotkeyModifier modifier) { return KeyboardModifierFlags::isHeld(flags, modifier); });
}

// Stops the old tap's delivery and lets its thread leave its loop.
void retire(const std::shared_ptr<KeyboardEventTapHandle>& handle) {
    if (!handle) return;
    handle->setEnabled(false);
    handle->invalidate();
    handle->stop();
}

}  // namespace

// Without a tap, start refuses and the router merely keeps its registrations; without a timeline
// it uses the shared one.
GlobalKeyboardEventRouter::GlobalKeyboardEventRouter(Dependencies dependencies)
    : tap_(std::move(dependencies.tap)),
      timeline_(dependencies.timeline ? std::move(dependencies.timeline) : ModifierReleaseTimeline::shared()),
      usesSystemEventTap_(static_cast<bool>(tap_)) {}

std::shared_ptr<GlobalKeyboardEventRouter> GlobalKeyboardEventRouter::create(Dependencies dependencies) {
    // The tap threads hold the router by `core`, for a moment at a time. Its owners hold it by a handle whose end stops
    // and joins them first: a tap thread then never takes the last reference, to end the router after its owner and
    // everything the owner took down with it.
    std::shared_ptr<GlobalKeyboardEventRouter> core(new GlobalKeyboardEventRouter(std::move(dependencies)));
    // The raw pointer is taken first because the next statement moves core into the deleter.
    auto* router = core.get();
    // The weak reference behind weak_from_this stays tied to core, not to this handle. A tap
    // thread that locks it therefore keeps core alive for that moment but does not hold back the
    // deleter.
    return std::shared_ptr<GlobalKeyboardEventRouter>(router, [core = std::move(core)](GlobalKeyboardEventRouter*) mutable {
        core->stopTapThreads();
        core.reset();
    });
}

std::shared_ptr<GlobalKeyboardEventRouter> GlobalKeyboardEventRouter::shared() { return sharedInstance().get(); }

void GlobalKeyboardEventRouter::installShared(std::shared_ptr<GlobalKeyboardEventRouter> router) {
    sharedInstance().install(std::move(router));
}

GlobalKeyboardEventRouter::~GlobalKeyboardEventRouter() { stopTapThreads(); }

// Runs from the handle's deleter and again from the destructor; the second run finds no tap and no
// threads left.
void GlobalKeyboardEventRouter::stopTapThreads() {
    std::shared_ptr<KeyboardEventTapHandle> handle;
    {
        std::lock_guard guard(lock_);
        handle = std::move(eventTap_);
        isEventTapRunning_ = false;
        startRequested_ = false;
        // A thread still creating its tap now fails the check in publish and discards it.
        ++startGeneration_;
    }
    retire(handle);
    std::vector<TapThread> threads;
    {
        std::lock_guard guard(threadsLock_);
        // The list is swapped out so that the joins, which may last until a callback ends, happen
        // without threadsLock_.
        threads.swap(threads_);
    }
    for (auto& entry : threads) {
        // The last owner may let go on a tap thread, inside its callback: that thread cannot join itself.
        if (entry.thread.get_id() == std::this_thread::get_id()) entry.thread.detach();
        else if (entry.thread.joinable()) entry.thread.join();
    }
}

// Registration.

template <class Record>
Uuid GlobalKeyboardEventRouter::addRegistration(std::unordered_map<Uuid, Record>& registrations, Record record,
                                                bool capturesKeys) {
    const Uuid identifier = Uuid::random();
    {
        std::lock_guard guard(lock_);
        registrations.emplace(identifier, std::move(record));
        // All kinds of registration count in this one set, which decides in stopIfUnused whether
        // the tap is still needed.
        demand_.registrationIDs.insert(identifier);
    }
    // The capture is published before start, so the tap already knows the wanted keys when the new
    // thread creates its handle.
    if (capturesKeys) publishCapture();
    start();
    return identifier;
}

template <class Record>
void GlobalKeyboardEventRouter::removeRegistration(std::unordered_map<Uuid, Record>& registrations,
                                                   const Uuid& identifier, bool capturesKeys) {
    {
        std::lock_guard guard(lock_);
        registrations.erase(identifier);
        demand_.registrationIDs.erase(identifier);
    }
    if (capturesKeys) publishCapture();
    stopIfUnused();
}

Uuid GlobalKeyboardEventRouter::registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers, HotkeyHandler handler,
                                               bool armsTextInput) {
    // The handler sits behind a shared pointer so that routing can copy it under the lock and
    // finish calling it even when it is unregistered meanwhile.
    return addRegistration(hotkeyRegistrations_,
                           HotkeyRegistration{keyCode, modifiers, std::make_shared<const HotkeyHandler>(std::move(handler)),
                                              armsTextInput},
                           true);
}

void GlobalKeyboardEventRouter::unregisterHotkey(const Uuid& identifier) {
    removeRegistration(hotkeyRegistrations_, identifier, true);
}

Uuid GlobalKeyboardEventRouter::registerKeyDown(std::uint32_t keyCode, std::vector<HotkeyModifier> requiredModifiers,
                                                KeyDownHandler handler) {
    return addRegistration(keyDownRegistrations_,
                           KeyDownRegistration{keyCode, std::move(requiredModifiers),
                                               std::make_shared<const KeyDownHandler>(std::move(handler))},
                           true);
}

void GlobalKeyboardEventRouter::unregisterKeyDown(const Uuid& identifier) {
    removeRegistration(keyDownRegistrations_, identifier, true);
}

// Modifier changes are always delivered: nothing to capture for them.
Uuid GlobalKeyboardEventRouter::registerModifierFlagsChanged(ModifierFlagsHandler handler) {
    return addRegistration(modifierFlagsRegistrations_,
                           ModifierFlagsRegistration{std::make_shared<const ModifierFlagsHandler>(std::move(handler))},
                           false);
}

void GlobalKeyboardEventRouter::unregisterModifierFlagsChanged(const Uuid& identifier) {
    removeRegistration(modifierFlagsRegistrations_, identifier, false);
}

Uuid GlobalKeyboardEventRouter::registerTextInputInterceptor(std::vector<std::uint32_t> keyCodes,
                                                             TextInputHandler handler) {
    const Uuid identifier = Uuid::random();
    {
        std::lock_guard guard(lock_);
        // A new interceptor replaces the old one. Were the old identifier left in the demand, the
        // set would not become empty and the tap would keep running.
        if (textInputInterceptor_) demand_.registrationIDs.erase(textInputInterceptor_->identifier);
        textInputInterceptor_ = TextInputInterceptor{
            identifier, std::move(keyCodes), std::make_shared<const TextInputHandler>(std::move(handler)), nullptr, {}};
        demand_.registrationIDs.insert(identifier);
    }
    publishCapture();
    start();
    return identifier;
}

Uuid GlobalKeyboardEventRouter::registerStandbyTextInputInterceptor(std::vector<std::uint32_t> keyCodes,
                                                                    TextInputHandler handler, ArmedHandler armed,
                                                                    std::vector<HotkeyModifier> modifiers) {
    const Uuid identifier = Uuid::random();
    {
        std::lock_guard guard(lock_);
        standbyTextInputInterceptor_ =
            TextInputInterceptor{identifier, std::move(keyCodes), std::make_shared<const TextInputHandler>(std::move(handler)),
                                 std::make_shared<const ArmedHandler>(std::move(armed)), std::move(modifiers)};
    }
    // Nothing to capture and no tap wanted until it is armed: only a hot key's press, or its owner, arms it.
    return identifier;
}

bool GlobalKeyboardEventRouter::armStandbyTextInputInterceptor(const Uuid& identifier) {
    {
        std::lock_guard guard(lock_);
        // A hot key's press may have armed it already; arming again succeeds without a second
        // publish. An identifier that has since been replaced or removed gives false.
        if (textInputInterceptor_ && textInputInterceptor_->identifier == identifier) return true;
        if (!standbyTextInputInterceptor_ || standbyTextInputInterceptor_->identifier != identifier) return false;
        armStandbyLocked();
    }
    publishCapture();
    start();
    return true;
}

// Needs lock_ held and a standby present. The identifier moves along unchanged, so the owner can
// unregister with it before and after arming. The caller still has to publish the capture, which
// cannot be done under lock_ because publishCapture takes it.
std::shared_ptr<const GlobalKeyboardEventRouter::ArmedHandler> GlobalKeyboardEventRouter::armStandbyLocked() {
    auto armed = std::move(standbyTextInputInterceptor_->armed);
    if (textInputInterceptor_) demand_.registrationIDs.erase(textInputInterceptor_->identifier);
    textInputInterceptor_ = std::move(standbyTextInputInterceptor_);
    // Moving from an optional leaves it engaged, so the standby is emptied explicitly; otherwise
    // it would look ready to be armed again.
    standbyTextInputInterceptor_.reset();
    demand_.registrationIDs.insert(textInputInterceptor_->identifier);
    return armed;
}

void GlobalKeyboardEventRouter::unregisterTextInputInterceptor(const Uuid& identifier) {
    bool changed = false;
    {
        std::lock_guard guard(lock_);
        if (textInputInterceptor_ && textInputInterceptor_->identifier == identifier) {
            demand_.registrationIDs.erase(identifier);
            textInputInterceptor_.reset();
            changed = true;
        }
        if (standbyTextInputInterceptor_ && standbyTextInputInterceptor_->identifier == identifier)
            standbyTextInputInterceptor_.reset();
    }
    // Removing a standby changes nothing that was captured, so just an active interceptor calls
    // for a new publish.
    if (changed) publishCapture();
    stopIfUnused();
}

bool GlobalKeyboardEventRouter::hasRegistrations() const {
    std::lock_guard guard(lock_);
    return !demand_.registrationIDs.empty();
}

bool GlobalKeyboardEventRouter::isCaptureAvailable() const {
    std::lock_guard guard(lock_);
    return isEventTapRunning_ && eventTap_ && eventTap_->isValid() && eventTap_->isEnabled();
}

bool GlobalKeyboardEventRouter::isHotkeyRefused(const Uuid& identifier) const {
    KeyboardHotKeyCombination combination;
    {
        std::lock_guard guard(lock_);
        auto found = hotkeyRegistrations_.find(identifier);
        if (found == hotkeyRegistrations_.end()) return false;
        // The combination is copied so that the tap is asked without lock_ held.
        combination = {found->second.keyCode, found->second.modifiers};
    }
    return tap_ && tap_->isHotKeyRefused(combination);
}

void GlobalKeyboardEventRouter::retryRefusedHotkeys() {
    if (tap_) tap_->retryRefusedHotKeys();
}

void GlobalKeyboardEventRouter::publishCapture() {
    if (!tap_) return;
    // captureLock_ is taken before lock_ and kept until the tap has the request. Two callers then
    // hand over their snapshots in the order they were taken, and an older set of keys cannot
    // overwrite a newer one.
    std::lock_guard serial(captureLock_);
    KeyboardCaptureRequest request;
    {
        std::lock_guard guard(lock_);
        for (const auto& [identifier, registration] : hotkeyRegistrations_)
            request.hotKeys.push_back({registration.keyCode, registration.modifiers});
        for (const auto& [identifier, registration] : keyDownRegistrations_)
            request.keyDowns.push_back({registration.keyCode, registration.requiredModifiers});
        if (textInputInterceptor_) {
            request.interceptedKeys = textInputInterceptor_->keyCodes;
            request.interceptedModifiers = textInputInterceptor_->modifiers;
        }
    }
    tap_->setCapture(std::move(request));
}

// The tap's lifecycle.

bool GlobalKeyboardEventRouter::start() {
    if (!usesSystemEventTap_) return false;
    std::uint64_t generation = 0;
    {
        std::lock_guard guard(lock_);
        // One start at a time: while the thread is still creating the tap this returns false,
        // although a start is under way.
        if (startRequested_) return isEventTapRunning_;
        startRequested_ = true;
        generation = ++startGeneration_;
    }
    // Threads of earlier taps that have ended are joined here, so repeated restarts do not pile
    // them up.
    joinFinishedThreads();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    // The thread owns the tap and the timeline but holds the router weakly, so it can outlast the
    // router without touching it.
    std::thread thread([weakRouter = weak_from_this(), generation, tap = tap_, timeline = timeline_, finished] {
        runEventTap(weakRouter, generation, tap, timeline);
        finished->store(true, std::memory_order_release);
    });
    std::lock_guard guard(threadsLock_);
    threads_.push_back({std::move(thread), std::move(finished)});
    return true;
}

void GlobalKeyboardEventRouter::joinFinishedThreads() {
    std::vector<TapThread> done;
    {
        std::lock_guard guard(threadsLock_);
        // Running threads stay in front and finished ones gather at the tail, which is cut off
        // under the lock and joined after it. The acquire load pairs with the release store that
        // ends the thread's work.
        auto split = std::stable_partition(threads_.begin(), threads_.end(), [](const TapThread& entry) {
            return !entry.finished->load(std::memory_order_acquire);
        });
        std::move(split, threads_.end(), std::back_inserter(done));
        threads_.erase(split, threads_.end());
    }
    for (auto& entry : done)
        if (entry.thread.joinable()) entry.thread.join();
}

std::size_t GlobalKeyboardEventRouter::runningThreadCount() const {
    std::lock_guard guard(threadsLock_);
    return static_cast<std::size_t>(std::count_if(threads_.begin(), threads_.end(), [](const TapThread& entry) {
        return !entry.finished->load(std::memory_order_acquire);
    }));
}

std::uint64_t GlobalKeyboardEventRouter::startGeneration() const {
    std::lock_guard guard(lock_);
    return startGeneration_;
}

void GlobalKeyboardEventRouter::runEventTap(std::weak_ptr<GlobalKeyboardEventRouter> weakRouter,
                                            std::uint64_t generation, std::shared_ptr<KeyboardEventTap> tap,
                                            std::shared_ptr<ModifierReleaseTimeline> timeline) {
    pthread_setname_np(pthread_self(), threadName);
    const Logger logger("GlobalKeyboardRouter");
    // The callback holds the router weakly: a tap outliving its router passes every event on.
    auto handle = tap->create([weakRouter](const KeyboardTapEvent& event) {
        auto router = weakRouter.lock();
        return router ? router->handle(event) : false;
    });
    if (!handle) {
        logger.error("Could not create global keyboard event tap");
        if (auto router = weakRouter.lock()) router->clearFailedStart(generation);
        return;
    }
    {
        auto router = weakRouter.lock();
        // The handle is published before it is enabled, so a teardown from here on can find and
        // retire it. The strong reference ends with this block and is not held while the loop
        // runs.
        if (!router || !router->publish(generation, handle)) {
            // A teardown or a newer start came in meanwhile.
            handle->invalidate();
            return;
        }
    }
    // The timeline takes the modifiers held now as its starting point before the tap can report a
    // change against them.
    timeline->resetPreviousFlags(tap->sessionModifierFlags());
    handle->setEnabled(true);
    if (handle->isEnabled()) logger.info("Global keyboard event tap started");
    else logger.error("Global keyboard event tap was created but is not enabled");
    // Settled means that the attempt is over, not that it worked: waiters wake even when enabling
    // failed, and read the outcome from the handle.
    if (auto router = weakRouter.lock()) router->settleStart(generation);

    // Blocks for the life of the tap, until the handle is stopped or its loop ends by itself.
    handle->run();

    handle->invalidate();
    handle.reset();
    logger.info("Global keyboard event tap stopped");
    // Last: the router's last owner may let go meanwhile, and this thread then ends the router and is detached,
    // so nothing may follow that a process ending at the same moment has taken down.
    if (auto router = weakRouter.lock()) router->clearAfterRun(generation);
}

void GlobalKeyboardEventRouter::clearFailedStart(std::uint64_t generation) {
    {
        std::lock_guard guard(lock_);
        // A thread from an older start must not clear the state of the one that replaced it.
        if (generation != startGeneration_) return;
        isEventTapRunning_ = false;
        startRequested_ = false;
    }
    startSettled_.notify_all();
}

void GlobalKeyboardEventRouter::settleStart(std::uint64_t generation) {
    {
        std::lock_guard guard(lock_);
        enabledGeneration_ = generation;
    }
    startSettled_.notify_all();
}

bool GlobalKeyboardEventRouter::waitUntilStarted(std::chrono::milliseconds timeout) {
    std::unique_lock guard(lock_);
    const std::uint64_t generation = startGeneration_;
    // The wait ends when the start was given up, replaced by a newer one, or settled. The
    // condition is tested before sleeping, so a start that settled earlier costs no wait, and a
    // timeout falls through to the same final check.
    startSettled_.wait_for(guard, timeout, [&] {
        return !startRequested_ || generation != startGeneration_ || enabledGeneration_ == generation;
    });
    return isEventTapRunning_ && eventTap_ && eventTap_->isEnabled();
}

bool GlobalKeyboardEventRouter::publish(std::uint64_t generation, const std::shared_ptr<KeyboardEventTapHandle>& handle) {
    std::lock_guard guard(lock_);
    // Example: start hands out generation 5 and a teardown raises it to 6 while the tap is being
    // created. Publishing 5 is then refused, and runEventTap invalidates its handle.
    if (!startRequested_ || generation != startGeneration_) return false;
    eventTap_ = handle;
    isEventTapRunning_ = true;
    return true;
}

void GlobalKeyboardEventRouter::clearAfterRun(std::uint64_t generation) {
    {
        std::lock_guard guard(lock_);
        // After a teardown or restart the fields belong to a newer generation. When the loop ended
        // by itself the numbers still agree, and clearing startRequested_ lets a later start
        // succeed.
        if (generation != startGeneration_) return;
        eventTap_.reset();
        isEventTapRunning_ = false;
        startRequested_ = false;
    }
    startSettled_.notify_all();
}

void GlobalKeyboardEventRouter::stopIfUnused() {
    std::shared_ptr<KeyboardEventTapHandle> handle;
    {
        std::lock_guard guard(lock_);
        if (!demand_.registrationIDs.empty()) return;
        handle = std::move(eventTap_);
        eventTap_.reset();
        isEventTapRunning_ = false;
        secureInputRecoveryDeferred_ = false;
        startRequested_ = false;
        // Makes a start still in progress stale, since it has no handle yet that could be retired
        // below.
        ++startGeneration_;
    }
    startSettled_.notify_all();
    // From a handler on the tap thread this only signals its own loop, which ends after the callback.
    retire(handle);
    // With no tap listening, later changes go unseen, so no modifier is left standing as held.
    timeline_->resetPreviousFlags(0);
}

bool GlobalKeyboardEventRouter::recoverAfterSessionActivation() {
    if (!hasRegistrations()) return true;
    if (isSecureInputActive()) {
        bool wasDeferred = false;
        {
            std::lock_guard guard(lock_);
            // Remembering the deferral keeps repeated attempts from logging the same notice again,
            // and later supplies the reason for the recovery message.
            wasDeferred = secureInputRecoveryDeferred_;
            secureInputRecoveryDeferred_ = true;
        }
        if (!wasDeferred) logger_.notice("Deferring global keyboard event tap recovery while another program holds the keyboard");
        return false;
    }

    std::unique_lock guard(lock_);
    // A start is under way and has not published its tap; restarting now would raise the
    // generation and throw that tap away.
    if (startRequested_ && !isEventTapRunning_ && !eventTap_) return false;
    auto handle = eventTap_;
    const std::string reason = secureInputRecoveryDeferred_ ? "another program let go of the keyboard" : "session activation";
    secureInputRecoveryDeferred_ = false;

    if (handle && handle->isValid()) {
        // The lock is let go before the handle is switched, because the tap's callback takes it
        // too.
        guard.unlock();
        // The same tap, enabled again, reports what changed while it was off against what it last reported, so
        // the timeline keeps its view: set anew from the session, a modifier let go meanwhile would vanish from
        // it without a release, and a hold begun just before would never end. One that still reports enabled is
        // enabled again over its grabs (that re-syncs them): disabled, it would hold none, and a shortcut pressed
        // before they were placed again would reach the focused window.
        if (!handle->isEnabled()) handle->setEnabled(false);
        handle->setEnabled(true);
        if (handle->isEnabled()) {
            logger_.notice("Global keyboard event tap reset after " + reason);
            return true;
        }
        logger_.error("Global keyboard event tap could not recover after session activation");
        return false;
    }

    eventTap_.reset();
    isEventTapRunning_ = false;
    // Without this, start would take the old request for a running one and return early.
    startRequested_ = false;
    ++startGeneration_;
    guard.unlock();
    retire(handle);
    logger_.notice("Restarting global keyboard event tap after session activation");
    start();
    // The new tap comes up on its own thread, so success is not known yet; a later call finds it
    // enabled or tries again.
    return false;
}

bool GlobalKeyboardEventRouter::canCreateKeyboardCaptureTap() const {
    return tap_ && tap_->canCreateKeyboardCaptureTap();
}

bool GlobalKeyboardEventRouter::isSecureInputActive() const { return tap_ && tap_->isSecureInputActive(); }

std::uint64_t GlobalKeyboardEventRouter::sessionModifierFlags() const { return tap_ ? tap_->sessionModifierFlags() : 0; }

// Routing, on the tap thread.

bool GlobalKeyboardEventRouter::handle(const KeyboardTapEvent& event) {
    // True keeps the event from going further and false passes it on. Modifier changes and the
    // tap's own notices are passed on, so just a key press can be consumed.
    switch (event.type) {
        case KeyboardTapEventType::keyDown: return routeKeyDown(event);
        case KeyboardTapEventType::flagsChanged:
            // The timeline records the change before the handlers hear of it, so a handler that
            // consults it already finds this change counted.
            timeline_->record(event.flags, event.time);
            routeModifierFlagsChanged(event);
            return false;
        case KeyboardTapEventType::disabledByTimeout:
            logger_.error("Global keyboard event tap disabled by timeout");
            // Enabling happens right here on the tap's thread, because key presses go unrouted
            // while the tap is off.
            reenableEventTapIfNeeded("timeout callback");
            return false;
        case KeyboardTapEventType::disabledByUserInput:
            logger_.error("Global keyboard event tap disabled by user input");
            reenableEventTapIfNeeded("user-input callback");
            return false;
    }
    return false;
}

// Collects matching handlers under lock_ and calls them after it, so a handler may register or
// unregister without a deadlock. One removed in between may still be called for this press, and
// the shared pointers keep it alive until then.
bool GlobalKeyboardEventRouter::routeKeyDown(const KeyboardTapEvent& event) {
    std::vector<std::shared_ptr<const HotkeyHandler>> hotkeys;
    std::vector<std::shared_ptr<const KeyDownHandler>> keyDowns;
    std::shared_ptr<const TextInputHandler> interceptor;
    std::shared_ptr<const ArmedHandler> armed;
    {
        std::lock_guard guard(lock_);
        bool arms = false;
        for (const auto& [identifier, registration] : hotkeyRegistrations_)
            if (registration.keyCode == event.keyCode &&
                KeyboardModifierFlags::matchesExactly(event.flags, registration.modifiers)) {
                hotkeys.push_back(registration.handler);
                // One matching hot key that asks for text input is enough to arm, however many
                // others match the same press.
                arms = arms || registration.armsTextInput;
            }
        // Arming happens in the same locked step as the match, so the interceptor is in place
        // before the next key press is routed. The arming press itself does not reach it, because
        // a matched hot key takes precedence below.
        if (arms && standbyTextInputInterceptor_) armed = armStandbyLocked();
        for (const auto& [identifier, registration] : keyDownRegistrations_)
            if (registration.keyCode == event.keyCode && allHeld(event.flags, registration.requiredModifiers))
                keyDowns.push_back(registration.handler);
        if (textInputInterceptor_) {
            const auto& keys = textInputInterceptor_->keyCodes;
            if (std::find(keys.begin(), keys.end(), event.keyCode) != keys.end())
                interceptor = textInputInterceptor_->handler;
        }
    }
    // The interceptor is asked just for keys that no registration claimed. When it declines by
    // returning false, both lists are empty and the key goes on to the focused window.
    if (hotkeys.empty() && keyDowns.empty() && interceptor && (*interceptor)(event.keyCode, event.flags)) return true;

    // The keys are grabbed before this press is answered, so none typed after it slips past.
    if (armed) publishCapture();
    // Taken once, so hot keys matching the same press receive identical release counts and event
    // time.
    const auto context = timeline_->context(event.time);
    for (const auto& handler : hotkeys) (*handler)(context);
    for (const auto& handler : keyDowns) (*handler)();
    // After the press's own handlers, so whoever hears both learns of the press first.
    if (armed && *armed) (*armed)();
    // A match alone consumes the key, whatever its handlers do.
    return !hotkeys.empty() || !keyDowns.empty();
}

void GlobalKeyboardEventRouter::routeModifierFlagsChanged(const KeyboardTapEvent& event) {
    std::vector<std::shared_ptr<const ModifierFlagsHandler>> handlers;
    {
        // Copied first for the same reason as in routeKeyDown: a handler that ends a hold may
        // unregister itself during the call.
        std::lock_guard guard(lock_);
        handlers.reserve(modifierFlagsRegistrations_.size());
        for (const auto& [identifier, registration] : modifierFlagsRegistrations_) handlers.push_back(registration.handler);
    }
    for (const auto& handler : handlers) (*handler)(event.flags, event.time);
}

void GlobalKeyboardEventRouter::reenableEventTapIfNeeded(const char* source) {
    std::shared_ptr<KeyboardEventTapHandle> handle;
    {
        std::lock_guard guard(lock_);
        handle = eventTap_;
    }
    // A teardown empties eventTap_, so a notice arriving after it does not switch a retired tap on
    // again.
    if (!handle || handle->isEnabled()) return;
    handle->setEnabled(true);
    // Enabling reports no result of its own here, so the state is read back to tell success from
    // failure.
    if (handle->isEnabled()) logger_.notice(std::string("Global keyboard event tap re-enabled by ") + source);
    else logger_.error(std::string("Global keyboard event tap could not be re-enabled by ") + source);
}

}  // namespace vindrel
