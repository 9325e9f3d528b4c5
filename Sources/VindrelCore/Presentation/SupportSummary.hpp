#pragma once

#include <optional>
#include <string>

#include "VindrelCore/Domain/Settings/AppSettings.hpp"
#include "VindrelCore/Persistence/ApplicationPaths.hpp"
#include "VindrelCore/Presentation/HostPlatformDescription.hpp"
#include "VindrelCore/Presentation/LaunchAtLoginPresentation.hpp"

// The plain-text summary of configuration and environment that the user copies for support, and the
// texts of its copy action and alert. It holds no window title and nothing secret; paths appear only
// in developer mode.
namespace vindrel::SupportSummary {

inline constexpr const char* copyActionTitle = "Copy Support Summary";
inline constexpr const char* copiedTitle = "Support Summary Copied";
inline constexpr const char* copyFailedTitle = "Couldn't Copy Support Summary";
inline constexpr const char* emailSupportActionTitle = "Email Support";

const std::string& copiedDetail();
std::string copyFailedDetail();

std::string text(const AppSettings& settings, const ApplicationPaths& paths, bool accessibilityTrusted,
                 const std::optional<LaunchAtLoginSystemStatus>& launchAtLoginSystemStatus,
                 const HostPlatformDescription& host, const std::string& version);

}  // namespace vindrel::SupportSummary
