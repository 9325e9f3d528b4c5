#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "VindrelCore/Domain/Models/DisplayInfo.hpp"
#include "VindrelCore/Domain/Models/WindowFrame.hpp"
#include "VindrelCore/Domain/Models/WindowIdentity.hpp"
#include "VindrelCore/Domain/Models/WindowItemSource.hpp"
#include "VindrelCore/Domain/Models/WindowPresentationState.hpp"
#include "VindrelCore/Support/Date.hpp"

namespace vindrel {

// One window as every list shows it. The record enforces no relation between its fields.
struct WindowItem {
    WindowIdentity identity;
    std::string applicationName;
    std::string title;
    std::optional<WindowFrame> frame;
    std::optional<DisplayInfo> display;
    WindowItemSource source = WindowItemSource::unknown;
    bool isMinimized = false;
    bool isHidden = false;
    bool isOnScreen = true;
    std::set<std::uint64_t> spaceIDs;
    bool isOnCurrentSpace = true;
    WindowPresentationState presentationState = WindowPresentationState::ordinary;
    Date lastSeenAt = Date::distantPast();
    std::optional<Date> lastFocusedAt;
    // Larger is more recent.
    std::optional<std::uint64_t> focusSequence;
    std::optional<std::uint64_t> discoverySequence;

    bool operator==(const WindowItem& other) const;

    Json toJson(const JsonCoding& coding) const;
    // Missing keys take the reading defaults; a missing "isOnCurrentSpace" follows "isOnScreen".
    static WindowItem fromJson(const JsonDecoder& decoder);
};

}  // namespace vindrel
