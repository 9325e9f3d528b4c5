/*
 * Matches a listed item against this process's own windows and brings the match forward through
 * the application interface. activate feeds the current windows, the hidden state and an unhide
 * callback to matchingWindow, which selects without touching the stored interface itself. An item
 * of another process gives no result, so the caller can take its usual path, while an own item
 * without a match gives a closed-target result.
 */
#include "VindrelApp/WindowManagement/SwitchableOwnWindows.hpp"

#include <algorithm>

#include "VindrelCore/Domain/Models/VindrelProduct.hpp"

namespace vindrel {

const std::string& SwitchableOwnWindows::settingsWindowTitle() { return VindrelProduct::settingsWindowTitle(); }

const std::set<std::string>& SwitchableOwnWindows::titles() {
    static const std::set<std::string> titles{settingsWindowTitle()};
    return titles;
}

std::optional<OwnWindowInfo> SwitchableOwnWindows::matchingWindow(const WindowItem& item,
                                                                  const std::vector<OwnWindowInfo>& windows,
                                                                  std::int32_t processIdentifier,
                                                                  bool applicationIsHidden,
                                                                  const UnhideApplication& unhideApplication) {
    if (item.identity.processIdentifier != processIdentifier) return std::nullopt;
    const std::string& title = item.title.empty() ? item.identity.fallbackTitle : item.title;
    if (!titles().contains(title)) return std::nullopt;

    const auto& number = item.identity.windowNumber;
    // Numbers are kept instead of window copies because the list may be read again after unhiding.
    // Without a window number on the item, two windows with the same title both stay candidates,
    // and the first in list order that is visible or minimised wins.
    std::vector<std::uint32_t> candidates;
    for (const auto& window : windows) {
        if (window.title != title) continue;
        if (number && *number != static_cast<std::int64_t>(window.windowNumber)) continue;
        candidates.push_back(window.windowNumber);
    }
    if (candidates.empty()) return std::nullopt;

    // Visibility is read after unhiding: a hidden application's windows only show once it is shown.
    std::vector<OwnWindowInfo> current = windows;
    if (applicationIsHidden && unhideApplication) current = unhideApplication();
    for (const auto candidate : candidates) {
        const auto found = std::find_if(current.begin(), current.end(),
                                        [&](const OwnWindowInfo& window) { return window.windowNumber == candidate; });
        if (found != current.end() && (found->isVisible || found->isMiniaturized)) return *found;
    }
    return std::nullopt;
}

SwitchableOwnWindows::SwitchableOwnWindows(std::shared_ptr<OwnApplicationInterface> application,
                                           std::function<bool()> isTrusted)
    : application_(std::move(application)), isTrusted_(std::move(isTrusted)) {}

std::optional<WindowActivationResult> SwitchableOwnWindows::activate(const WindowItem& item) const {
    if (!application_) return std::nullopt;
    const std::int32_t pid = application_->processIdentifier();
    if (item.identity.processIdentifier != pid) return std::nullopt;

    OwnApplicationInterface& application = *application_;
    const auto window = matchingWindow(item, application.windows(), pid, application.isHidden(), [&application] {
        application.unhideWithoutActivation();
        return application.windows();
    });

    WindowActivationResult result;
    result.accessibilityTrusted = isTrusted_ ? isTrusted_() : false;
    result.item = item;
    // The process already matched above, so no window here means an unlisted title, no window with
    // that title and number, or one that is neither visible nor minimised.
    if (!window) {
        result.failureReason = WindowActivationFailureReason::targetClosed;
        result.message = std::string("The requested ") + VindrelProduct::displayName + " window is no longer available.";
        return result;
    }

    // Every application here takes part in the desktop with its windows, so there is no activation policy to
    // switch to regular first.
    const bool wasMinimized = window->isMiniaturized;
    // Restoring comes first, then the application is activated, then the window is made key, so
    // the key request goes to a restored window.
    if (wasMinimized) application.deminiaturize(window->windowNumber);
    application.activateIgnoringOtherApps();
    application.makeKeyAndOrderFront(window->windowNumber);

    // These fields follow from the calls made above, not from a focus check; the coordinator takes
    // targetWindowFocused as final for own windows.
    result.success = true;
    result.usedApplicationFallback = true;
    result.targetWindowFocused = true;
    result.restoredMinimizedWindow = wasMinimized;
    result.message = "Activated " + window->title + ".";
    return result;
}

}  // namespace vindrel
