/*
 * Ties the clock, main executor, manual Accessibility executors and desktop to one virtual time
 * and drives them together. Settling repeats rounds until one makes no progress; advancing jumps
 * between due moments and settles after each jump.
 */
#include "SimulatedDesktop/SimulatedWorld.hpp"

#include <algorithm>
#include <stdexcept>

namespace vindrel::test_support {

SimulatedWorld::SimulatedWorld()
    : clock_(std::make_shared<ManualClock>()), executor_(std::make_unique<ManualExecutor>(clock_)),
      desktop_(std::make_shared<SimulatedDesktop>(*executor_)) {
    for (const auto& profile : RegistryAXExecutors::all)
        axExecutors_[std::string(profile.name)] = RegistryBlockingAXExecutor::make(profile, RegistryBlockingAXExecutor::Mode::manual, executor_.get());
}

SimulatedWorld::~SimulatedWorld() {
    // Work still queued on the executors may hold the desktop; drop it before the desktop goes.
    axExecutors_.clear();
}

RegistryBlockingAXExecutor& SimulatedWorld::axExecutor(const std::string& name) {
    auto found = axExecutors_.find(name);
    if (found == axExecutors_.end()) throw std::out_of_range("no Accessibility executor named " + name);
    return *found->second;
}

void SimulatedWorld::settle() {
    // Work from one source can queue work for another, so the loop ends after a round in which
    // nothing counted ran. Work that keeps requeuing itself without time passing would never let
    // it return.
    for (;;) {
        executor_->runUntilIdle();
        std::size_t progress = desktop_->deliverNotifications();
        for (auto& [name, executor] : axExecutors_) progress += executor->runReady();
        if (extraWork) progress += extraWork();
        if (progress == 0) return;
    }
}

void SimulatedWorld::advance(TimeInterval seconds) {
    // A negative duration counts as zero. From time 10, advance(5) with work due at 12 and 20
    // stops at 12, settles, then ends at 15.
    const TimeInterval target = clock_->now() + std::max<TimeInterval>(seconds, 0);
    settle();
    for (;;) {
        std::optional<TimeInterval> next = executor_->nextDueTime();
        if (auto notification = desktop_->nextNotificationTime(); notification && (!next || *notification < *next)) next = notification;
        if (!next || *next > target) break;
        executor_->advance(std::max<TimeInterval>(*next - clock_->now(), 0));
        settle();
    }
    executor_->advance(std::max<TimeInterval>(target - clock_->now(), 0));
    settle();
}

}  // namespace vindrel::test_support
