/*
 * Finds which window of the frontmost application holds focus, commits it through the supplied
 * operations, and prepares a confirmed focus source for a window switcher. Notifications open an
 * observation and start one live read at a time. Two counters judge its answer: the epoch, raised
 * when the source is invalidated, voids the read altogether, while the revision, raised by
 * notifications and identity changes, makes it run again. A preparation waits on such reads and
 * ends in a receipt, a picture of the state it was confirmed in. Later checks compare that receipt
 * with the live state before the switcher relies on it.
 */
#include "VindrelPlatform/Windowing/WindowRegistryFocusCoordinator.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <stop_token>
#include <utility>
#include <vector>

#include "VindrelCore/Domain/Windowing/RegistryWindowFocusVerificationPolicy.hpp"
#include "VindrelCore/Support/LogFormat.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelPlatform/Windowing/RegistryProcessIdentityPolicy.hpp"

namespace vindrel {

namespace {

using Evidence = WindowFocusVerificationEvidence;
using Policy = RegistryWindowFocusVerificationPolicy;

// Built on first use, so no other static object's construction order matters.
const Logger& focusLogger() {
    static const Logger logger("WindowFocus");
    return logger;
}

// How long one observation of an application stays live.
constexpr TimeInterval observationLifetime = 5.0;
// The waits before the first and the second re-read of an unavailable focus.
constexpr std::array<TimeInterval, 2> retryDelays{0.05, 0.15};

// Asked afresh after each suspension or outside call, since a stop can be requested at any time
// while the coroutine runs.
bool isTaskCancelled() { return currentStopToken().stop_requested(); }

// One shared empty map stands in for a null snapshot, so that the code comparing identity maps can
// dereference them without a test.
const WindowRegistryFocusCoordinator::SharedIdentities& noIdentities() {
    static const WindowRegistryFocusCoordinator::SharedIdentities empty = std::make_shared<const RegistryFocusIdentities>();
    return empty;
}

// The read deadline of one focus-read wait of a switcher preparation.
constexpr TimeInterval focusReadDeadline = 0.08;
// A preparation still active this long after it began has no end of its own left: four times the
// switcher's commit deadline, so no normal gesture reaches it.
constexpr TimeInterval preparationLifetime = 2.0;

template <class T, class Render>
std::string optionalText(const std::optional<T>& value, Render render) {
    return value ? render(*value) : std::string("none");
}

// Three decimals, bounded by the buffer: 12.3456 is written as "12.346".
std::string dateText(const Date& date) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", date.secondsSince1970);
    return text;
}

// "[12, 34]"; "[]" when empty.
std::string integerList(const std::vector<std::int64_t>& numbers) {
    std::string text = "[";
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i != 0) text += ", ";
        text += std::to_string(numbers[i]);
    }
    return text + "]";
}

}  // namespace

// The object has to be owned by a shared pointer before a read or preparation starts: both hand
// weak_from_this() to their coroutines, and with an empty weak pointer those end at once without
// doing anything.
std::shared_ptr<WindowRegistryFocusCoordinator> WindowRegistryFocusCoordinator::make(
    std::shared_ptr<WindowActivationRequests> requests, Operations operations, MainExecutor& executor) {
    return std::shared_ptr<WindowRegistryFocusCoordinator>(
        new WindowRegistryFocusCoordinator(std::move(requests), std::move(operations), executor));
}

WindowRegistryFocusCoordinator::WindowRegistryFocusCoordinator(std::shared_ptr<WindowActivationRequests> requests,
                                                               Operations operations, MainExecutor& executor)
    : requests_(std::move(requests)), ops_(std::move(operations)), executor_(executor),
      lastDiscoveryIdentities_(noIdentities()) {
    // The token source, the uptime and the date have fallbacks when left empty. The other
    // operations are called without a test and must be set.
    if (!ops_.makeToken) ops_.makeToken = randomUuidGenerator();
}

WindowRegistryFocusCoordinator::~WindowRegistryFocusCoordinator() = default;

// Observation expiry is both set and compared on this clock, so the two sides must come from the
// same source; a mix would make observations expire at once or not at all.
TimeInterval WindowRegistryFocusCoordinator::uptime() const {
    return ops_.uptime ? ops_.uptime() : executor_.clock().now();
}

// The result is not null. Holding the shared pointer keeps the snapshot alive while a caller
// iterates over it, even if the registry publishes a new one meanwhile.
WindowRegistryFocusCoordinator::SharedIdentities WindowRegistryFocusCoordinator::identities() const {
    auto identities = ops_.identities();
    return identities ? identities : noIdentities();
}

Date WindowRegistryFocusCoordinator::date() const { return ops_.date ? ops_.date() : executor_.clock().date(); }

bool WindowRegistryFocusCoordinator::hasReadTask() const {
    // A read whose frames were dropped unfinished no longer blocks the next one.
    return task_.isValid() && !task_.isFinished();
}

// Ends the current epoch: the receipt, the read and the observation all go. The active preparation
// itself stays; it finds its expected epoch outdated at its next check and then decides whether to
// give up. The revision is left alone, as it only orders reads within the running state.
void WindowRegistryFocusCoordinator::invalidate(const std::string& reason) {
    // Logged before the reset and the increment below, because the line needs the receipt's token
    // and the old epoch.
    if (preparationReceipt_)
        focusLogger().info(
            LogFormat::render("Source receipt cleared receipt=%{public}s rejectReason=epoch cause=%{public}s oldEpoch=%llu",
                              {preparationReceipt_->result.token.uuidString(), reason, epoch_}));
    lastInvalidationReason_ = reason;
    preparationReceipt_.reset();
    // A preparation waiting for the read cancelled below would otherwise sleep until its deadline.
    finishOpeningWaiters();
    ++epoch_;
    task_.cancel();
    task_ = {};
    readingPID_.reset();
    observation_.reset();
    hasPendingFocusNotification_ = false;
}

// Requests a read of the application's focus. With no read running it opens a fresh observation
// and starts one. With one running it only raises the revision and leaves a mark, which stops that
// read at its next check, so that endRead comes back here. An unknown process ends the epoch
// instead.
void WindowRegistryFocusCoordinator::schedule(std::int32_t processIdentifier) {
    const auto application = ops_.application(processIdentifier);
    if (!application) {
        invalidate("observationChanged");
        return;
    }
    // The baseline for identitiesDidChange: only windows registered after this point can count as
    // new there.
    lastDiscoveryIdentities_ = identities();
    // The whole records are compared, not just the process number, so another run of the
    // application under the same number also begins a new epoch.
    if (observation_ && !RegistryProcessIdentityPolicy::matches(observation_->application, *application))
        invalidate("observationChanged");
    ++revision_;
    if (hasReadTask()) {
        // The running read sees the new revision; its end schedules again.
        hasPendingFocusNotification_ = true;
        return;
    }
    // Scheduled at uptime 100, the observation lives until 105 and counts as expired at exactly
    // 105. Its identities stay empty until the read fills them in, and the retry count starts at
    // zero.
    observation_ = Observation{*application, uptime() + observationLifetime, {}, 0};
    startReadIfNeeded(processIdentifier);
}

// The epoch is handed over by value: comparing it with the member later is how the read learns
// that invalidate ran while it was suspended.
void WindowRegistryFocusCoordinator::startReadIfNeeded(std::int32_t processIdentifier) {
    if (hasReadTask()) return;
    readingPID_ = processIdentifier;
    const std::uint64_t epoch = epoch_;
    task_ = spawn(executor_, readFocus(weak_from_this(), processIdentifier, epoch),
                  SpawnOptions{.owner = weak_from_this(), .label = "focus-read"});
}

// Handles an application coming to the front in two parts: first whether this overrides a running
// window activation, then whether the focus state can be kept or must start over. A message for an
// application that is no longer frontmost is stale and dropped.
void WindowRegistryFocusCoordinator::applicationActivated(std::int32_t processIdentifier) {
    const auto frontmost = ops_.frontmostPID();
    if (!frontmost || *frontmost != processIdentifier) return;

    // Without a current request, one whose window has closed but which is still pending is judged
    // by the same rules.
    auto request = requests_->current();
    if (!request) request = requests_->pendingClosedRequest();
    if (request) {
        // The order of the cases matters. With a start in process 10 and a target in 20, and focus
        // changes counting as choices, the arrival of 10 before 20 is ignored, 20 marks the
        // request as seen, and 10 after that supersedes it. A third process, 30, supersedes it
        // even before 20 was seen, unless 30 is the expected hand-back process.
        if (request->item().identity.processIdentifier == processIdentifier) {
            request->hasObservedTargetApplication = true;
        } else if (!requests_->focusChangesAreChoices() && !requests_->keyPressedDuring(*request)) {
            // The window manager's own doing, not a choice: the verification brings the target back.
        } else if (request->hasObservedTargetApplication) {
            requests_->cancelCurrent(WindowActivationCancellationReason::superseded);
        } else if (request->focusHandBackProcessIdentifier == processIdentifier) {
            // The window manager refocusing what stood behind our closing window, before the target came.
        } else if (request->foregroundProcessIdentifierAtStart &&
                   *request->foregroundProcessIdentifierAtStart != processIdentifier) {
            requests_->cancelCurrent(WindowActivationCancellationReason::superseded);
        }
    }

    // Whether the active preparation set out from this very run of the process. If so, the epoch
    // has to survive this activation, since raising it would make the preparation fail its epoch
    // check.
    bool sameSource = false;
    if (activePreparation_ && activePreparation_->sourceApplication &&
        activePreparation_->sourceApplication->processIdentifier == processIdentifier) {
        const auto application = ops_.application(processIdentifier);
        sameSource = application &&
                     RegistryProcessIdentityPolicy::matches(*activePreparation_->sourceApplication, *application);
    }

    // A running read of this process, or a preparation that started from it, is continued by
    // scheduling alone. In the remaining case the old source is dropped first, and a preparation
    // from another application loses its epoch with it.
    if (readingPID_ == processIdentifier) {
        schedule(processIdentifier);
        if (!sameSource) return;
    } else if (sameSource) {
        schedule(processIdentifier);
    } else {
        invalidate("applicationActivated");
        schedule(processIdentifier);
        return;
    }
    // The activation continues the preparation's source: it must see a fresh source from this revision on.
    if (activePreparation_) {
        // This flag keeps reconcileSource from finishing with the fallback; from now on the
        // preparation belongs to the read scheduled above. The minimum revision is taken after
        // schedule raised it, so an answer from an earlier revision cannot confirm the source.
        activePreparation_->requiresFreshSource = true;
        activePreparation_->minimumRevision = revision_;
    }
}

// Reacts to a changed window registry. While an application is observed, changes among its own
// windows cause a new read. Without an observation, a read starts only when the frontmost
// application gained a window next to one that was already known.
void WindowRegistryFocusCoordinator::identitiesDidChange() {
    const SharedIdentities currentShared = identities();
    // Swapped before any early return, so the next call compares with this snapshot and does not
    // report the same windows as new again.
    const SharedIdentities previousShared = std::exchange(lastDiscoveryIdentities_, currentShared);
    const RegistryFocusIdentities& current = *currentShared;
    const RegistryFocusIdentities& previous = *previousShared;

    if (!observation_) {
        // Discovery of the frontmost application's windows.
        const auto frontmost = ops_.frontmostPID();
        if (!frontmost) return;
        const auto application = ops_.application(*frontmost);
        if (!application) return;
        const auto find = [](const RegistryFocusIdentities& map, std::int64_t number) -> const WindowIdentity* {
            const auto found = map.find(number);
            return found == map.end() ? nullptr : &found->second;
        };
        // Looks for one window of the application that was registered before and still is. An
        // empty earlier snapshot has none, so the first discovery of an application's windows does
        // not start a read here.
        const bool hasSurvivingWindow = std::any_of(previous.begin(), previous.end(), [&](const auto& entry) {
            const auto& [number, window] = entry;
            if (!RegistryProcessIdentityPolicy::matches(window, *application)) return false;
            const WindowIdentity* now = find(current, number);
            if (!now || !Policy::sameRegisteredWindow(window, *now) || !window.windowNumber) return false;
            // The map key and the window's own number are looked up separately. In both snapshots
            // the entry under its own number must be the same registered window, or the window
            // does not count as surviving.
            const WindowIdentity* ownBefore = find(previous, *window.windowNumber);
            const WindowIdentity* ownNow = find(current, *window.windowNumber);
            return ownBefore && ownNow && Policy::sameRegisteredWindow(*ownBefore, window) &&
                   Policy::sameRegisteredWindow(*ownNow, window);
        });
        if (!hasSurvivingWindow) return;
        // New means a number missing from the earlier snapshot. A different window under a known
        // number does not count here.
        const bool hasNewWindow = std::any_of(current.begin(), current.end(), [&](const auto& entry) {
            return previous.count(entry.first) == 0 && RegistryProcessIdentityPolicy::matches(entry.second, *application);
        });
        if (!hasNewWindow) return;
        traceDiscoveryInvalidation(previous, current);
        schedule(*frontmost);
        return;
    }

    if (!hasSameForegroundProcess(*observation_)) {
        invalidate("observationChanged");
        return;
    }
    // Narrowed to the observed application, so windows of other applications coming and going
    // cause no reads.
    RegistryFocusIdentities focus = focusIdentities(observation_->application);
    if (focus == observation_->lastIdentities) return;
    const RegistryFocusIdentities& last = observation_->lastIdentities;
    // Windows that only disappeared do not count as a change.
    const bool changed = std::any_of(focus.begin(), focus.end(), [&](const auto& entry) {
        const auto found = last.find(entry.first);
        return found == last.end() || !(found->second == entry.second);
    });
    RegistryFocusIdentities previousFocus = std::exchange(observation_->lastIdentities, focus);
    // An expired observation is revived only by a new or altered window, and then in a new epoch
    // with a full lifetime. Windows that merely disappeared leave it expired.
    if (uptime() >= observation_->expiresAt) {
        if (!changed) return;
        // Copied out first, because invalidate resets the observation this record lives in.
        ApplicationRecord application = observation_->application;
        invalidate("observationChanged");
        observation_ = Observation{std::move(application), uptime() + observationLifetime, focus, 0};
    } else if (changed) {
        // A new or altered window earns the two delayed re-reads again, even if earlier failures
        // used them up.
        observation_->retryCount = 0;
    }
    traceDiscoveryInvalidation(previousFocus, focus);
    // If a read is running, the start below does nothing. The running read sees the moved revision
    // when its answer arrives and repeats itself.
    ++revision_;
    startReadIfNeeded(observation_->application.processIdentifier);
}

// Lists the numbers that vanished, changed or appeared: {1: A, 2: B} against {2: C, 3: D} gives
// [1, 2, 3]. It must run before the caller raises the revision, since it prints the present value
// as old and that value plus one as new.
void WindowRegistryFocusCoordinator::traceDiscoveryInvalidation(const RegistryFocusIdentities& previous,
                                                                const RegistryFocusIdentities& current) const {
    if (!preparationReceipt_) return;
    std::vector<std::int64_t> affected;
    for (const auto& [number, identity] : previous) {
        const auto found = current.find(number);
        if (found == current.end() || !(found->second == identity)) affected.push_back(number);
    }
    for (const auto& [number, identity] : current)
        if (previous.count(number) == 0) affected.push_back(number);
    std::sort(affected.begin(), affected.end());
    focusLogger().info(LogFormat::render(
        "Source receipt observation changed receipt=%{public}s cause=identityDiscovery affectedWindowIDs=%{public}s "
        "oldRevision=%llu newRevision=%llu",
        {preparationReceipt_->result.token.uuidString(), integerList(affected), revision_,
         static_cast<std::uint64_t>(revision_ + 1)}));
}

// Returns a filtered copy. An empty one means that the application has no registered window a
// focus answer could be matched to.
RegistryFocusIdentities WindowRegistryFocusCoordinator::focusIdentities(const ApplicationRecord& application) const {
    RegistryFocusIdentities focus;
    const SharedIdentities all = identities();
    for (const auto& [number, identity] : *all)
        if (RegistryProcessIdentityPolicy::matches(identity, application)) focus.emplace(number, identity);
    return focus;
}

// True only if the observed process is still frontmost and still the same run of it; no frontmost
// process at all answers false.
bool WindowRegistryFocusCoordinator::hasSameForegroundProcess(const Observation& observation) const {
    const auto frontmost = ops_.frontmostPID();
    if (!frontmost || *frontmost != observation.application.processIdentifier) return false;
    const auto application = ops_.application(*frontmost);
    return application && RegistryProcessIdentityPolicy::matches(*application, observation.application);
}

// Checked right before and right after the wait for the reader. It is not a pure question: a
// changed foreground process ends the epoch here, so the observation may be gone when it returns
// false.
bool WindowRegistryFocusCoordinator::readMayGoOn(std::uint64_t epoch) {
    if (hasPendingFocusNotification_ || isTaskCancelled() || epoch_ != epoch || !observation_) return false;
    if (!hasSameForegroundProcess(*observation_)) {
        invalidate("observationChanged");
        return false;
    }
    // An expired observation stays, merely inert.
    return observation_->expiresAt > uptime();
}

// Like readMayGoOn, but a pending notification does not make it fail. After a retry delay the loop
// reaches readMayGoOn anyway, which then ends the read so that endRead can schedule the next one.
bool WindowRegistryFocusCoordinator::isCurrent(std::uint64_t epoch) {
    if (isTaskCancelled() || epoch_ != epoch || !observation_) return false;
    if (!hasSameForegroundProcess(*observation_)) {
        invalidate("observationChanged");
        return false;
    }
    return observation_->expiresAt > uptime();
}

// Two absent anchors are equal, and an absent one differs from a present one. An anchor without a
// window number equals no other present anchor, not even a copy of itself. Equal numbers alone are
// not enough either; the identities must also pass the stability test, for which each is wrapped
// in a one-entry map.
bool WindowRegistryFocusCoordinator::sameAnchor(const std::optional<WindowIdentity>& a,
                                                const std::optional<WindowIdentity>& b) {
    if (!a && !b) return true;
    if (!a || !b) return false;
    if (!a->windowNumber || !b->windowNumber || *a->windowNumber != *b->windowNumber) return false;
    const std::int64_t number = *a->windowNumber;
    return Policy::stableIdentity(number, RegistryFocusIdentities{{number, *a}}, RegistryFocusIdentities{{number, *b}})
        .has_value();
}

// Waits before an unavailable focus is read again and answers whether to do so. The count lives in
// the observation, so it carries over from one pass of the read loop to the next.
Task<bool> WindowRegistryFocusCoordinator::retryUnavailableFocus(std::weak_ptr<WindowRegistryFocusCoordinator> weakSelf,
                                                                 std::uint64_t epoch) {
    TimeInterval delay = 0;
    {
        const auto self = weakSelf.lock();
        // Counts 0 and 1 pick the delays 0.05 and 0.15 seconds; at 2 the read gives up. The test
        // also keeps the index inside the two-entry array.
        if (!self || !self->observation_ || self->observation_->retryCount > 1) co_return false;
        delay = retryDelays[static_cast<std::size_t>(self->observation_->retryCount)];
        ++self->observation_->retryCount;
    }
    const auto slept = co_await sleepFor(delay);
    if (!slept) co_return false;
    // The source may have changed during the sleep, so a finished delay alone does not allow
    // another read.
    const auto self = weakSelf.lock();
    co_return self && self->isCurrent(epoch);
}

// Takes a picture of the state, asks the reader, and commits the answer only if the state still
// matches. A pass is repeated when the revision moved or the focus was unavailable. As long as the
// coordinator exists every exit goes through endRead, which frees the slot for the next read and
// serves notifications that arrived meanwhile.
Task<void> WindowRegistryFocusCoordinator::readFocus(std::weak_ptr<WindowRegistryFocusCoordinator> weakSelf,
                                                     std::int32_t processIdentifier, std::uint64_t epoch) {
    for (;;) {
        {
            const auto self = weakSelf.lock();
            if (!self) co_return;
            // After a plain cancellation endRead clears the slot; if the epoch has moved on, it
            // does nothing, because the state belongs to a newer read.
            if (isTaskCancelled() || self->epoch_ != epoch) {
                self->endRead(processIdentifier, epoch);
                co_return;
            }
        }
        // Notifications already queued on the main thread come first.
        co_await yieldNow();

        std::uint64_t readRevision = 0;
        RegistryFocusIdentities before;
        FocusTime observedAt;
        std::optional<RegistryFocusedBindingContext> binding;
        std::optional<RegistrySourcePreparationContext> sourceContext;
        ApplicationRecord observedApplication;
        std::optional<std::optional<RegistryFocusedWindowSample>> answer;
        Task<std::optional<RegistryFocusedWindowSample>> read;
        {
            const auto self = weakSelf.lock();
            if (!self) co_return;
            if (!self->readMayGoOn(epoch)) {
                self->endRead(processIdentifier, epoch);
                co_return;
            }
            // The revision, application and identities are fixed before the read, so that the
            // answer can be tested against what it was asked for.
            readRevision = self->revision_;
            observedApplication = self->observation_->application;
            before = self->focusIdentities(observedApplication);
            // Stored so that identitiesDidChange compares with what this read started from.
            // Otherwise an unchanged set would look new, raise the revision and repeat the read
            // for nothing.
            self->observation_->lastIdentities = before;
            // The observation is kept on purpose: when the registry learns of a window of this
            // application, identitiesDidChange finds a difference from the empty set and starts
            // the read again.
            if (before.empty()) {
                self->endRead(processIdentifier, epoch);
                co_return;
            }
            // Taken together: the date fills the record, the uptime orders focus.
            observedAt = FocusTime{self->date(), self->uptime()};
            // Both contexts describe the moment before the read. Comparing them with fresh ones
            // afterwards shows whether the element was obtained under conditions that still hold.
            binding = self->ops_.bindingContext();
            sourceContext = usableSourceContext(self->ops_.sourceState());
            // The task is created here but awaited outside this block, so the strong pointer is
            // released first and a slow reader does not keep the coordinator alive.
            read = self->ops_.reader(processIdentifier, self->ops_.provider);
        }
        {
            const auto sample = co_await std::move(read);
            answer.emplace(sample);
        }

        const auto self = weakSelf.lock();
        if (!self) co_return;
        if (!self->readMayGoOn(epoch)) {
            self->endRead(processIdentifier, epoch);
            co_return;
        }
        // A schedule or an identity change came during the read: read again rather than commit it.
        if (self->revision_ != readRevision) continue;

        // The outer optional only says that the wait is over; the inner one is empty when the
        // reader found no focused window.
        const std::optional<RegistryFocusedWindowSample>& sample = *answer;
        std::optional<WindowIdentity> identity;
        bool unavailable = !sample;
        if (sample) {
            // The number must stand for the same window in the snapshot from before the read and
            // in the registry now. A number that passed to another window in between yields no
            // identity.
            identity = Policy::stableIdentity(sample->focus.windowNumber, before, *self->identities());
            // Not, or no longer, a stable registry window of the application.
            if (!identity) {
                self->endRead(processIdentifier, epoch);
                co_return;
            }
            // That application's windows are committed only on its own focused-window answer.
            if (identity->bundleIdentifier == "com.apple.Preview" &&
                sample->focus.evidence != Evidence::accessibilityFocusedWindow)
                unavailable = true;
        }
        // With an unchanged set of windows this gives up after two re-reads. Giving up keeps the
        // observation, so a later identity change can still start a read.
        if (unavailable) {
            auto retry = retryUnavailableFocus(weakSelf, epoch);
            const auto again = co_await std::move(retry);
            if (again) continue;
            if (const auto owner = weakSelf.lock()) owner->endRead(processIdentifier, epoch);
            co_return;
        }

        // Activation arbitration: focus elsewhere than an activation's target. Where focus changes count as choices,
        // it supersedes a confirmed request (before that the read may predate the activation); elsewhere only
        // after the user pressed a key.
        if (const auto request = self->requests_->current(); request && request->item().identity.nodeID != identity->nodeID) {
            const bool chosen = self->requests_->focusChangesAreChoices() ? request->hasConfirmedFocus
                                                                          : self->requests_->keyPressedDuring(*request);
            if (!chosen) {
                // Nothing is committed for a focus the user did not choose. Without an observation
                // endRead also releases the waiting preparations, as no further read is due.
                self->observation_.reset();
                self->endRead(processIdentifier, epoch);
                co_return;
            }
            // The request gives way, and the focus the user chose is then committed like any
            // other.
            self->requests_->cancelCurrent(WindowActivationCancellationReason::superseded);
        }

        // A refused commit ends the read before any element is retained or any preparation is
        // confirmed.
        if (!self->ops_.commit(*identity, observedAt)) {
            self->endRead(processIdentifier, epoch);
            co_return;
        }

        const RegistryAXElementRef& element = sample->element;
        // Weaker evidence is good enough to commit the focus, but only a focused-window answer
        // with a live element for the same number can bind the element or confirm a preparation.
        // The counters are compared again because a call back into this object during the commit
        // would have moved them.
        if (!isTaskCancelled() && self->epoch_ == epoch && self->revision_ == readRevision &&
            sample->focus.evidence == Evidence::accessibilityFocusedWindow && identity->windowNumber &&
            *identity->windowNumber == sample->focus.windowNumber && element && !element->isInvalidated()) {
            if (binding) {
                // An element is kept only if the binding context is the same as before the read;
                // without a context at the start nothing is retained.
                const auto freshBinding = self->ops_.bindingContext();
                if (freshBinding && *freshBinding == *binding) self->ops_.retainFocusedElement(*identity, element, *binding);
            }
            // A copy of the pointer, since ending the preparation below resets the member.
            const auto preparation = self->activePreparation_;
            if (preparation && self->confirmsSource(*preparation, processIdentifier, epoch, readRevision, sourceContext,
                                                    observedApplication, *identity, sample->focus.windowNumber, *element)) {
                // A recovery with an anchor looks for one particular window. Finding another ends
                // the preparation without a result rather than confirming a source it did not
                // start from.
                if (preparation->isRecoveringSourceContext && preparation->recoveryAnchor &&
                    !sameAnchor(preparation->recoveryAnchor, identity)) {
                    // The confirmed window is not the one the recovery set out to find.
                    if (self->activePreparation_ == preparation) {
                        self->activePreparation_.reset();
                        self->preparationReceipt_.reset();
                        preparation->finish(std::nullopt);
                    }
                } else {
                    self->finishPreparation(preparation, WindowSwitcherPreparationOutcome::verifiedSource, element);
                }
            }
        }

        // The observation is fulfilled.
        if (self->epoch_ == epoch && self->revision_ == readRevision && !self->hasPendingFocusNotification_)
            self->observation_.reset();
        focusLogger().debug(LogFormat::render("Confirmed focus pid=%d window=%ld evidence=%{public}s",
                                              {processIdentifier, identity->windowNumber.value_or(-1),
                                               toString(sample->focus.evidence)}));
        // Comes after the observation was dropped, because endRead releases the opening waiters
        // only when no observation is left.
        self->endRead(processIdentifier, epoch);
        co_return;
    }
}

// Decides whether a committed read proves the source of the preparation. The read's own snapshots,
// the preparation's expectations and the live state must all agree; one deviation leaves the
// preparation unconfirmed and still active.
bool WindowRegistryFocusCoordinator::confirmsSource(const RegistrySwitcherPreparation& preparation,
                                                    std::int32_t processIdentifier, std::uint64_t epoch,
                                                    std::uint64_t readRevision,
                                                    const std::optional<RegistrySourcePreparationContext>& context,
                                                    const ApplicationRecord& observedApplication,
                                                    const WindowIdentity& identity, std::int64_t windowNumber,
                                                    const RegistryAXElement& element) {
    if (preparation.expectedEpoch != epoch) return false;
    // With a minimum revision of 8, an answer read at 7 is refused, although it may have arrived
    // after the preparation began.
    if (readRevision < preparation.minimumRevision) return false;
    if (revision_ != readRevision || epoch_ != epoch) return false;
    // Three contexts must be equal: the one the preparation expects, the one from before the read,
    // and the live one. A missing context confirms nothing, even if it is missing on each side.
    if (!context || !preparation.expectedSourceContext || *preparation.expectedSourceContext != *context) return false;
    const auto freshContext = usableSourceContext(ops_.sourceState());
    if (!freshContext || *freshContext != *context) return false;
    if (element.isInvalidated()) return false;
    if (ops_.frontmostPID() != processIdentifier) return false;
    const auto application = ops_.application(processIdentifier);
    if (!application || !RegistryProcessIdentityPolicy::matches(*application, observedApplication) ||
        !RegistryProcessIdentityPolicy::matches(identity, *application))
        return false;
    if (!Policy::stableIdentity(windowNumber, RegistryFocusIdentities{{windowNumber, identity}}, *identities()))
        return false;
    // Asked after the commit, so the committed window must by now be the current anchor.
    if (!sameAnchor(ops_.currentAnchor(), identity)) return false;
    return !ops_.rejectsFocusedSourceEvidence(identity);
}

// Frees the read slot and decides what follows. For an outdated epoch it does nothing, because
// invalidate has already cleared the slot and a newer read may occupy it.
void WindowRegistryFocusCoordinator::endRead(std::int32_t processIdentifier, std::uint64_t epoch) {
    // A newer epoch owns the state.
    if (epoch_ != epoch) return;
    // The handle must be cleared before schedule is called below. This coroutine is still running,
    // so schedule would otherwise take it for a live read, set the pending mark again and start
    // nothing.
    task_ = {};
    readingPID_.reset();
    // Notifications that came during the read are folded into one new read, provided the same
    // process is still in front.
    if (hasPendingFocusNotification_) {
        hasPendingFocusNotification_ = false;
        if (observation_ && hasSameForegroundProcess(*observation_)) {
            schedule(processIdentifier);
        } else {
            invalidate("pendingAfterRead");
        }
    }
    // While an observation is still open, the waiters are kept, since an identity change may yet
    // start another read. Their deadline releases them if none comes.
    if (!hasReadTask() && !observation_) finishOpeningWaiters();
}

// Ends the active preparation, with a receipt if there is an outcome. A preparation that is not
// the active one is ignored, so when several paths race to end it only the first takes effect.
void WindowRegistryFocusCoordinator::finishPreparation(const std::shared_ptr<RegistrySwitcherPreparation>& preparation,
                                                       std::optional<WindowSwitcherPreparationOutcome> outcome,
                                                       RegistryAXElementRef element) {
    if (!preparation || preparation != activePreparation_) return;
    // Cleared before finish is called, so that code resumed by the result finds no active
    // preparation.
    activePreparation_.reset();
    if (!outcome) {
        preparationReceipt_.reset();
        preparation->finish(std::nullopt);
        return;
    }
    const WindowSwitcherPreparationResult result{ops_.makeToken(), *outcome};
    // Records the live state field by field for preparationRejection to compare later. The element
    // is present only for a verified source; the fallback passes null.
    RegistrySwitcherPreparationReceipt receipt;
    receipt.result = result;
    receipt.foregroundPID = ops_.frontmostPID();
    receipt.epoch = epoch_;
    receipt.revision = revision_;
    receipt.context = usableSourceContext(ops_.sourceState());
    receipt.anchor = ops_.currentAnchor();
    if (receipt.foregroundPID) receipt.application = ops_.application(*receipt.foregroundPID);
    receipt.element = std::move(element);
    // Stored before the result is delivered, so the receiver can validate it at once.
    preparationReceipt_ = std::move(receipt);
    preparation->finish(result);
}

void WindowRegistryFocusCoordinator::finishOpeningWaiters() {
    // Moved out before resolving: a waiter that registers a new wait while being resolved then
    // changes the member, not the map being walked. The clear gives the moved-from map a definite
    // state.
    auto waiters = std::move(openingWaiters_);
    openingWaiters_.clear();
    for (auto& [token, waiter] : waiters) waiter.resolve(std::monostate{});
}

// A waiter already registered under the same token is replaced, not resolved here.
void WindowRegistryFocusCoordinator::addOpeningWaiter(const Uuid& token, OpeningWaiter waiter) {
    openingWaiters_.insert_or_assign(token, std::move(waiter));
}

// Releases one wait by its token. The deadline, a cancellation and the end of the read may all
// try; the first removes the entry and the later ones find nothing and get false.
bool WindowRegistryFocusCoordinator::releaseOpeningWaiter(const Uuid& token) {
    const auto found = openingWaiters_.find(token);
    if (found == openingWaiters_.end()) return false;
    const OpeningWaiter waiter = std::move(found->second);
    // Erased before resolving, so a second release during the resolve no longer finds it.
    openingWaiters_.erase(found);
    waiter.resolve(std::monostate{});
    return true;
}

// Only replaces the pointer; it neither finishes the earlier preparation nor starts
// reconcileSource for the new one.
void WindowRegistryFocusCoordinator::setActivePreparation(std::shared_ptr<RegistrySwitcherPreparation> preparation) {
    activePreparation_ = std::move(preparation);
}

void WindowRegistryFocusCoordinator::setPreparationReceipt(std::optional<RegistrySwitcherPreparationReceipt> receipt) {
    preparationReceipt_ = std::move(receipt);
}

// Null becomes the empty map, because identitiesDidChange dereferences this snapshot without a
// test.
void WindowRegistryFocusCoordinator::setLastDiscoveryIdentities(SharedIdentities identities) {
    lastDiscoveryIdentities_ = identities ? std::move(identities) : noIdentities();
}

// Moves only the numbers. Read, observation and receipt stay as they are, so their stored counters
// can be made to disagree with the live ones.
void WindowRegistryFocusCoordinator::setCountersForTesting(std::uint64_t epoch, std::uint64_t revision) {
    epoch_ = epoch;
    revision_ = revision;
}

// Switcher source preparation.

Task<void> WindowRegistryFocusCoordinator::defaultDeadline() {
    // A cancelled sleep counts as the deadline having passed.
    co_await sleepFor(focusReadDeadline);
}

// Asked again after every wait and after progress reports, since the preparation can have been
// replaced, confirmed or cancelled in the meantime.
bool WindowRegistryFocusCoordinator::isLive(const PreparationRef& preparation) const {
    return preparation && activePreparation_ == preparation && !isTaskCancelled();
}

// The handler is the caller's code and may start another preparation or cancel this one, which is
// why the steps that continue after a report test isLive first.
void WindowRegistryFocusCoordinator::report(const PreparationRef& preparation,
                                            WindowSwitcherPreparationPhase phase) const {
    if (isLive(preparation) && preparation->onProgress) preparation->onProgress(phase);
}

// Ends the preparation without a result. The pointer comparison lets a late cancellation or expiry
// of an older preparation pass without touching the newer one.
void WindowRegistryFocusCoordinator::abandonPreparation(const PreparationRef& preparation) {
    if (!preparation || activePreparation_ != preparation) return;
    activePreparation_.reset();
    preparationReceipt_.reset();
    preparation->finish(std::nullopt);
}

// Hands over a weak pointer instead of this, so the waiting coroutine does not depend on the
// coordinator's lifetime.
Task<std::optional<WindowSwitcherPreparationResult>> WindowRegistryFocusCoordinator::prepareForSwitcher(
    PhaseHandler onProgress, Deadline deadline) {
    return prepare(weak_from_this(), std::move(onProgress), std::move(deadline));
}

// Records the source as it is now, starts reconcileSource and waits for one delivered result. The
// wait ends through a confirmed or fallback outcome, a newer preparation, the caller's
// cancellation, the expiry timer, or the coordinator going away. All but the first give no result.
Task<std::optional<WindowSwitcherPreparationResult>> WindowRegistryFocusCoordinator::prepare(
    std::weak_ptr<WindowRegistryFocusCoordinator> weakSelf, PhaseHandler onProgress, Deadline deadline) {
    const std::stop_token stopToken = currentStopToken();
    if (stopToken.stop_requested()) co_return std::nullopt;
    auto self = weakSelf.lock();
    if (!self) co_return std::nullopt;

    // The earlier caller receives none at once; the pointer stays until the new preparation replaces it.
    if (self->activePreparation_) self->activePreparation_->finish(std::nullopt);
    // From here on the result of an earlier preparation is rejected as having no receipt.
    self->preparationReceipt_.reset();
    auto preparation = std::make_shared<RegistrySwitcherPreparation>(std::move(onProgress));
    // The raw state is kept next to the usable context derived from it. A state without a usable
    // context is a case of its own, in which reconcileSource waits for an inventory.
    const auto state = self->ops_.sourceState();
    preparation->sourceBaseline = state;
    preparation->expectedSourceContext = usableSourceContext(state);
    preparation->sourceAnchor = self->ops_.currentAnchor();
    const auto frontmost = self->ops_.frontmostPID();
    const auto application = frontmost ? self->ops_.application(*frontmost) : std::nullopt;
    preparation->sourceApplication = application;
    if (application) {
        // A read or observation of another process, or another run of it, is dropped first.
        if (self->readingPID_ && *self->readingPID_ != application->processIdentifier) {
            self->invalidate("opening");
        } else if (self->observation_ &&
                   !RegistryProcessIdentityPolicy::matches(self->observation_->application, *application)) {
            self->invalidate("opening");
        }
    }
    // Set only when the anchor belongs to the frontmost application. Left empty, a recovery skips
    // the anchor comparison and accepts whichever window the read confirms.
    if (preparation->sourceAnchor && application &&
        RegistryProcessIdentityPolicy::matches(*preparation->sourceAnchor, *application))
        preparation->recoveryAnchor = preparation->sourceAnchor;
    // Taken after the possible invalidate above, which raises the epoch; an earlier value would
    // make the preparation fail its first check.
    preparation->expectedEpoch = self->epoch_;
    self->activePreparation_ = preparation;

    // The caller's cancellation, from any thread, only hands the clean-up to the main thread.
    struct CancellationHandler {
        std::weak_ptr<WindowRegistryFocusCoordinator> coordinator;
        WeakPreparation preparation;
        MainExecutor* executor;
        void operator()() const {
            executor->post([coordinator = coordinator, preparation = preparation] {
                const auto owner = coordinator.lock();
                if (owner) owner->abandonPreparation(preparation.lock());
            });
        }
    };
    const WeakPreparation weakPreparation = preparation;
    std::optional<std::stop_callback<CancellationHandler>> cancellationHandler;
    // If a stop was already requested, the handler runs right here on this thread, and otherwise
    // on the thread that requests it. Posting makes both cases alike. The executor is held as a
    // raw pointer and must outlive the wait.
    cancellationHandler.emplace(stopToken, CancellationHandler{weakSelf, weakPreparation, &self->executor_});

    auto [delivery, completion] = makeOneShot<std::optional<WindowSwitcherPreparationResult>>();
    // Installed before the task is spawned, so that a preparation that ends immediately has
    // somewhere to deliver its result.
    preparation->install(std::move(completion));
    preparation->adoptTask(spawn(self->executor_, reconcileSource(weakSelf, preparation, std::move(deadline)),
                                 SpawnOptions{.owner = weakSelf, .label = "switcher-source-preparation"}));
    // A preparation nothing else ends (it waits for a source that never comes) ends as a cancellation does.
    const ScheduledWork expiry =
        self->executor_.schedule(preparationLifetime, [weakSelf, weakPreparation] {
            const auto owner = weakSelf.lock();
            const auto expired = weakPreparation.lock();
            // The timer belongs to one preparation. If another has become active by then, it must
            // not be ended by the older timer.
            if (!owner || !expired || owner->activePreparation_ != expired) return;
            focusLogger().info(LogFormat::render("Source preparation expired after=%f pending=%{public}s",
                                                 {preparationLifetime,
                                                  expired->requiresFreshSource ? "freshSource" : "read"}));
            owner->abandonPreparation(expired);
        });
    // Only the completion keeps the wait alive, so a coordinator that goes away lets the caller go too.
    preparation.reset();
    self.reset();
    auto wait = std::move(delivery).ignoringCancellation();
    const auto delivered = co_await std::move(wait);
    // Destroying the callback also waits for a handler running on another thread. A clean-up it
    // already posted finds the preparation inactive and does nothing.
    cancellationHandler.reset();
    expiry.cancel();
    // Cancellation wins even over a result that had already been delivered.
    if (stopToken.stop_requested()) co_return std::nullopt;
    // An empty delivery, when the completion went away unanswered, also becomes no result.
    co_return delivered.value_or(std::nullopt);
}

// Walks through the source check, a first read, the re-check of the anchor and, for a closed
// anchor, a second read. It hands out only the fallback or a recovery. A verified source comes
// from readFocus, which finishes the preparation during one of these waits; isLive then fails here
// and the coroutine simply returns.
Task<void> WindowRegistryFocusCoordinator::reconcileSource(std::weak_ptr<WindowRegistryFocusCoordinator> weakSelf,
                                                           PreparationRef preparation, Deadline deadline) {
    using Phase = WindowSwitcherPreparationPhase;
    const auto fallback = WindowSwitcherPreparationOutcome::reconciledFallback;
    std::optional<WindowIdentity> anchor0;
    std::optional<RegistrySourcePreparationContext> context0;
    ApplicationRecord application;
    std::int32_t pid = 0;
    {
        // The source check.
        const auto self = weakSelf.lock();
        if (!self || !self->isLive(preparation)) co_return;
        // Copied, because a recovery may replace the expected context during the waits while the
        // checks below need the original one.
        anchor0 = preparation->sourceAnchor;
        context0 = preparation->expectedSourceContext;
        // With no frontmost application there is no window to read, so the fallback is the answer
        // at once.
        if (!preparation->sourceApplication) {
            self->finishPreparation(preparation, fallback, nullptr);
            co_return;
        }
        application = *preparation->sourceApplication;
        pid = application.processIdentifier;
        if (self->epoch_ != preparation->expectedEpoch || !self->hasSameSource(pid, application, context0)) {
            self->recoverSourceContextOrFinish(preparation);
            co_return;
        }
        // A state exists but is not yet usable, so no read could confirm anything. With no state
        // at all the steps below still run, but confirmsSource demands a context, so the fallback
        // is the best they can reach.
        if (preparation->sourceBaseline && !preparation->expectedSourceContext) {
            // Moves on only through a source context change, a newer preparation or cancellation.
            preparation->requiresFreshSource = true;
            if (self->isLive(preparation)) {
                // Read again because the report or an outside call may have changed it; the
                // request goes out only if the preparation grants the claim for this state.
                const auto state = self->ops_.sourceState();
                if (state && preparation->claimSourceInventoryRequest(*state)) self->ops_.requestSourceInventory();
            }
            co_return;
        }
        self->report(preparation, Phase::readingFocus);
        if (!self->isLive(preparation)) co_return;
    }
    // Returns when the read is done or the deadline has passed, without saying which; the checks
    // below work that out from the state.
    auto firstRead = prepareFocusForSwitcher(weakSelf, deadline, preparation);
    co_await std::move(firstRead);

    RegistryActivationTargetAvailability availability = RegistryActivationTargetAvailability::uncertain;
    std::uint64_t epoch1 = 0;
    Task<RegistryActivationTargetAvailability> recheck;
    {
        // After the first read: the anchor test decides between the fallback and the anchor re-check.
        const auto self = weakSelf.lock();
        if (!self || !self->isLive(preparation)) co_return;
        // The expected epoch was renewed by the read just awaited, so the invalidate it may have
        // caused itself does not count as a change of source.
        if (self->epoch_ != preparation->expectedEpoch || !self->hasSameSource(pid, application, context0)) {
            self->tracePreparationMismatch(Phase::readingFocus, *preparation, pid, application, context0);
            self->recoverSourceContextOrFinish(preparation);
            co_return;
        }
        // A recovery owns the preparation.
        if (preparation->requiresFreshSource) co_return;
        const auto current = self->ops_.currentAnchor();
        // The read confirmed nothing, and without an anchor from both the start and now there is
        // nothing left to check.
        if (!current || !anchor0 || !current->windowNumber) {
            self->finishPreparation(preparation, fallback, nullptr);
            co_return;
        }
        const std::int64_t number = *current->windowNumber;
        // The anchor from the start and the present one must be the same registered window, and it
        // must belong to the source application; otherwise a re-check would judge some other
        // window.
        if (!Policy::stableIdentity(number, RegistryFocusIdentities{{number, *anchor0}},
                                    RegistryFocusIdentities{{number, *current}}) ||
            !RegistryProcessIdentityPolicy::matches(*current, application)) {
            self->finishPreparation(preparation, fallback, nullptr);
            co_return;
        }
        // Remembered separately, so that any invalidate during the re-check shows up as a
        // difference.
        epoch1 = self->epoch_;
        self->report(preparation, Phase::checkingAnchor);
        if (!self->isLive(preparation)) co_return;
        const WeakPreparation weakPreparation = preparation;
        // Both pointers are weak, so a re-check that lingers keeps neither the coordinator nor the
        // preparation alive, and its late reports are dropped.
        PhaseHandler forward = [weakSelf, weakPreparation](Phase phase) {
            const auto owner = weakSelf.lock();
            if (owner) owner->report(weakPreparation.lock(), phase);
        };
        recheck = self->ops_.recheckInvalidatedAnchor(*current, std::move(forward));
    }
    availability = co_await std::move(recheck);

    Task<void> secondRead;
    {
        // After the anchor re-check: only a closed anchor leads to a second read.
        const auto self = weakSelf.lock();
        if (!self || !self->isLive(preparation)) co_return;
        if (self->epoch_ != epoch1 || !self->hasSameSource(pid, application, context0)) {
            self->tracePreparationMismatch(Phase::checkingAnchor, *preparation, pid, application, context0);
            self->recoverSourceContextOrFinish(preparation);
            co_return;
        }
        if (preparation->requiresFreshSource) co_return;
        // An anchor that is still there, or whose state is uncertain, gives no reason to expect a
        // different answer from another read.
        if (availability != RegistryActivationTargetAvailability::closed) {
            self->finishPreparation(preparation, fallback, nullptr);
            co_return;
        }
        self->report(preparation, Phase::refreshingFocus);
        if (!self->isLive(preparation)) co_return;
        secondRead = prepareFocusForSwitcher(weakSelf, deadline, preparation);
    }
    co_await std::move(secondRead);

    // After the second read.
    const auto self = weakSelf.lock();
    if (!self || !self->isLive(preparation)) co_return;
    // Still alive after the second read means that it was not confirmed. If a fresh source is
    // required, the read scheduled for it will end the preparation, so the fallback must not be
    // used here.
    if (self->epoch_ == preparation->expectedEpoch && self->hasSameSource(pid, application, context0)) {
        if (!preparation->requiresFreshSource) self->finishPreparation(preparation, fallback, nullptr);
        co_return;
    }
    self->tracePreparationMismatch(Phase::refreshingFocus, *preparation, pid, application, context0);
    self->recoverSourceContextOrFinish(preparation);
}

// Starts a focus read, or makes a running one repeat, and waits until it ends, the deadline
// passes, the caller cancels or the epoch changes. The answer itself reaches the preparation
// through readFocus, not through this wait.
Task<void> WindowRegistryFocusCoordinator::prepareFocusForSwitcher(std::weak_ptr<WindowRegistryFocusCoordinator> weakSelf,
                                                                   Deadline deadline, PreparationRef preparation) {
    const std::stop_token stopToken = currentStopToken();
    Uuid token;
    std::optional<OneShot<std::monostate>> wait;
    {
        const auto self = weakSelf.lock();
        if (!self || !self->isLive(preparation)) co_return;
        const auto frontmost = self->ops_.frontmostPID();
        if (!frontmost) co_return;
        // A read already running for the frontmost process is kept. In the other cases, including
        // no read at all, a new epoch begins.
        if (!self->readingPID_ || *self->readingPID_ != *frontmost) self->invalidate("opening");
        token = Uuid::random();
        auto [shot, waiter] = makeOneShot<std::monostate>();
        wait.emplace(std::move(shot));
        // Registered after invalidate, which would have released it at once, and before schedule,
        // so that a read that cannot start still ends the wait.
        self->openingWaiters_.insert_or_assign(token, waiter);
        self->schedule(*frontmost);
        // A read counts for the preparation from the revision just started.
        preparation->minimumRevision = self->revision_;
        // Renewed because the invalidate above may have raised the epoch; with the old value
        // confirmsSource would refuse the read's answer.
        preparation->expectedEpoch = self->epoch_;
        spawn(self->executor_, releaseAtDeadline(weakSelf, token, std::move(deadline)),
              SpawnOptions{.owner = weakSelf, .label = "switcher-focus-read-deadline"});
    }
    // The caller's cancellation only hands the release of this wait to the main thread.
    struct CancellationHandler {
        std::weak_ptr<WindowRegistryFocusCoordinator> coordinator;
        Uuid token;
        MainExecutor* executor;
        void operator()() const {
            executor->post([coordinator = coordinator, token = token] {
                if (const auto owner = coordinator.lock()) owner->releaseOpeningWaiter(token);
            });
        }
    };
    std::optional<std::stop_callback<CancellationHandler>> cancellationHandler;
    {
        const auto self = weakSelf.lock();
        if (!self) co_return;
        cancellationHandler.emplace(stopToken, CancellationHandler{weakSelf, token, &self->executor_});
    }
    // Cancellation does not cut this wait short by itself. It goes through the token instead, so
    // the waiter is removed from the map on the way out.
    auto released = std::move(*wait).ignoringCancellation();
    co_await std::move(released);
    cancellationHandler.reset();
}

// Ends only the wait. The read goes on after the deadline and can still commit its focus, and can
// confirm the preparation as long as that is active.
Task<void> WindowRegistryFocusCoordinator::releaseAtDeadline(std::weak_ptr<WindowRegistryFocusCoordinator> weakSelf,
                                                             Uuid token, Deadline deadline) {
    // An empty deadline means the default of 0.08 seconds.
    auto passing = deadline ? deadline() : defaultDeadline();
    co_await std::move(passing);
    // The wait may have ended earlier; then nothing is registered under the token any more.
    if (const auto self = weakSelf.lock()) self->releaseOpeningWaiter(token);
}

// The source is the same if the process is still in front, the usable context is equal and the
// process is the same run. Two missing contexts count as equal here, unlike in confirmsSource.
bool WindowRegistryFocusCoordinator::hasSameSource(std::int32_t processIdentifier, const ApplicationRecord& application,
                                                   const std::optional<RegistrySourcePreparationContext>& context) const {
    if (ops_.frontmostPID() != processIdentifier) return false;
    if (usableSourceContext(ops_.sourceState()) != context) return false;
    const auto record = ops_.application(processIdentifier);
    return record && RegistryProcessIdentityPolicy::matches(application, *record);
}

// Called when the source no longer matches. It either abandons the preparation or turns it into a
// recovery, which waits for a read under the new context.
void WindowRegistryFocusCoordinator::recoverSourceContextOrFinish(const PreparationRef& preparation) {
    if (!isLive(preparation)) return;
    const auto& baseline = preparation->sourceBaseline;
    const auto state = ops_.sourceState();
    const auto frontmost = ops_.frontmostPID();
    const auto canRecover = [&] {
        // An epoch raised since the last expectation means the observed source itself was dropped,
        // and that cannot be recovered.
        if (epoch_ != preparation->expectedEpoch || !baseline || !state) return false;
        // The membership generation is not compared: a transition that kept the desktops is recoverable.
        if (state->context.clientGeneration != baseline->context.clientGeneration ||
            state->context.desktopGeneration != baseline->context.desktopGeneration ||
            state->context.currentSpaceIDs != baseline->context.currentSpaceIDs || state->context.currentSpaceIDs.empty())
            return false;
        const auto& application = preparation->sourceApplication;
        if (!application || frontmost != application->processIdentifier) return false;
        const auto record = ops_.application(*frontmost);
        if (!record || !RegistryProcessIdentityPolicy::matches(*application, *record)) return false;
        // A known anchor must still be current and not rejected as evidence; without one, the
        // process check above has to suffice.
        if (preparation->recoveryAnchor &&
            (!sameAnchor(preparation->recoveryAnchor, ops_.currentAnchor()) ||
             ops_.rejectsFocusedSourceEvidence(*preparation->recoveryAnchor)))
            return false;
        return true;
    };
    if (!canRecover()) {
        traceSourceRecoveryMismatch(*preparation);
        abandonPreparation(preparation);
        return;
    }
    preparation->requiresFreshSource = true;
    preparation->isRecoveringSourceContext = true;
    // A usable context needs one read. If it is the expected one and a minimum revision is set,
    // that read is already due and repeated calls must not restart it. At the maximum value no
    // read could reach the minimum, so one is scheduled.
    if (const auto usable = usableSourceContext(state)) {
        // A read was already scheduled for this context.
        if (preparation->expectedSourceContext == usable &&
            preparation->minimumRevision != std::numeric_limits<std::uint64_t>::max())
            return;
        // Set before the read is scheduled, since confirmsSource compares the read's context with
        // this one.
        preparation->expectedSourceContext = usable;
        report(preparation, WindowSwitcherPreparationPhase::refreshingFocus);
        if (!isLive(preparation)) return;
        // The read just scheduled ends the preparation.
        schedule(*frontmost);
        // Taken after schedule raised the revision: from 4 it went to 5, and a read begun at 4 no
        // longer counts.
        preparation->minimumRevision = revision_;
        return;
    }
    // With no expected context no read can confirm the source. The empty value also tells
    // sourceContextDidChange to come back here on each change until a usable context appears.
    preparation->expectedSourceContext.reset();
    if (isLive(preparation)) {
        const auto fresh = ops_.sourceState();
        if (fresh && preparation->claimSourceInventoryRequest(*fresh)) ops_.requestSourceInventory();
    }
}

// Applies a change of the source state first to the stored receipt, which is void under another
// context, and then to the active preparation, which may recover.
void WindowRegistryFocusCoordinator::sourceContextDidChange() {
    const auto usable = usableSourceContext(ops_.sourceState());
    if (preparationReceipt_ && preparationReceipt_->context != usable) {
        focusLogger().info(LogFormat::render(
            "Source receipt cleared receipt=%{public}s rejectReason=sourceContext oldContext=%{public}s newContext=%{public}s",
            {preparationReceipt_->result.token.uuidString(), describe(preparationReceipt_->context), describe(usable)}));
        preparationReceipt_.reset();
    }
    // Held as a copy: abandoning the preparation resets the member, and the reference passed on
    // below must stay valid throughout.
    const auto preparation = activePreparation_;
    if (!preparation || !preparation->sourceBaseline) return;
    const auto state = ops_.sourceState();
    const auto& baseline = *preparation->sourceBaseline;
    // Recovery is tried when the state is gone, its context or inventory differs from the start,
    // or the preparation is still waiting for a usable context. Otherwise the running read remains
    // valid.
    if (!state || state->context != baseline.context || state->hasCurrentInventory != baseline.hasCurrentInventory ||
        (preparation->requiresFreshSource && !preparation->expectedSourceContext))
        recoverSourceContextOrFinish(preparation);
}

void WindowRegistryFocusCoordinator::tracePreparationMismatch(WindowSwitcherPreparationPhase stage,
                                                              const RegistrySwitcherPreparation& preparation,
                                                              std::int32_t processIdentifier,
                                                              const ApplicationRecord& application,
                                                              const std::optional<RegistrySourcePreparationContext>& context) const {
    // Must run before the recovery, which may change the expected values printed here. The flags
    // mirror the terms of the epoch and hasSameSource checks, so the log shows which of them
    // failed.
    if (!isTracing()) return;
    const auto record = ops_.application(processIdentifier);
    focusLogger().info(LogFormat::render(
        "Source preparation invalidated stage=%{public}s epochStable=%{bool}d contextStable=%{bool}d "
        "foregroundStable=%{bool}d processStable=%{bool}d invalidation=%{public}s",
        {toString(stage), epoch_ == preparation.expectedEpoch, usableSourceContext(ops_.sourceState()) == context,
         ops_.frontmostPID() == processIdentifier,
         record.has_value() && RegistryProcessIdentityPolicy::matches(application, *record), lastInvalidationReason_}));
}

void WindowRegistryFocusCoordinator::traceSourceRecoveryMismatch(const RegistrySwitcherPreparation& preparation) const {
    // Works out the terms of canRecover again, one by one, because that test stops at its first
    // failure while the log shows them all. A change to the conditions there has to be repeated
    // here.
    if (!isTracing()) return;
    const auto& baseline = preparation.sourceBaseline;
    const auto state = ops_.sourceState();
    const bool desktopStable = baseline && state && state->context.clientGeneration == baseline->context.clientGeneration &&
                               state->context.desktopGeneration == baseline->context.desktopGeneration &&
                               state->context.currentSpaceIDs == baseline->context.currentSpaceIDs &&
                               !state->context.currentSpaceIDs.empty();
    const auto& application = preparation.sourceApplication;
    const bool foregroundStable = application && ops_.frontmostPID() == application->processIdentifier;
    bool processStable = false;
    if (application) {
        const auto record = ops_.application(application->processIdentifier);
        processStable = record && RegistryProcessIdentityPolicy::matches(*application, *record);
    }
    const auto& anchor = preparation.recoveryAnchor;
    focusLogger().info(LogFormat::render(
        "Source context recovery rejected epochStable=%{bool}d desktopStable=%{bool}d foregroundStable=%{bool}d "
        "processStable=%{bool}d anchorEstablished=%{bool}d anchorStable=%{bool}d anchorRejected=%{bool}d",
        {preparation.expectedEpoch == epoch_, desktopStable, foregroundStable, processStable, anchor.has_value(),
         !anchor || sameAnchor(anchor, ops_.currentAnchor()), anchor && ops_.rejectsFocusedSourceEvidence(*anchor)}));
}

// Switcher preparation validity checks.

std::optional<WindowRegistryFocusCoordinator::PreparationRejection> WindowRegistryFocusCoordinator::preparationRejection(
    const WindowSwitcherPreparationResult& result) const {
    using Rejection = PreparationRejection;
    // The first failing check names the reason. An invalidate, a new preparation or a changed
    // source context leaves no receipt, and then there is nothing to compare.
    if (!preparationReceipt_) return Rejection::missingReceipt;
    const RegistrySwitcherPreparationReceipt& receipt = *preparationReceipt_;
    // The token ties the caller's result to this receipt, so a result from an earlier preparation
    // fails even if the rest of the state is the same.
    if (receipt.result.token != result.token || receipt.result.outcome != result.outcome) return Rejection::receiptID;
    if (receipt.epoch != epoch_) return Rejection::epoch;
    if (receipt.context != usableSourceContext(ops_.sourceState())) return Rejection::sourceContext;
    if (receipt.foregroundPID != ops_.frontmostPID()) return Rejection::frontmostPID;
    if (!sameAnchor(receipt.anchor, ops_.currentAnchor())) return Rejection::anchor;
    // With no frontmost application at the time and none now, there is no process to compare and
    // the check is skipped.
    if (receipt.foregroundPID) {
        const auto record = ops_.application(*receipt.foregroundPID);
        if (!receipt.application || !record || !RegistryProcessIdentityPolicy::matches(*receipt.application, *record))
            return Rejection::processIdentity;
    }
    // The anchor must still be registered under its number as the same window; being the current
    // anchor is not enough.
    if (receipt.anchor && receipt.anchor->windowNumber) {
        const std::int64_t number = *receipt.anchor->windowNumber;
        if (!Policy::stableIdentity(number, RegistryFocusIdentities{{number, *receipt.anchor}}, *identities()))
            return Rejection::windowIdentity;
    }
    // A fallback receipt carries no element, so these conditions apply to a verified source alone:
    // an anchor, a context, a live element and evidence that is not rejected.
    if (receipt.result.outcome == WindowSwitcherPreparationOutcome::verifiedSource) {
        if (!receipt.anchor || !receipt.context) return Rejection::anchor;
        if (!receipt.element || receipt.element->isInvalidated()) return Rejection::invalidBinding;
        if (ops_.rejectsFocusedSourceEvidence(*receipt.anchor)) return Rejection::sourceUnavailable;
    }
    // Last: a revision answer means every other check passed.
    if (receipt.revision != revision_) return Rejection::revision;
    return std::nullopt;
}

// Silent when the result still holds. Otherwise it logs the receipt's values beside the live ones;
// the receipt may be missing, so each access to it is guarded, and -1 or "none" stands for an
// absent value.
bool WindowRegistryFocusCoordinator::isSwitcherPreparationCurrent(const WindowSwitcherPreparationResult& result) const {
    const auto rejection = preparationRejection(result);
    if (!rejection) return true;
    const auto& receipt = preparationReceipt_;
    const std::string token = result.token.uuidString();
    const auto currentAnchor = ops_.currentAnchor();
    const auto frontmost = ops_.frontmostPID();
    focusLogger().info(LogFormat::render(
        "Source receipt rejected receipt=%{public}s rejectReason=%{public}s oldRevision=%llu newRevision=%llu "
        "oldEpoch=%llu newEpoch=%llu invalidation=%{public}s",
        {token, toString(*rejection), receipt ? receipt->revision : 0, revision_, receipt ? receipt->epoch : 0, epoch_,
         lastInvalidationReason_}));
    const std::optional<std::int64_t> oldAnchorNumber = receipt && receipt->anchor ? receipt->anchor->windowNumber : std::nullopt;
    focusLogger().info(LogFormat::render(
        "Source receipt state receipt=%{public}s storedReceipt=%{public}s outcome=%{public}s oldPID=%d newPID=%d "
        "oldAnchor=%ld newAnchor=%ld oldContext=%{public}s newContext=%{public}s",
        {token, receipt ? receipt->result.token.uuidString() : std::string("none"), toString(result.outcome),
         receipt && receipt->foregroundPID ? *receipt->foregroundPID : -1, frontmost.value_or(-1),
         oldAnchorNumber.value_or(-1), currentAnchor && currentAnchor->windowNumber ? *currentAnchor->windowNumber : -1,
         describe(receipt ? receipt->context : std::nullopt), describe(usableSourceContext(ops_.sourceState()))}));
    // What the registry now holds under the old anchor's number. A node other than the old one
    // shows that the number has passed to a different window.
    std::optional<WindowNodeID> registeredNode;
    if (oldAnchorNumber) {
        const auto all = identities();
        const auto found = all->find(*oldAnchorNumber);
        if (found != all->end()) registeredNode = found->second.nodeID;
    }
    std::optional<Date> newLaunch;
    if (receipt && receipt->foregroundPID) {
        if (const auto record = ops_.application(*receipt->foregroundPID)) newLaunch = record->launchDate;
    }
    const auto nodeText = [](const WindowNodeID& node) { return node.rawValue.uuidString(); };
    focusLogger().info(LogFormat::render(
        "Source receipt identity receipt=%{public}s oldNode=%{public}s registeredNode=%{public}s oldLaunch=%{public}s "
        "newLaunch=%{public}s",
        {token, optionalText(receipt && receipt->anchor ? receipt->anchor->nodeID : std::nullopt, nodeText),
         optionalText(registeredNode, nodeText),
         optionalText(receipt && receipt->application ? receipt->application->launchDate : std::nullopt, dateText),
         optionalText(newLaunch, dateText)}));
    return false;
}

Task<std::optional<WindowSwitcherPreparationResult>> WindowRegistryFocusCoordinator::revalidateSwitcherPreparation(
    WindowSwitcherPreparationResult result) {
    return revalidate(weak_from_this(), result);
}

// Renews a verified result that fails on nothing but its revision, by preparing again and
// accepting the new result only if it confirms the same source. With a receipt at revision 9 and a
// live revision of 10 it tries; any other rejection gives no result.
Task<std::optional<WindowSwitcherPreparationResult>> WindowRegistryFocusCoordinator::revalidate(
    std::weak_ptr<WindowRegistryFocusCoordinator> weakSelf, WindowSwitcherPreparationResult result) {
    std::optional<RegistrySwitcherPreparationReceipt> old;
    Task<std::optional<WindowSwitcherPreparationResult>> preparing;
    {
        const auto self = weakSelf.lock();
        if (!self || self->preparationRejection(result) != PreparationRejection::revision) co_return std::nullopt;
        // Copied, because the new preparation clears the stored receipt as its first step.
        old = self->preparationReceipt_;
        if (!old || old->result.outcome != WindowSwitcherPreparationOutcome::verifiedSource) co_return std::nullopt;
        // Runs without progress reports and with the default read deadline. It is awaited outside
        // this block, so the strong pointer is not held meanwhile.
        preparing = prepare(weakSelf, {}, {});
    }
    const auto fresh = co_await std::move(preparing);
    // A fallback is not enough here, since the old result stood for a verified source.
    if (!fresh || isTaskCancelled() || fresh->outcome != WindowSwitcherPreparationOutcome::verifiedSource)
        co_return std::nullopt;
    const auto self = weakSelf.lock();
    if (!self) co_return std::nullopt;
    const auto& current = self->preparationReceipt_;
    // The stored receipt must belong to the fresh result; another preparation may have replaced or
    // cleared it before this coroutine resumed.
    if (!current || current->result.token != fresh->token ||
        current->result.outcome != WindowSwitcherPreparationOutcome::verifiedSource)
        co_return std::nullopt;
    // The fresh result must confirm the same source.
    if (old->context != current->context || old->foregroundPID != current->foregroundPID || !old->application ||
        !current->application || !RegistryProcessIdentityPolicy::matches(*old->application, *current->application) ||
        !sameAnchor(current->anchor, old->anchor))
        co_return std::nullopt;
    // A last full check against the live state, which may have moved between the delivery of the
    // result and this point.
    if (!self->isSwitcherPreparationCurrent(*fresh)) co_return std::nullopt;
    co_return fresh;
}

}  // namespace vindrel
