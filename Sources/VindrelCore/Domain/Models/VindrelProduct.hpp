#pragma once

#include <string>

namespace vindrel {

// The product's names and identifiers.
struct VindrelProduct {
    static constexpr const char* displayName = "Vindrel";
    static constexpr const char* technicalName = "vindrel";
    static constexpr const char* updateChannelDefaultsKey = "VDUpdateChannel";
    static constexpr const char* canaryUpdateChannel = "canary";

    static std::string productionBundleIdentifier();
    static std::string developmentBundleIdentifier();
    static std::string supportEmailAddress();
    // Read from the main bundle on every call; the development identifier when the bundle has none.
    static std::string runtimeBundleIdentifier();
    static std::string loggingSubsystem();
    // The settings window's title: the display name followed by " Settings". The window lists and the
    // activation of our own windows match windows by it, so it is spelled in this one place.
    static const std::string& settingsWindowTitle();
};

}  // namespace vindrel
