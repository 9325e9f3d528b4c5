/*
 * Supplies made-up windows, icons and model calls for tests that work on the switcher's views
 * without a controller. A test makes windows with numberedWindows(), wraps them with dataInput()
 * for the results model, then calls listRecent() or search() to choose what the model lists. The
 * icon source answers from two maps that the test fills.
 */
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Support/SwitcherFixtures.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherResultsModel.hpp"
#include "VindrelPlatform/System/ApplicationIconSource.hpp"

namespace vindrel::qt_test_support {

// Icons by process and by bundle identifier, counting what it was asked.
class FakeIconSource final : public ApplicationIconSource {
public:
    std::map<std::int32_t, ApplicationIconPixels> running;
    std::map<std::string, ApplicationIconLocation> installed;
    int runningRequests = 0;
    int installedRequests = 0;

    std::optional<ApplicationIconPixels> runningApplicationIcon(std::int32_t pid, std::optional<std::int64_t>,
                                                                std::int32_t) override {
        // Counted before the lookup, so a request that finds nothing counts as well.
        ++runningRequests;
        if (auto found = running.find(pid); found != running.end()) return found->second;
        return std::nullopt;
    }
    std::optional<ApplicationIconLocation> installedApplicationIcon(const std::string& bundleIdentifier) override {
        ++installedRequests;
        if (auto found = installed.find(bundleIdentifier); found != installed.end()) return found->second;
        return std::nullopt;
    }
};

inline ApplicationIconPixels solidIcon(std::int32_t side, std::uint32_t argb) {
    // The casts come before the multiplication, so the product is computed in size_t. A side of 2
    // gives 4 pixels.
    return {side, side, std::vector<std::uint32_t>(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), argb)};
}

// `count` windows titled "Window <n>", of applications "App <pid>" with pids 100 + n % applications, most
// recent first.
inline std::vector<WindowItem> numberedWindows(int count, int applications = 3) {
    std::vector<WindowItem> windows;
    // With the default of 3 applications, index 3 gives id 4, "Window 4", recency 9997 and pid 100
    // + 3 % 3 = 100, the same as the first window. applications must not be zero, as it is the
    // divisor.
    for (int index = 0; index < count; ++index) {
        windows.push_back(test_support::switcherWindow(static_cast<std::uint64_t>(index + 1),
                                                       "Window " + std::to_string(index + 1),
                                                       static_cast<std::uint64_t>(10000 - index),
                                                       100 + index % applications));
    }
    return windows;
}

inline SearchWindowDataInput dataInput(std::vector<WindowItem> windows) {
    AppSettings settings = AppSettings::defaults();
    settings.switcherDesktopScope = SwitcherDesktopScope::allDesktops;
    return {settings, test_support::readySnapshot(std::move(windows)), SearchMemory::empty()};
}

inline void listRecent(WindowSwitcherResultsModel& model) {
    // The scope goes in twice, inside the mode and as an argument of its own, and both must be the
    // same.
    const auto scope = RecentPanelScope::allWindows(std::nullopt);
    model.updateResults("", WindowSwitcherMode::recent(scope), scope, std::nullopt, std::nullopt);
}

inline void search(WindowSwitcherResultsModel& model, std::string_view query) {
    // Search has no recent scope, so that argument stays empty.
    model.updateResults(query, WindowSwitcherMode::search(), std::nullopt, std::nullopt, std::nullopt);
}

}  // namespace vindrel::qt_test_support
