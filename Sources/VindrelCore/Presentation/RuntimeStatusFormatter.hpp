#pragma once

#include <optional>
#include <string>

#include "VindrelCore/Persistence/ApplicationPaths.hpp"
#include "VindrelCore/Presentation/HostPlatformDescription.hpp"
#include "VindrelCore/Presentation/RuntimeStatusReport.hpp"

// The status lines, the six-line tooltip and the developer diagnostics text of a runtime status report.
namespace vindrel::RuntimeStatusFormatter {

std::string accessibilityLine(const RuntimeStatusReport& report, const WindowAccessTerms& terms = {});
std::string windowsLine(const RuntimeStatusReport& report);
std::string displaysLine(const RuntimeStatusReport& report);
std::string recentLine(const RuntimeStatusReport& report);
std::string currentApplicationLine(const RuntimeStatusReport& report);
std::string focusedWindowLine(const RuntimeStatusReport& report);
// Only when both the generation and the native-identity flag are known.
std::optional<std::string> registryLine(const RuntimeStatusReport& report);
std::string windowEngineLine(const RuntimeStatusReport& report);
// Always six lines.
std::string tooltip(const RuntimeStatusReport& report, const WindowAccessTerms& terms = {});
// The system and window-backend lines state the host this build runs on; the storage block comes last
// and only with `paths`.
std::string diagnosticsText(const RuntimeStatusReport& report, const std::optional<ApplicationPaths>& paths,
                            const HostPlatformDescription& host);

}  // namespace vindrel::RuntimeStatusFormatter
