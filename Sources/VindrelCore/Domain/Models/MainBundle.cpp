/*
 * Supplies the running program's bundle data, from an override when one is set and otherwise from
 * the build's constants. The override is shared state, read and replaced under one mutex.
 */
#include "VindrelCore/Domain/Models/MainBundle.hpp"

#include <mutex>

#include "VindrelCore/BuildConfiguration.hpp"
#include "VindrelCore/Domain/Models/VindrelProduct.hpp"

namespace vindrel::MainBundle {
namespace {
std::mutex overrideMutex;
std::optional<BundleInfo>& overrideSlot() {
    static std::optional<BundleInfo> slot;
    return slot;
}
}  // namespace

namespace {
std::string builtIdentifier() {
    return build::developmentBuild ? VindrelProduct::developmentBundleIdentifier()
                                   : VindrelProduct::productionBundleIdentifier();
}
}  // namespace

std::optional<std::string> currentIdentifier() {
    {
        std::lock_guard lock(overrideMutex);
        // An override without an identifier yields none here; the built identifier does not fill
        // the gap, which keeps this in step with current().
        if (overrideSlot()) return overrideSlot()->bundleIdentifier;
    }
    return builtIdentifier();
}

BundleInfo current() {
    {
        std::lock_guard lock(overrideMutex);
        // The copy is made while the lock is held, so setOverride cannot replace the value midway.
        if (overrideSlot()) return *overrideSlot();
    }
    BundleInfo bundle;
    bundle.bundleIdentifier = builtIdentifier();
    bundle.infoDictionary = Json{{"CFBundleShortVersionString", build::shortVersion},
                                 {"CFBundleVersion", build::buildNumber},
                                 {"CFBundleIdentifier", *bundle.bundleIdentifier}};
    return bundle;
}

void setOverride(std::optional<BundleInfo> bundle) {
    std::lock_guard lock(overrideMutex);
    overrideSlot() = std::move(bundle);
}

}  // namespace vindrel::MainBundle
