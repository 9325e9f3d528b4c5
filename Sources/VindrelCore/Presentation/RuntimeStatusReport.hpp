#pragma once

#include <cstdint>
#include <optional>

#include "VindrelCore/Domain/Models/FrontmostApplicationResolver.hpp"
#include "VindrelCore/Domain/Models/WindowEngineStatus.hpp"
#include "VindrelCore/Domain/Models/WindowIndexSnapshot.hpp"
#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Support/Date.hpp"

namespace vindrel {

// What the application sees at one moment. It counts exactly the windows it is given: the caller
// narrows the snapshot (ignore rules, own windows) before building it.
struct RuntimeStatusReport {
    Date generatedAt;
    bool accessibilityTrusted = false;
    std::int64_t totalWindows = 0;
    // A title of blanks counts as titled: the stored title is tested unchanged.
    std::int64_t windowsWithTitles = 0;
    std::int64_t windowsWithoutTitles = 0;
    // The next three are independent: one window may be counted in each.
    std::int64_t minimizedWindows = 0;
    std::int64_t hiddenApplicationWindows = 0;
    std::int64_t offScreenWindows = 0;
    std::int64_t displayCount = 0;
    std::int64_t windowsWithDisplay = 0;
    std::int64_t windowsWithoutDisplay = 0;
    // Activity-ledger entries; unrelated to the window count.
    std::int64_t recentWindowCount = 0;
    std::optional<std::uint64_t> registryGeneration;
    std::optional<bool> nativeWindowIdentityAvailable;
    WindowEngineStatus windowEngineStatus;
    std::optional<std::int64_t> windowEngineResolvedSymbolCount;
    std::optional<std::int64_t> windowEngineSubscribedWindowCount;
    std::optional<std::int64_t> windowEngineEventProfileMajorVersion;
    bool windowEngineUsesRuntimeEventProbe = false;
    std::optional<Date> windowEngineLastSuccessfulInventoryAt;
    std::optional<Date> windowEngineLastEventAt;
    std::optional<FrontmostApplicationInfo> currentApplication;
    std::optional<WindowItem> focusedWindow;

    RuntimeStatusReport(const WindowIndexSnapshot& snapshot, std::int64_t theRecentWindowCount,
                        std::optional<FrontmostApplicationInfo> theCurrentApplication,
                        std::optional<WindowItem> theFocusedWindow, std::optional<std::uint64_t> theRegistryGeneration,
                        std::optional<bool> theNativeWindowIdentityAvailable,
                        std::optional<std::int64_t> theWindowEngineResolvedSymbolCount,
                        std::optional<std::int64_t> theWindowEngineSubscribedWindowCount,
                        std::optional<std::int64_t> theWindowEngineEventProfileMajorVersion,
                        bool theWindowEngineUsesRuntimeEventProbe,
                        std::optional<Date> theWindowEngineLastSuccessfulInventoryAt,
                        std::optional<Date> theWindowEngineLastEventAt);

    bool operator==(const RuntimeStatusReport&) const = default;
};

}  // namespace vindrel
