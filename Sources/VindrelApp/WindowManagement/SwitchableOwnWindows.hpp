#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Domain/Windowing/WindowActivationResult.hpp"
#include "VindrelPlatform/System/OwnApplicationInterface.hpp"

namespace vindrel {

// This program's own windows that the window lists show and switch to like any other, brought forward
// directly instead of through the Accessibility interface. Main thread.
class SwitchableOwnWindows {
public:
    // Shows the hidden application without activating it and answers its windows as they stand then.
    using UnhideApplication = std::function<std::vector<OwnWindowInfo>()>;

    // The settings window's title: the product's display name followed by " Settings".
    static const std::string& settingsWindowTitle();
    // The titles of the own windows that may be switched to (the registry's allowed own-window titles).
    static const std::set<std::string>& titles();

    // The own window the item names: same process, a switchable title (the fallback title when the item's
    // is empty) and, when the item has a window number, that number. A hidden application is unhidden only
    // once a candidate exists, before visibility is looked at; a window neither visible nor minimised does
    // not count.
    static std::optional<OwnWindowInfo> matchingWindow(const WindowItem& item, const std::vector<OwnWindowInfo>& windows,
                                                       std::int32_t processIdentifier, bool applicationIsHidden,
                                                       const UnhideApplication& unhideApplication);

    // `isTrusted` is the Accessibility trust check; it only fills the result's flag.
    SwitchableOwnWindows(std::shared_ptr<OwnApplicationInterface> application, std::function<bool()> isTrusted);

    // None when the item is not a window of this process; otherwise the window brought forward (restored
    // when minimised), or the closed-target result when it is no longer there.
    std::optional<WindowActivationResult> activate(const WindowItem& item) const;

private:
    std::shared_ptr<OwnApplicationInterface> application_;
    std::function<bool()> isTrusted_;
};

}  // namespace vindrel
