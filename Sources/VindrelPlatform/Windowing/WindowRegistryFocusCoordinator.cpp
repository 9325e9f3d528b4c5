#include "VindrelPlatform/Windowing/WindowRegistryFocusCoordinator.hpp"

#include <algorithm>
#include <array>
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

const Logger& focusLogger() {
    static const Logger logger("WindowFocus");
    return logger;
}

// How long one observation of an application stays live.
constexpr TimeInterval observationLifetime = 5.0;
// The waits before the first and the second re-read of an unavailable focus.
constexpr std::array<TimeInterval, 2> retryDelays{0.05, 0.15};

bool isTaskCancelled() { return currentStopToken().stop_requested(); }

const WindowRegistryFocusCoordinator::SharedIdentities& noIdentities() {
    static const WindowRegistryFocusCoordinator::SharedIdentities empty = std::make_shared<const RegistryFocusIdentities>();
    return empty;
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

std::shared_ptr<WindowRegistryFocusCoordinator> WindowRegistryFocusCoordinator::make(
    std::shared_ptr<WindowActivationRequests> requests, Operations operations, MainExecutor& executor) {
    return std::shared_ptr<WindowRegistryFocusCoordinator>(
        new WindowRegistryFocusCoordinator(std::move(requests), std::move(operations), executor));
}

WindowRegistryFocusCoordinator::WindowRegistryFocusCoordinator(std::shared_ptr<WindowActivationRequests> requests,
                                                               Operations operations, MainExecutor& executor)
    : requests_(std::move(requests)), ops_(std::move(operations)), executor_(executor),
      lastDiscoveryIdentities_(noIdentities()) {
    if (!ops_.makeToken) ops_.makeToken = randomUuidGenerator();
}

WindowRegistryFocusCoordinator::~WindowRegistryFocusCoordinator() = default;

TimeInterval WindowRegistryFocusCoordinator::uptime() const {
    return ops_.uptime ? ops_.uptime() : executor_.clock().now();
}

WindowRegistryFocusCoordinator::SharedIdentities WindowRegistryFocusCoordinator::identities() const {
    auto identities = ops_.identities();
    return identities ? identities : noIdentities();
}

Date WindowRegistryFocusCoordinator::date() const { return ops_.date ? ops_.date() : executor_.clock().date(); }

bool WindowRegistryFocusCoordinator::hasReadTask() const {
    // A read whose frames were dropped unfinished no longer blocks the next one.
    return task_.isValid() && !task_.isFinished();
}

void WindowRegistryFocusCoordinator::invalidate(const std::string& reason) {
    if (preparationReceipt_)
        focusLogger().info(
            LogFormat::render("Source receipt cleared receipt=%{public}s rejectReason=epoch cause=%{public}s oldEpoch=%llu",
                              {preparationReceipt_->result.token.uuidString(), reason, epoch_}));
    lastInvalidationReason_ = reason;
    preparationReceipt_.reset();
    finishOpeningWaiters();
    ++epoch_;
    task_.cancel();
    task_ = {};
    readingPID_.reset();
    observation_.reset();
    hasPendingFocusNotification_ = false;
}

void WindowRegistryFocusCoordinator::schedule(std::int32_t processIdentifier) {
    const auto application = ops_.application(processIdentifier);
    if (!application) {
        invalidate("observationChanged");
        return;
    }
    lastDiscoveryIdentities_ = identities();
    if (observation_ && !RegistryProcessIdentityPolicy::matches(observation_->application, *application))
        invalidate("observationChanged");
    ++revision_;
    if (hasReadTask()) {
        // The running read sees the new revision; its end schedules again.
        hasPendingFocusNotification_ = true;
        return;
    }
    observation_ = Observation{*application, uptime() + observationLifetime, {}, 0};
    startReadIfNeeded(processIdentifier);
}

void WindowRegistryFocusCoordinator::startReadIfNeeded(std::int32_t processIdentifier) {
    if (hasReadTask()) return;
    readingPID_ = processIdentifier;
    const std::uint64_t epoch = epoch_;
    task_ = spawn(executor_, readFocus(weak_from_this(), processIdentifier, epoch),
                  SpawnOptions{.owner = weak_from_this(), .label = "focus-read"});
}

void WindowRegistryFocusCoordinator::applicationActivated(std::int32_t processIdentifier) {
    const auto frontmost = ops_.frontmostPID();
    if (!frontmost || *frontmost != processIdentifier) return;

    auto request = requests_->current();
    if (!request) request = requests_->pendingClosedRequest();
    if (request) {
        if (request->item().identity.processIdentifier == processIdentifier) {
            request->hasObservedTargetApplication = true;
        } else if (request->hasObservedTargetApplication) {
            requests_->cancelCurrent(WindowActivationCancellationReason::superseded);
        } else if (request->foregroundProcessIdentifierAtStart &&
                   *request->foregroundProcessIdentifierAtStart != processIdentifier) {
            requests_->cancelCurrent(WindowActivationCancellationReason::superseded);
        }
    }

    bool sameSource = false;
    if (activePreparation_ && activePreparation_->sourceApplication &&
        activePreparation_->sourceApplication->processIdentifier == processIdentifier) {
        const auto application = ops_.application(processIdentifier);
        sameSource = application &&
                     RegistryProcessIdentityPolicy::matches(*activePreparation_->sourceApplication, *application);
    }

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
        activePreparation_->requiresFreshSource = true;
        activePreparation_->minimumRevision = revision_;
    }
}

void WindowRegistryFocusCoordinator::identitiesDidChange() {
    const SharedIdentities currentShared = identities();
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
        const bool hasSurvivingWindow = std::any_of(previous.begin(), previous.end(), [&](const auto& entry) {
            const auto& [number, window] = entry;
            if (!RegistryProcessIdentityPolicy::matches(window, *application)) return false;
            const WindowIdentity* now = find(current, number);
            if (!now || !Policy::sameRegisteredWindow(window, *now) || !window.windowNumber) return false;
            const WindowIdentity* ownBefore = find(previous, *window.windowNumber);
            const WindowIdentity* ownNow = find(current, *window.windowNumber);
            return ownBefore && ownNow && Policy::sameRegisteredWindow(*ownBefore, window) &&
                   Policy::sameRegisteredWindow(*ownNow, window);
        });
        if (!hasSurvivingWindow) return;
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
    RegistryFocusIdentities focus = focusIdentities(observation_->application);
    if (focus == observation_->lastIdentities) return;
    const RegistryFocusIdentities& last = observation_->lastIdentities;
    // Windows that only disappeared do not count as a change.
    const bool changed = std::any_of(focus.begin(), focus.end(), [&](const auto& entry) {
        const auto found = last.find(entry.first);
        return found == last.end() || !(found->second == entry.second);
    });
    RegistryFocusIdentities previousFocus = std::exchange(observation_->lastIdentities, focus);
    if (uptime() >= observation_->expiresAt) {
        if (!changed) return;
        ApplicationRecord application = observation_->application;
        invalidate("observationChanged");
        observation_ = Observation{std::move(application), uptime() + observationLifetime, focus, 0};
    } else if (changed) {
        observation_->retryCount = 0;
    }
    traceDiscoveryInvalidation(previousFocus, focus);
    ++revision_;
    startReadIfNeeded(observation_->application.processIdentifier);
}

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

RegistryFocusIdentities WindowRegistryFocusCoordinator::focusIdentities(const ApplicationRecord& application) const {
    RegistryFocusIdentities focus;
    const SharedIdentities all = identities();
    for (const auto& [number, identity] : *all)
        if (RegistryProcessIdentityPolicy::matches(identity, application)) focus.emplace(number, identity);
    return focus;
}

bool WindowRegistryFocusCoordinator::hasSameForegroundProcess(const Observation& observation) const {
    const auto frontmost = ops_.frontmostPID();
    if (!frontmost || *frontmost != observation.application.processIdentifier) return false;
    const auto application = ops_.application(*frontmost);
    return application && RegistryProcessIdentityPolicy::matches(*application, observation.application);
}

bool WindowRegistryFocusCoordinator::readMayGoOn(std::uint64_t epoch) {
    if (hasPendingFocusNotification_ || isTaskCancelled() || epoch_ != epoch || !observation_) return false;
    if (!hasSameForegroundProcess(*observation_)) {
        invalidate("observationChanged");
        return false;
    }
    // An expired observation stays, merely inert.
    return observation_->expiresAt > uptime();
}

bool WindowRegistryFocusCoordinator::isCurrent(std::uint64_t epoch) {
    if (isTaskCancelled() || epoch_ != epoch || !observation_) return false;
    if (!hasSameForegroundProcess(*observation_)) {
        invalidate("observationChanged");
        return false;
    }
    return observation_->expiresAt > uptime();
}

bool WindowRegistryFocusCoordinator::sameAnchor(const std::optional<WindowIdentity>& a,
                                                const std::optional<WindowIdentity>& b) {
    if (!a && !b) return true;
    if (!a || !b) return false;
    if (!a->windowNumber || !b->windowNumber || *a->windowNumber != *b->windowNumber) return false;
    const std::int64_t number = *a->windowNumber;
    return Policy::stableIdentity(number, RegistryFocusIdentities{{number, *a}}, RegistryFocusIdentities{{number, *b}})
        .has_value();
}

Task<bool> WindowRegistryFocusCoordinator::retryUnavailableFocus(std::weak_ptr<WindowRegistryFocusCoordinator> weakSelf,
                                                                 std::uint64_t epoch) {
    TimeInterval delay = 0;
    {
        const auto self = weakSelf.lock();
        if (!self || !self->observation_ || self->observation_->retryCount > 1) co_return false;
        delay = retryDelays[static_cast<std::size_t>(self->observation_->retryCount)];
        ++self->observation_->retryCount;
    }
    const auto slept = co_await sleepFor(delay);
    if (!slept) co_return false;
    const auto self = weakSelf.lock();
    co_return self && self->isCurrent(epoch);
}

Task<void> WindowRegistryFocusCoordinator::readFocus(std::weak_ptr<WindowRegistryFocusCoordinator> weakSelf,
                                                     std::int32_t processIdentifier, std::uint64_t epoch) {
    for (;;) {
        {
            const auto self = weakSelf.lock();
            if (!self) co_return;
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
            readRevision = self->revision_;
            observedApplication = self->observation_->application;
            before = self->focusIdentities(observedApplication);
            self->observation_->lastIdentities = before;
            if (before.empty()) {
                self->endRead(processIdentifier, epoch);
                co_return;
            }
            // Taken together: the date fills the record, the uptime orders focus.
            observedAt = FocusTime{self->date(), self->uptime()};
            binding = self->ops_.bindingContext();
            sourceContext = usableSourceContext(self->ops_.sourceState());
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

        const std::optional<RegistryFocusedWindowSample>& sample = *answer;
        std::optional<WindowIdentity> identity;
        bool unavailable = !sample;
        if (sample) {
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
        if (unavailable) {
            auto retry = retryUnavailableFocus(weakSelf, epoch);
            const auto again = co_await std::move(retry);
            if (again) continue;
            if (const auto owner = weakSelf.lock()) owner->endRead(processIdentifier, epoch);
            co_return;
        }

        // Activation arbitration: focus elsewhere than an activation's target.
        if (const auto request = self->requests_->current(); request && request->item().identity.nodeID != identity->nodeID) {
            if (!request->hasConfirmedFocus) {
                self->observation_.reset();
                self->endRead(processIdentifier, epoch);
                co_return;
            }
            self->requests_->cancelCurrent(WindowActivationCancellationReason::superseded);
        }

        if (!self->ops_.commit(*identity, observedAt)) {
            self->endRead(processIdentifier, epoch);
            co_return;
        }

        const RegistryAXElementRef& element = sample->element;
        if (!isTaskCancelled() && self->epoch_ == epoch && self->revision_ == readRevision &&
            sample->focus.evidence == Evidence::accessibilityFocusedWindow && identity->windowNumber &&
            *identity->windowNumber == sample->focus.windowNumber && element && !element->isInvalidated()) {
            if (binding) {
                const auto freshBinding = self->ops_.bindingContext();
                if (freshBinding && *freshBinding == *binding) self->ops_.retainFocusedElement(*identity, element, *binding);
            }
            const auto preparation = self->activePreparation_;
            if (preparation && self->confirmsSource(*preparation, processIdentifier, epoch, readRevision, sourceContext,
                                                    observedApplication, *identity, sample->focus.windowNumber, *element)) {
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
        self->endRead(processIdentifier, epoch);
        co_return;
    }
}

bool WindowRegistryFocusCoordinator::confirmsSource(const RegistrySwitcherPreparation& preparation,
                                                    std::int32_t processIdentifier, std::uint64_t epoch,
                                                    std::uint64_t readRevision,
                                                    const std::optional<RegistrySourcePreparationContext>& context,
                                                    const ApplicationRecord& observedApplication,
                                                    const WindowIdentity& identity, std::int64_t windowNumber,
                                                    const RegistryAXElement& element) {
    if (preparation.expectedEpoch != epoch) return false;
    if (readRevision < preparation.minimumRevision) return false;
    if (revision_ != readRevision || epoch_ != epoch) return false;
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
    if (!sameAnchor(ops_.currentAnchor(), identity)) return false;
    return !ops_.rejectsFocusedSourceEvidence(identity);
}

void WindowRegistryFocusCoordinator::endRead(std::int32_t processIdentifier, std::uint64_t epoch) {
    // A newer epoch owns the state.
    if (epoch_ != epoch) return;
    task_ = {};
    readingPID_.reset();
    if (hasPendingFocusNotification_) {
        hasPendingFocusNotification_ = false;
        if (observation_ && hasSameForegroundProcess(*observation_)) {
            schedule(processIdentifier);
        } else {
            invalidate("pendingAfterRead");
        }
    }
    if (!hasReadTask() && !observation_) finishOpeningWaiters();
}

void WindowRegistryFocusCoordinator::finishPreparation(const std::shared_ptr<RegistrySwitcherPreparation>& preparation,
                                                       std::optional<WindowSwitcherPreparationOutcome> outcome,
                                                       RegistryAXElementRef element) {
    if (!preparation || preparation != activePreparation_) return;
    activePreparation_.reset();
    if (!outcome) {
        preparationReceipt_.reset();
        preparation->finish(std::nullopt);
        return;
    }
    const WindowSwitcherPreparationResult result{ops_.makeToken(), *outcome};
    RegistrySwitcherPreparationReceipt receipt;
    receipt.result = result;
    receipt.foregroundPID = ops_.frontmostPID();
    receipt.epoch = epoch_;
    receipt.revision = revision_;
    receipt.context = usableSourceContext(ops_.sourceState());
    receipt.anchor = ops_.currentAnchor();
    if (receipt.foregroundPID) receipt.application = ops_.application(*receipt.foregroundPID);
    receipt.element = std::move(element);
    preparationReceipt_ = std::move(receipt);
    preparation->finish(result);
}

void WindowRegistryFocusCoordinator::finishOpeningWaiters() {
    auto waiters = std::move(openingWaiters_);
    openingWaiters_.clear();
    for (auto& [token, waiter] : waiters) waiter.resolve(std::monostate{});
}

void WindowRegistryFocusCoordinator::addOpeningWaiter(const Uuid& token, OpeningWaiter waiter) {
    openingWaiters_.insert_or_assign(token, std::move(waiter));
}

bool WindowRegistryFocusCoordinator::releaseOpeningWaiter(const Uuid& token) {
    const auto found = openingWaiters_.find(token);
    if (found == openingWaiters_.end()) return false;
    const OpeningWaiter waiter = std::move(found->second);
    openingWaiters_.erase(found);
    waiter.resolve(std::monostate{});
    return true;
}

void WindowRegistryFocusCoordinator::setActivePreparation(std::shared_ptr<RegistrySwitcherPreparation> preparation) {
    activePreparation_ = std::move(preparation);
}

void WindowRegistryFocusCoordinator::setPreparationReceipt(std::optional<RegistrySwitcherPreparationReceipt> receipt) {
    preparationReceipt_ = std::move(receipt);
}

void WindowRegistryFocusCoordinator::setLastDiscoveryIdentities(SharedIdentities identities) {
    lastDiscoveryIdentities_ = identities ? std::move(identities) : noIdentities();
}

void WindowRegistryFocusCoordinator::setCountersForTesting(std::uint64_t epoch, std::uint64_t revision) {
    epoch_ = epoch;
    revision_ = revision;
}

}  // namespace vindrel
