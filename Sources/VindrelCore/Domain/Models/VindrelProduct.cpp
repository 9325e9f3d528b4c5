/*
 * Derives the product's identifiers and window title from the build's constants and the main
 * bundle.
 */
#include "VindrelCore/Domain/Models/VindrelProduct.hpp"

#include "VindrelCore/BuildConfiguration.hpp"
#include "VindrelCore/Domain/Models/MainBundle.hpp"

namespace vindrel {

std::string VindrelProduct::productionBundleIdentifier() { return build::productionBundleIdentifier; }

std::string VindrelProduct::developmentBundleIdentifier() { return productionBundleIdentifier() + ".dev"; }

std::string VindrelProduct::supportEmailAddress() { return build::supportEmailAddress; }

std::string VindrelProduct::runtimeBundleIdentifier() {
    // Normally the built identifier; absent only under an override that has none.
    auto identifier = MainBundle::currentIdentifier();
    return identifier ? *identifier : developmentBundleIdentifier();
}

std::string VindrelProduct::loggingSubsystem() { return runtimeBundleIdentifier(); }

const std::string& VindrelProduct::settingsWindowTitle() {
    // Built once on first use, so the returned reference stays valid for later callers.
    static const std::string title = std::string(displayName) + " Settings";
    return title;
}

}  // namespace vindrel
