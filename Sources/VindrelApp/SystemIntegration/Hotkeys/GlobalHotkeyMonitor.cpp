/*
 * Listens for one shortcut through the router and through a registered hot key, and turns their
 * reports into one handler call per press. Both paths meet in dispatchHotkey, which drops stale
 * and repeated reports under dispatchLock_ and queues the rest on the shared hand-off; deliver
 * then checks again on the main thread before the handler runs. A generation number ties each
 * queued press to the registration it came from, and both registerHotkey and stop raise it, so
 * what was queued before either of them is dropped.
 */
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyMonitor.hpp"

#include <cmath>
#include <charconv>
#include <string>

#include "VindrelApp/Panels/WindowSwitcher/SwitcherPerformanceTelemetry.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeyEventRouting.hpp"

namespace vindrel {
namespace {

std::size_t slot(GlobalHotkeySource source) { return source == GlobalHotkeySource::eventTap ? 0 : 1; }

GlobalHotkeySource otherSource(GlobalHotkeySource source) {
    return source == GlobalHotkeySource::eventTap ? GlobalHotkeySource::carbon : GlobalHotkeySource::eventTap;
}

// Six decimals, as printf's %f writes them.
std::string fixed(double value) {
    // The longest double takes a sign, 309 digits, a point and six decimals, 317 characters in
    // all, so the conversion cannot run out of room. No terminator is written, hence the explicit
    // end pointer.
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    return std::string(text, result.ptr);
}

}  // namespace

std::string_view sourceName(GlobalHotkeySource source) {
    return source == GlobalHotkeySource::eventTap ? "event tap" : "Carbon";
}

std::uint32_t fourCharacterCode(std::string_view text) {
    std::uint32_t code = 0;
    // The cast keeps bytes from 0x80 up from being sign-extended into the higher bits. "VDRL"
    // gives 0x5644524C; with more than four bytes the earliest ones are shifted out.
    for (char byte : text) code = code * 256 + static_cast<unsigned char>(byte);
    return code;
}

std::shared_ptr<GlobalHotkeyMonitor> GlobalHotkeyMonitor::create(GlobalHotkeyMonitorConfiguration configuration,
                                                                 Dependencies dependencies) {
    return std::shared_ptr<GlobalHotkeyMonitor>(new GlobalHotkeyMonitor(std::move(configuration), std::move(dependencies)));
}

GlobalHotkeyMonitor::GlobalHotkeyMonitor(GlobalHotkeyMonitorConfiguration configuration, Dependencies dependencies)
    : handler_(std::move(configuration.handler)),
      dependencies_(std::move(dependencies)),
      hotKeyID_{fourCharacterCode("VDRL"), configuration.id},
      keyCode_(configuration.keyCode),
      modifiers_(configuration.modifiers),
      armsTextInput_(configuration.armsTextInput) {
}

GlobalHotkeyMonitor::~GlobalHotkeyMonitor() { stop(); }

TimeInterval GlobalHotkeyMonitor::uptime() const { return dependencies_.inputDelivery->executor().clock().now(); }

// Registration and stop, on the main thread.

void GlobalHotkeyMonitor::registerHotkey() {
    // The generation opens before the router knows the shortcut, because a press can arrive on the
    // tap's thread before registerHotkey returns and would be dropped while acceptsDispatch_ is
    // false.
    const std::uint64_t generation = beginDispatchGeneration();
    std::weak_ptr<GlobalHotkeyMonitor> weakSelf = weak_from_this();
    const Uuid identifier = dependencies_.router->registerHotkey(
        keyCode_, modifiers_, [weakSelf, generation](const GlobalHotkeyEventContext& context) {
            if (auto self = weakSelf.lock()) self->dispatchHotkey(context, GlobalHotkeySource::eventTap, generation);
        },
        armsTextInput_);
    {
        std::lock_guard guard(routerRegistrationLock_);
        routerRegistrationID_ = identifier;
    }
    // Where the platform has no registered hot keys (X11: the tap's own grabs are the only path) there is no
    // fallback to lose, so nothing is tried and nothing is logged at every registration. A registered hot key
    // works once this returns: a press right after must not reach the focused window, so the first start of
    // the tap is waited for (its grabs are placed on its thread).
    if (!dependencies_.registrar->offersRegisteredHotKeys() && routesThroughEventRouter()) {
        dependencies_.router->waitUntilStarted(tapStartWait);
        return;
    }
    try {
        registerCarbonHotkey();
    } catch (const GlobalHotkeyRegistrationError& error) {
        // With a router registration in place a failure here costs just the fallback, so it is
        // logged; without one the shortcut would be deaf, and the caller gets the error.
        if (!routesThroughEventRouter()) throw;
        logger_.notice("Carbon fallback unavailable keyCode=" + std::to_string(keyCode_) + " error=" + error.description());
    }
}

std::uint64_t GlobalHotkeyMonitor::beginDispatchGeneration() {
    std::lock_guard guard(dispatchLock_);
    ++dispatchGeneration_;
    acceptsDispatch_ = true;
    // Records of an earlier registration must not make a press of this one look like a repeat.
    deliveryHistory_.clear();
    return dispatchGeneration_;
}

void GlobalHotkeyMonitor::registerCarbonHotkey() {
    installEventHandlerIfNeeded();
    const auto result = dependencies_.registrar->registerHotKey(keyCode_, modifiers_, hotKeyID_);
    if (result.status == HotKeyRegistrar::handled) {
        hotKeyRef_ = result.reference;
        return;
    }
    // A handler without its hot key is of no use, so it is taken out again; clearing the reference
    // also lets a later attempt install a new one.
    if (eventHandlerRef_) {
        dependencies_.registrar->removeEventHandler(*eventHandlerRef_);
        eventHandlerRef_.reset();
    }
    throw GlobalHotkeyRegistrationError::registrationFailed(result.status);
}

void GlobalHotkeyMonitor::installEventHandlerIfNeeded() {
    if (eventHandlerRef_) return;
    const auto result = dependencies_.registrar->installEventHandler(
        [weakSelf = weak_from_this()](const HotKeyEvent& event) { return handleHotKeyEvent(weakSelf, event); });
    if (result.status != HotKeyRegistrar::handled) throw GlobalHotkeyRegistrationError::handlerInstallFailed(result.status);
    eventHandlerRef_ = result.reference;
}

void GlobalHotkeyMonitor::stop() {
    {
        std::lock_guard guard(dispatchLock_);
        // Dispatch closes before anything is unregistered. A press reported during the teardown is
        // turned away in dispatchHotkey, and one already queued fails the generation check in
        // deliver.
        ++dispatchGeneration_;
        acceptsDispatch_ = false;
    }
    removeRouterRegistration();
    if (hotKeyRef_) {
        dependencies_.registrar->unregisterHotKey(*hotKeyRef_);
        hotKeyRef_.reset();
    }
    if (eventHandlerRef_) {
        dependencies_.registrar->removeEventHandler(*eventHandlerRef_);
        eventHandlerRef_.reset();
    }
}

void GlobalHotkeyMonitor::removeRouterRegistration() {
    std::optional<Uuid> identifier;
    {
        std::lock_guard guard(routerRegistrationLock_);
        // The identifier is taken out under the lock and the router is called after it, so a
        // repeated stop finds none and does nothing.
        identifier = std::exchange(routerRegistrationID_, std::nullopt);
    }
    if (identifier) dependencies_.router->unregisterHotkey(*identifier);
}

bool GlobalHotkeyMonitor::routesThroughEventRouter() const {
    std::lock_guard guard(routerRegistrationLock_);
    return routerRegistrationID_.has_value();
}

bool GlobalHotkeyMonitor::isRefusedByAnotherProgram() const {
    std::optional<Uuid> identifier;
    {
        std::lock_guard guard(routerRegistrationLock_);
        identifier = routerRegistrationID_;
    }
    return identifier && dependencies_.router->isHotkeyRefused(*identifier);
}

// Presses, on the reporting threads.

std::int32_t GlobalHotkeyMonitor::handleHotKeyEvent(const std::weak_ptr<GlobalHotkeyMonitor>& weakMonitor,
                                                    const HotKeyEvent& event) {
    auto monitor = weakMonitor.lock();
    if (!monitor) return HotKeyRegistrar::eventNotHandled;
    if (event.identifierStatus != HotKeyRegistrar::handled) return event.identifierStatus;
    const auto& own = monitor->hotKeyID_;
    // Monitors share one signature, so the id from the configuration is what tells their shortcuts
    // apart.
    if (!HotkeyEventRouting::matches(own.signature, own.id, event.identifier.signature, event.identifier.id))
        return HotKeyRegistrar::eventNotHandled;
    const auto context = monitor->dependencies_.router->timeline()->context(event.time);
    // This path carries no generation of its own; the press counts for whichever registration is
    // in force when it is dispatched.
    monitor->dispatchHotkey(context, GlobalHotkeySource::carbon, std::nullopt);
    return HotKeyRegistrar::handled;
}

void GlobalHotkeyMonitor::dispatchHotkey(const GlobalHotkeyEventContext& context, GlobalHotkeySource source,
                                         std::optional<std::uint64_t> generation) {
    // Inexact release counts could neither pair the two reports of a press nor show a later
    // release, so such a press is dropped.
    if (!context.isValid) return;
    const TimeInterval dispatchedAt = uptime();
    std::uint64_t current = 0;
    bool duplicate = false;
    {
        std::lock_guard guard(dispatchLock_);
        if (!acceptsDispatch_) return;
        current = generation.value_or(dispatchGeneration_);
        if (current != dispatchGeneration_) return;
        // Matching and recording share one locked step; otherwise two threads reporting the same
        // press could both find no record and both deliver it.
        duplicate = recordOrMatchDelivery(context, source);
    }
    const std::string name(sourceName(source));
    if (duplicate) {
        logger_.debug("Ignored duplicate hotkey source=" + name + " eventTime=" + fixed(context.eventTime));
        return;
    }
    logger_.info("Received hotkey source=" + name + " keyCode=" + std::to_string(keyCode_) +
                 " eventTime=" + fixed(context.eventTime));
    dependencies_.inputDelivery->enqueue([weakSelf = weak_from_this(), current, context, dispatchedAt] {
        if (auto self = weakSelf.lock()) self->deliver(current, context, dispatchedAt);
    });
}

// Example: the tap reports 10.0000 and gets a new record. Carbon then reports 10.0004 with equal
// release counts; 0.0004 lies within duplicateWindow, so its time fills the free slot and the
// result is true. A tap report at 10.5 finds its own slot taken by another time and starts a
// second record.
bool GlobalHotkeyMonitor::recordOrMatchDelivery(const GlobalHotkeyEventContext& context, GlobalHotkeySource source) {
    const std::size_t own = slot(source);
    const std::size_t other = slot(otherSource(source));
    // One pass finds an exact repeat of this report, which wins outright, and the other path's report of the
    // same press: same release counts, within a millisecond, the closest (the oldest among equally close).
    DeliveredHotkey* closest = nullptr;
    double closestDistance = 0;
    for (auto& entry : deliveryHistory_) {
        if (entry.releaseSnapshot != context.releaseSnapshot) continue;
        if (entry.sourceTimes[own]) {
            if (*entry.sourceTimes[own] == context.eventTime) return true;
            continue;
        }
        if (!entry.sourceTimes[other]) continue;
        const double distance = std::abs(*entry.sourceTimes[other] - context.eventTime);
        // Written as a negated comparison so that a distance that is not a number is rejected as
        // well.
        if (!(distance <= duplicateWindow)) continue;
        if (!closest || distance < closestDistance) {
            closest = &entry;
            closestDistance = distance;
        }
    }
    if (closest) {
        // Filling the slot uses the record up for this source, so a later press from it cannot be
        // paired with the same record.
        closest->sourceTimes[own] = context.eventTime;
        return true;
    }

    DeliveredHotkey entry;
    entry.releaseSnapshot = context.releaseSnapshot;
    entry.sourceTimes[own] = context.eventTime;
    deliveryHistory_.push_back(entry);
    while (deliveryHistory_.size() > historyLimit) deliveryHistory_.pop_front();
    return false;
}

void GlobalHotkeyMonitor::deliver(std::uint64_t generation, const GlobalHotkeyEventContext& context,
                                  TimeInterval dispatchedAt) {
    {
        std::lock_guard guard(dispatchLock_);
        // A stop or a new registration may have come between the queueing and this run. The lock
        // ends with this block, so the handler may itself call stop or registerHotkey without a
        // deadlock.
        if (!acceptsDispatch_ || generation != dispatchGeneration_) return;
    }
    const TimeInterval handledAt = uptime();
    // Event to dispatch, dispatch to handling, and the total: an event at 10.000, dispatched at
    // 10.002 and handled at 10.005, gives 2, 3 and 5 milliseconds.
    SwitcherPerformanceTelemetry::recordHotkeyMain(dispatchedAt - context.eventTime, handledAt - dispatchedAt,
                                                   handledAt - context.eventTime);
    if (handler_) handler_(context);
}

std::vector<DeliveredHotkey> GlobalHotkeyMonitor::deliveryHistory() const {
    std::lock_guard guard(dispatchLock_);
    return {deliveryHistory_.begin(), deliveryHistory_.end()};
}

}  // namespace vindrel
