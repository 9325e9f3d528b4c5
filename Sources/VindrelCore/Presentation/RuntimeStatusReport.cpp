/*
 * Builds the report from a window snapshot plus values the caller already holds. The initializer
 * list copies the snapshot's own facts and takes over the arguments; one pass over the windows
 * then fills the counters.
 */
#include "VindrelCore/Presentation/RuntimeStatusReport.hpp"

#include <utility>

namespace vindrel {

// The window counters are missing from the initializer list on purpose of the tally: their
// in-class initializers set them to 0 before the body runs, and the loop relies on that. The
// application and window arguments are taken by value and moved into place.
RuntimeStatusReport::RuntimeStatusReport(const WindowIndexSnapshot& snapshot, std::int64_t theRecentWindowCount,
                                         std::optional<FrontmostApplicationInfo> theCurrentApplication,
                                         std::optional<WindowItem> theFocusedWindow,
                                         std::optional<std::uint64_t> theRegistryGeneration,
                                         std::optional<bool> theNativeWindowIdentityAvailable,
                                         std::optional<std::int64_t> theWindowEngineResolvedSymbolCount,
                                         std::optional<std::int64_t> theWindowEngineSubscribedWindowCount,
                                         std::optional<std::int64_t> theWindowEngineEventProfileMajorVersion,
                                         bool theWindowEngineUsesRuntimeEventProbe,
                                         std::optional<Date> theWindowEngineLastSuccessfulInventoryAt,
                                         std::optional<Date> theWindowEngineLastEventAt)
    : generatedAt(snapshot.generatedAt),
      accessibilityTrusted(snapshot.accessibilityTrusted),
      totalWindows(static_cast<std::int64_t>(snapshot.windows.size())),
      displayCount(static_cast<std::int64_t>(snapshot.displays.size())),
      recentWindowCount(theRecentWindowCount),
      registryGeneration(theRegistryGeneration),
      nativeWindowIdentityAvailable(theNativeWindowIdentityAvailable),
      windowEngineStatus(snapshot.windowEngineStatus),
      windowEngineResolvedSymbolCount(theWindowEngineResolvedSymbolCount),
      windowEngineSubscribedWindowCount(theWindowEngineSubscribedWindowCount),
      windowEngineEventProfileMajorVersion(theWindowEngineEventProfileMajorVersion),
      windowEngineUsesRuntimeEventProbe(theWindowEngineUsesRuntimeEventProbe),
      windowEngineLastSuccessfulInventoryAt(theWindowEngineLastSuccessfulInventoryAt),
      windowEngineLastEventAt(theWindowEngineLastEventAt),
      currentApplication(std::move(theCurrentApplication)),
      focusedWindow(std::move(theFocusedWindow)) {
    for (const auto& window : snapshot.windows) {
        // The conditional yields the counter itself, not a copy, so exactly one of the pair grows
        // per window. Hence titled plus untitled equals totalWindows, and the display pair below
        // adds up the same way. An untitled, minimized, off-screen window without a display raises
        // four counters.
        ++(window.title.empty() ? windowsWithoutTitles : windowsWithTitles);
        if (window.isMinimized) ++minimizedWindows;
        if (window.isHidden) ++hiddenApplicationWindows;
        if (!window.isOnScreen) ++offScreenWindows;
        ++(window.display ? windowsWithDisplay : windowsWithoutDisplay);
    }
}

}  // namespace vindrel
