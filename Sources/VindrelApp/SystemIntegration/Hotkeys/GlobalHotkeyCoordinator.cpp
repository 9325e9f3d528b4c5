/*
 * Turns the settings and readiness flags into up to three running monitors and two status lines.
 * Each registration is compared with the last input: an equal one only checks the keyboard
 * capture, a changed one tears everything down through stop() and builds anew. stop() raises a
 * generation number that handlers and delayed retries carry, so work left from an earlier
 * registration does nothing. Two repairs run beside this: a coroutine that recovers the capture,
 * and a timer that asks again for combinations another program holds. Both run on the executor and
 * hold the coordinator weakly.
 */
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyCoordinator.hpp"

#include <algorithm>
#include <exception>

#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyMonitor.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeyDescriptionParser.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeySettingsValidator.hpp"

namespace vindrel {
namespace {

constexpr const char* recentPrefix = "Recent Hotkey";
constexpr const char* currentApplicationPrefix = "Current App Hotkey";

std::string line(const char* prefix, const std::string& text) { return std::string(prefix) + ": " + text; }

// Gives both status lines the same text, for the states in which no monitor is made.
GlobalHotkeyRuntimeStatus lines(const std::string& text) {
    return {line(recentPrefix, text), line(currentApplicationPrefix, text)};
}

}  // namespace

GlobalHotkeyCoordinator::MonitorFactory GlobalHotkeyCoordinator::monitorFactory(
    std::shared_ptr<GlobalKeyboardEventRouter> router, std::shared_ptr<HotKeyRegistrar> registrar,
    std::shared_ptr<GlobalHotkeyInputDelivery> delivery) {
    // The shared pointers are captured by value, so the factory keeps all three objects alive for
    // as long as it exists.
    return [router, registrar, delivery](GlobalHotkeyMonitorConfiguration configuration) -> std::shared_ptr<GlobalHotkeyMonitoring> {
        return GlobalHotkeyMonitor::create(std::move(configuration), {router, registrar, delivery});
    };
}

std::shared_ptr<GlobalHotkeyCoordinator> GlobalHotkeyCoordinator::create(
    MonitorFactory makeMonitor, GlobalKeyboardCaptureControl keyboardCapture, int routerRecoveryAttempts,
    MainExecutor& executor, std::function<void(const std::string&)> logLifecycle) {
    // The constructor is private, so std::make_shared cannot reach it. A shared_ptr must own the
    // object, because weak_from_this() is handed to handlers, timers and tasks.
    return std::shared_ptr<GlobalHotkeyCoordinator>(new GlobalHotkeyCoordinator(
        std::move(makeMonitor), std::move(keyboardCapture), routerRecoveryAttempts, executor, std::move(logLifecycle)));
}

GlobalHotkeyCoordinator::GlobalHotkeyCoordinator(MonitorFactory makeMonitor, GlobalKeyboardCaptureControl keyboardCapture,
                                                 int routerRecoveryAttempts, MainExecutor& executor,
                                                 std::function<void(const std::string&)> logLifecycle)
    : makeMonitor_(std::move(makeMonitor)),
      keyboardCapture_(std::move(keyboardCapture)),
      routerRecoveryAttempts_(std::max(1, routerRecoveryAttempts)),
      executor_(executor),
      logLifecycle_(std::move(logLifecycle)) {
    // Filled in here, so later calls need no test for an empty function. It captures a copy of the
    // logger, not this.
    if (!logLifecycle_) logLifecycle_ = [logger = logger_](const std::string& text) { logger.notice(text); };
}

GlobalHotkeyRuntimeStatus GlobalHotkeyCoordinator::registerMonitors(const AppSettings& settings, bool isPaused,
                                                                    bool windowEngineReady,
                                                                    const GlobalHotkeyActions& actions) {
    const GlobalHotkeyRegistrationInput input{settings.keyboardShortcutsEnabled,  isPaused,
                                              windowEngineReady,                   keyboardCapture_.isAccessibilityTrusted(),
                                              settings.switcherHotkeyDescription, settings.switcherReverseHotkeyDescription};
    // With equal input the monitors stay as they are and the new actions are not taken over: the
    // handlers keep the callbacks of the registration that made them.
    if (registrationInput_ && input == *registrationInput_) {
        ensureKeyboardCapture();
        return status();
    }

    // Worked out before stop(), which clears the stored input that the reason is compared with.
    const std::string reason = input.changeReason(registrationInput_);
    if (actions.willReregister) actions.willReregister();
    stop(reason);
    registrationInput_ = input;

    // The first matching state wins: shortcuts that are both disabled and paused read "disabled in
    // Settings". None of these three states makes a monitor, so status() returns their text
    // unaltered.
    if (!input.keyboardShortcutsEnabled) {
        configuredStatus_ = lines("disabled in Settings");
    } else if (input.isPaused) {
        configuredStatus_ = lines("paused");
    } else if (!input.windowEngineReady) {
        configuredStatus_ = lines("waiting for window service");
    } else {
        // A binding may be absent. It then stays empty through the parse, gets no monitor and, if
        // it has a status line, is shown there as a conflict.
        const auto bindings = HotkeySettingsValidator::runtimeBindings(input.recentHotkey, input.reverseRecentHotkey);
        auto parse = [](const std::optional<std::string>& text) -> std::optional<HotkeyDescription> {
            if (!text) return std::nullopt;
            return HotkeyDescriptionParser::parse(*text);
        };
        const auto recent = parse(bindings.recent);
        const auto recentBackward = parse(bindings.recentBackward);
        const auto reverseRecent = parse(bindings.reverseRecent);
        // Both directions of the all-windows hold take typed keys from their press on.
        if (recent) recentMonitor_ = registeredMonitor(recentID, CarbonHotkey::from(*recent), actions.recent, true);
        if (recentBackward)
            recentBackwardMonitor_ =
                registeredMonitor(recentBackwardID, CarbonHotkey::from(*recentBackward), actions.recentBackward, true);
        if (reverseRecent)
            currentApplicationMonitor_ = registeredMonitor(currentApplicationID, CarbonHotkey::from(*reverseRecent),
                                                           actions.currentApplication, false);

        // Tells three cases apart: no binding, a monitor that was kept, and a binding whose
        // monitor could not be made or registered. The backward variant has no status line of its
        // own.
        auto statusLine = [&](const char* prefix, const std::optional<HotkeyDescription>& hotkey,
                              const std::shared_ptr<GlobalHotkeyMonitoring>& monitor) {
            if (!hotkey) return std::string(prefix) + ": conflicts with another shortcut";
            if (monitor) return line(prefix, hotkey->normalizedDescription());
            return line(prefix, keyboardCapture_.isAccessibilityTrusted() ? "unavailable" : "requires Accessibility");
        };
        configuredStatus_ = {statusLine(recentPrefix, recent, recentMonitor_),
                             statusLine(currentApplicationPrefix, reverseRecent, currentApplicationMonitor_)};
        // Starts a recovery run for the new monitors. Without registrations or trust it only drops
        // an earlier task.
        recoverKeyboardRouterAfterSessionActivation();
    }

    logRegistration(reason);
    if (hasMonitors()) logDesktopAdvice(input);
    // The retry history starts over with each new registration. The call after it then starts the
    // tries or ends them, depending on whether a monitor was refused.
    refusalSchedule_.reset();
    scheduleRefusalRetry(false, "");
    // Not configuredStatus_ itself: status() adds refusals and the present state of the capture.
    return status();
}

// Works on a copy, so configuredStatus_ keeps the plain text and a refusal disappears from
// status() as soon as it ends.
void GlobalHotkeyCoordinator::logRegistration(const std::string& reason) {
    // A combination another program holds is not registered, though a monitor waits for it to come free.
    auto logged = configuredStatus_;
    if (isRefused(recentMonitor_)) logged.recent = line(recentPrefix, "used by another program");
    if (isRefused(currentApplicationMonitor_)) logged.currentApplication = line(currentApplicationPrefix, "used by another program");
    // The log names the keys as the interface does ("Super+Tab"); the status lines keep the stored text.
    const ShortcutNaming& naming = desktopAdvice_.naming;
    // One monitor that is not refused is enough for "registered". With the recent shortcut refused
    // and the current application's free, the line says "registered" and names the refusal in the
    // recent part.
    logLifecycle_(std::string("Hotkeys ") + (hasRegisteredMonitors() ? "registered" : "inactive") + ": reason=" + reason +
                  "; " + naming.displayLine(logged.recent) + "; " + naming.displayLine(logged.currentApplication));
}

bool GlobalHotkeyCoordinator::hasRefusedMonitors() const {
    const auto all = monitors();
    return std::any_of(all.begin(), all.end(),
                       [](const std::shared_ptr<GlobalHotkeyMonitoring>* monitor) { return isRefused(*monitor); });
}

void GlobalHotkeyCoordinator::keyGrabsMayHaveChanged(const std::string& cause) {
    // Must come first: scheduleRefusalRetry() ends the watch once nothing is refused, and without
    // the watch this line would not be logged.
    sayIfTakenMeanwhile(cause);
    scheduleRefusalRetry(true, cause);
}

void GlobalHotkeyCoordinator::sayIfTakenMeanwhile(const std::string& cause) {
    // Any update of the keyboard's grabs (a hold's keys, a reset of the tap) asks again for a shortcut another program
    // held: one the holder let go just before is taken then, without a try of ours. The user waits for this line all
    // the same.
    if (watchingRefusals_ && !hasRefusedMonitors() && hasRegisteredMonitors())
        logRegistration("another program let go of a shortcut (" + cause + ")");
}

void GlobalHotkeyCoordinator::scheduleRefusalRetry(bool signOfChange, const std::string& cause) {
    // A missing retryRefused is treated like having nothing refused: no timer and no watch.
    if (!keyboardCapture_.retryRefused || !hasRefusedMonitors()) {
        refusalRetry_.cancel();
        refusalRetry_ = {};
        setWatchingRefusals(false);
        return;
    }
    setWatchingRefusals(true);
    const TimeInterval now = executor_.clock().now();
    const TimeInterval due = refusalSchedule_.nextTry(now, signOfChange);
    // A try already on its way at or before then answers this sign too.
    if (isRetryingRefusedShortcuts() && refusalRetryDue_ <= due + 1e-9) return;
    // The pending try, if there is one, comes too late and is replaced. With a try due at 15, a
    // sign that gives 11 moves it forward; with one due at 10, the function has already returned.
    // The small tolerance keeps rounding from replacing a try due at the same time.
    refusalRetry_.cancel();
    refusalRetryDue_ = due;
    // Kept for the log line of the try. A sign answered by a try already pending leaves that try's
    // cause as it was.
    refusalRetryCause_ = signOfChange ? cause : "periodic try";
    refusalRetry_ = executor_.schedule(due - now, [weakSelf = weak_from_this(), generation = registrationGeneration_] {
        auto self = weakSelf.lock();
        if (!self || self->registrationGeneration_ != generation) return;
        // Cleared before the try: otherwise this finished work could still pass for a pending one
        // with an earlier due time, and no further try would be scheduled.
        self->refusalRetry_ = {};
        self->retryRefusedShortcuts(self->refusalRetryCause_);
    });
}

void GlobalHotkeyCoordinator::retryRefusedShortcuts(const std::string& cause) {
    // The refusals may have ended before the timer fired. Then there is nothing to ask for, and
    // the scheduling call closes the watch.
    if (!hasRefusedMonitors()) {
        sayIfTakenMeanwhile(cause);
        return scheduleRefusalRetry(false, "");
    }
    const auto all = monitors();
    std::array<bool, 3> wasRefused{};
    // The state before the try, by position in monitors(). Refused as {true, false, true} before
    // and {true, false, false} after means the third shortcut was taken up, which is enough for
    // the lifecycle line.
    for (std::size_t index = 0; index < all.size(); ++index) wasRefused[index] = isRefused(*all[index]);
    refusalSchedule_.recordTry(executor_.clock().now());
    keyboardCapture_.retryRefused();
    bool taken = false;
    for (std::size_t index = 0; index < all.size(); ++index) taken = taken || (wasRefused[index] && !isRefused(*all[index]));
    // The lifecycle line again, now that the shortcut works: what a user waits for after freeing it.
    if (taken) logRegistration("another program let go of a shortcut (" + cause + ")");
    else logger_.info("A shortcut another program holds is still held (" + cause + ")");
    // Comes last because it may rewrite refusalRetryCause_, which cause refers to when the timer
    // made this call.
    scheduleRefusalRetry(false, "");
}

void GlobalHotkeyCoordinator::setWatchingRefusals(bool watching) {
    // Reports changes only, so repeated scheduling does not ask for the watch again. The flag is
    // set before the callback, so a callback that leads back here finds it up to date.
    if (watching == watchingRefusals_) return;
    watchingRefusals_ = watching;
    if (refusalWatch_) refusalWatch_(watching);
}

bool GlobalHotkeyCoordinator::isRefused(const std::shared_ptr<GlobalHotkeyMonitoring>& monitor) {
    // A missing monitor does not count as refused, so a shortcut that failed to register is not
    // retried by the timer.
    return monitor && monitor->isRefusedByAnotherProgram();
}

bool GlobalHotkeyCoordinator::hasRegisteredMonitors() const {
    const auto all = monitors();
    return std::any_of(all.begin(), all.end(),
                       [](const std::shared_ptr<GlobalHotkeyMonitoring>* monitor) { return *monitor && !isRefused(*monitor); });
}

DesktopShortcutAdvisor::DesktopShortcutFacts GlobalHotkeyCoordinator::desktopFacts() const {
    // A source function that is not set leaves its fact at the default. The backward variant's
    // refusal is not among the facts.
    DesktopShortcutAdvisor::DesktopShortcutFacts facts;
    if (desktopAdvice_.windowManagerName) facts.windowManagerName = desktopAdvice_.windowManagerName();
    facts.recentRefused = isRefused(recentMonitor_);
    facts.reverseRecentRefused = isRefused(currentApplicationMonitor_);
    if (desktopAdvice_.superKeyHeldAlone) facts.superKeyHeldAlone = desktopAdvice_.superKeyHeldAlone();
    return facts;
}

void GlobalHotkeyCoordinator::logDesktopAdvice(const GlobalHotkeyRegistrationInput& input) {
    // The name source doubles as the switch: without it neither the manager nor the advice is
    // logged.
    if (!desktopAdvice_.windowManagerName) return;
    const auto facts = desktopFacts();
    std::string manager = facts.windowManagerName.empty() ? "none" : facts.windowManagerName;
    if (const auto desktop = DesktopShortcutAdvisor::desktopName(facts.windowManagerName)) manager += " (" + *desktop + ")";
    logger_.notice("Window manager: " + manager);
    // One line for each command that frees a key, so that it is copied whole.
    for (const auto& warning : DesktopShortcutAdvisor::warnings(true, input.recentHotkey, input.reverseRecentHotkey, facts)) {
        logger_.notice("Shortcut advice: " + desktopAdvice_.naming.displayText(warning.shortcut) + " " + warning.reason);
        for (const auto& command : warning.commands) logger_.notice("Shortcut advice command: " + command);
        if (!warning.followUp.empty()) logger_.notice("Shortcut advice: " + warning.followUp);
    }
}

std::shared_ptr<GlobalHotkeyMonitoring> GlobalHotkeyCoordinator::registeredMonitor(
    std::uint32_t id, const CarbonHotkey& hotkey, std::function<void(const GlobalHotkeyEventContext&)> action,
    bool armsTextInput) {
    GlobalHotkeyMonitorConfiguration configuration;
    configuration.id = id;
    configuration.armsTextInput = armsTextInput;
    configuration.keyCode = hotkey.keyCode;
    configuration.modifiers = hotkey.modifiers;
    // The generation is read after stop() has raised it, so it belongs to this registration. A
    // handler made at generation 5 drops a late press once the next stop() has made it 6.
    configuration.handler = [weakSelf = weak_from_this(), generation = registrationGeneration_,
                             action = std::move(action)](const GlobalHotkeyEventContext& context) {
        // The locked pointer also keeps the coordinator alive while the action runs.
        auto self = weakSelf.lock();
        if (!self || self->registrationGeneration_ != generation) return;
        if (action) action(context);
    };
    auto monitor = makeMonitor_(std::move(configuration));
    if (!monitor) return nullptr;
    try {
        // A combination another program holds still yields a monitor if this call does not throw;
        // the retry timer works on such monitors.
        monitor->registerHotkey();
        return monitor;
    } catch (const std::exception& error) {
        logger_.error("Could not register hotkey id=" + std::to_string(id) + " " +
                      desktopAdvice_.naming.combinationText(hotkey.keyCode, hotkey.modifiers) + " error=" + error.what());
    }
    // Reached only after a caught exception: the monitor is stopped before it is dropped, and the
    // null result leaves the caller's member empty.
    monitor->stop();
    return nullptr;
}

void GlobalHotkeyCoordinator::stop(const std::string& reason) {
    // Asked before the loop below empties the members, so a stop with nothing to release logs
    // nothing.
    if (hasMonitors()) logLifecycle_("Hotkeys released: reason=" + reason);
    recoveryPending_ = false;
    // Without a stored input the next registerMonitors() registers anew, even with unchanged
    // settings.
    registrationInput_.reset();
    configuredStatus_ = GlobalHotkeyRuntimeStatus{};
    // Raised before the monitors are stopped, so a press or retry that arrives during the teardown
    // is already out of date.
    ++registrationGeneration_;
    routerRecoveryTask_.cancel();
    routerRecoveryTask_ = {};
    refusalRetry_.cancel();
    refusalRetry_ = {};
    setWatchingRefusals(false);
    for (auto* monitor : {&recentMonitor_, &recentBackwardMonitor_, &currentApplicationMonitor_}) {
        if (*monitor) (*monitor)->stop();
        monitor->reset();
    }
}

GlobalHotkeyRuntimeStatus GlobalHotkeyCoordinator::status() const {
    auto status = configuredStatus_;
    auto override = [&](std::string& text, const char* prefix, const std::shared_ptr<GlobalHotkeyMonitoring>& monitor) {
        // Without a monitor the configured text already gives the cause, such as "paused" or a
        // conflict.
        if (!monitor) return;
        // The first matching cause wins. A refused shortcut while the capture is down reads "used
        // by another program".
        if (!keyboardCapture_.isAccessibilityTrusted()) text = line(prefix, "requires Accessibility");
        else if (monitor->isRefusedByAnotherProgram()) text = line(prefix, "used by another program");
        else if (!keyboardCapture_.isCaptureAvailable()) text = line(prefix, "keyboard capture unavailable");
        else if (keyboardCapture_.isSecureInputActive()) text = line(prefix, "paused by another program's keyboard grab");
    };
    override(status.recent, recentPrefix, recentMonitor_);
    override(status.currentApplication, currentApplicationPrefix, currentApplicationMonitor_);
    return status;
}

void GlobalHotkeyCoordinator::ensureKeyboardCapture() {
    // On X11 this is a press of one of our shortcuts that another program's grab took (a manager's binding of the
    // key, an open menu, a locker). A manager that keeps the key does so at every press: said once a run, with its
    // end, not at each press.
    bool secureInput = false;
    if (hasMonitors()) {
        secureInput = keyboardCapture_.isSecureInputActive();
        // Only changes are handled. For the states taken, free, taken, free, the first two log
        // their lines and the last two log nothing, since secureInputReported_ stays set.
        if (secureInput != wasSecureInputActive_) {
            wasSecureInputActive_ = secureInput;
            if (secureInput && !secureInputReported_) {
                secureInputReported_ = true;
                secureInputEndPending_ = true;
                logger_.notice(secureInputActiveLine);
            } else if (!secureInput && secureInputEndPending_) {
                secureInputEndPending_ = false;
                logger_.notice(secureInputEndedLine);
            }
        }
    } else if (wasSecureInputActive_) {
        // The monitors went away while a press was taken. The state is closed here, so the next
        // registration starts from "not taken".
        wasSecureInputActive_ = false;
        if (secureInputEndPending_) logger_.notice(secureInputEndedLine);
        secureInputEndPending_ = false;
    }
    // A window manager that came, went or restarted may have let go of what the one before held. Its name is
    // followed from the display's events, so asking costs nothing.
    if (desktopAdvice_.windowManagerName) {
        const std::string manager = desktopAdvice_.windowManagerName();
        // The first check only stores the name, since there is nothing to compare it with. A name
        // that becomes empty counts as the manager ending, any other change as a new one starting.
        if (lastWindowManager_ && *lastWindowManager_ != manager)
            keyGrabsMayHaveChanged(manager.empty() ? "the window manager ended" : "another window manager started");
        lastWindowManager_ = manager;
    }
    // A recovery needs monitors, registrations and trust, with no run under way and no foreign
    // grab. Given those, either an unfinished earlier recovery or a lost capture starts one.
    if (!hasMonitors() || isRecoveryRunning() || !keyboardCapture_.hasRegistrations() || secureInput ||
        !keyboardCapture_.isAccessibilityTrusted() || !(recoveryPending_ || !keyboardCapture_.isCaptureAvailable()))
        return;
    logger_.error("Global keyboard capture unavailable or recovery pending; recovering");
    recoverKeyboardRouterAfterSessionActivation();
}

void GlobalHotkeyCoordinator::recoverKeyboardRouterAfterSessionActivation() {
    // An earlier run is cancelled first, so a call during a recovery starts over with the full
    // number of tries.
    routerRecoveryTask_.cancel();
    if (!keyboardCapture_.hasRegistrations() || !keyboardCapture_.isAccessibilityTrusted()) {
        routerRecoveryTask_ = {};
        return;
    }
    // Stays set until a try succeeds or stop() clears it.
    recoveryPending_ = true;
    const std::uint64_t token = ++recoveryTaskToken_;
    routerRecoveryTask_ = spawn(executor_, runRecovery(weak_from_this(), token, routerRecoveryAttempts_),
                                {.owner = weak_from_this(), .label = "hot-key capture recovery"});
}

void GlobalHotkeyCoordinator::forgetRecoveryTask(std::uint64_t token) {
    // A newer run may have replaced the caller's. If run 3 is current, a late call from run 2
    // leaves the handle of run 3 alone.
    if (token == recoveryTaskToken_) routerRecoveryTask_ = {};
}

Task<void> GlobalHotkeyCoordinator::runRecovery(std::weak_ptr<GlobalHotkeyCoordinator> weakCoordinator,
                                                std::uint64_t token, int attempts) {
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // The first try runs without a wait. Three attempts therefore pause twice, 2 seconds in
        // all with recoveryRetryDelay at 1.
        if (attempt > 0) {
            // An interrupted sleep only leads to the check below.
            const auto slept = co_await sleepFor(recoveryRetryDelay);
            (void)slept;
        }
        // Checked after the wait, so a run cancelled meanwhile ends without calling recover().
        if (currentStopToken().stop_requested()) co_return;
        // Locked anew for each try and released before the next wait, so a sleeping run does not
        // keep the coordinator alive.
        auto coordinator = weakCoordinator.lock();
        if (!coordinator) co_return;
        if (coordinator->keyboardCapture_.recover()) {
            coordinator->recoveryPending_ = false;
            coordinator->forgetRecoveryTask(token);
            co_return;
        }
    }
    // Every try failed. recoveryPending_ stays true and the handle is dropped, so a later
    // ensureKeyboardCapture() whose other conditions hold starts a new run.
    auto coordinator = weakCoordinator.lock();
    if (!coordinator) co_return;
    coordinator->logger_.error("Global keyboard capture recovery exhausted its retry budget");
    coordinator->forgetRecoveryTask(token);
}

}  // namespace vindrel
