/*
 * Holds one observer id and a flag for its run-loop state, so repeated adds or removes reach the
 * interface once.
 */
#include "VindrelPlatform/Windowing/RegistryAXObserver.hpp"

#include <utility>

namespace vindrel {

RegistryAXObserver::RegistryAXObserver(std::shared_ptr<AccessibilityInterface> accessibility, AXObserverID value)
    : accessibility_(std::move(accessibility)), value_(value) {}

RegistryAXObserver::~RegistryAXObserver() {
    // Must come before the release, while the id still names a live observer.
    removeFromRunLoop();
    accessibility_->releaseObserver(value_);
}

void RegistryAXObserver::addToRunLoop() {
    if (inRunLoop_) return;
    accessibility_->addObserverToRunLoop(value_);
    inRunLoop_ = true;
}

void RegistryAXObserver::removeFromRunLoop() {
    if (!inRunLoop_) return;
    accessibility_->removeObserverFromRunLoop(value_);
    inRunLoop_ = false;
}

}  // namespace vindrel
