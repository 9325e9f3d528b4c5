/*
 * Looks up which process owns a window through its window-server connection and requests that
 * process at the front only if it is the expected one. Each lookup feeds the next: window to owner
 * connection, then connection to pid and to process serial number. A failed or zero answer ends
 * the attempt before the front request.
 */
#include "VindrelPlatform/Windowing/WindowServerTargetActivator.hpp"

#include <cassert>

namespace vindrel {

WindowServerTargetActivator::WindowServerTargetActivator(const std::shared_ptr<FrontProcessLoader>& loader)
    : functions_(loader ? loader->load() : nullptr), mainThread_(std::this_thread::get_id()) {}

bool WindowServerTargetActivator::activate(std::uint32_t windowID, std::int32_t processIdentifier,
                                           const std::function<bool()>& shouldContinue) {
    assert(std::this_thread::get_id() == mainThread_ && "the target activator runs on the main thread");
    if (!functions_) return false;
    const std::int32_t connection = functions_->mainConnectionID();
    if (processIdentifier <= 0 || windowID == 0 || connection == 0) return false;
    // Must hold a callable: an empty std::function throws here.
    if (!shouldContinue()) return false;

    const auto owner = functions_->getWindowOwner(connection, windowID);
    if (owner.status != 0 || owner.value == 0) return false;
    const auto ownerProcess = functions_->connectionGetPID(owner.value);
    if (ownerProcess.status != 0 || ownerProcess.value != processIdentifier) return false;
    const auto serial = functions_->getConnectionPSN(owner.value);
    if (serial.status != 0 || serial.value == ProcessSerialNumber{}) return false;

    // The window may have changed hands while its owner was looked up.
    const auto ownerAgain = functions_->getWindowOwner(connection, windowID);
    // Comparing connections is enough, since the pid and serial above were both read from
    // `owner.value`.
    if (ownerAgain.status != 0 || ownerAgain.value != owner.value) return false;
    if (!shouldContinue()) return false;

    return functions_->setFrontProcessWithOptions(serial.value, windowID, frontProcessOptions) == 0;
}

}  // namespace vindrel
