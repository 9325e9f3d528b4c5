#pragma once

#include <string>

namespace vindrel {

// The fixed texts of the settings section that keeps windows out of every list.
struct WindowRulesPresentation {
    std::string sectionTitle;
    std::string ignoredAppsLabel;
    std::string ignoredAppsHelp;
    std::string ignoredWindowTitlesLabel;
    std::string ignoredWindowTitlesHelp;

    // Built once, on first use; safe to read from any thread.
    static const WindowRulesPresentation& current();

    bool operator==(const WindowRulesPresentation&) const = default;
};

}  // namespace vindrel
