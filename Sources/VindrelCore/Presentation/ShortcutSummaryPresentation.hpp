#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "VindrelCore/Domain/Settings/AppSettings.hpp"
#include "VindrelCore/Domain/Shortcuts/DesktopShortcutAdvisor.hpp"
#include "VindrelCore/Presentation/HostPlatformDescription.hpp"
#include "VindrelCore/Support/Hashing.hpp"

namespace vindrel {

// The "Keyboard shortcuts" section of the About and welcome windows and its footnote.
struct ShortcutSummaryPresentation {
    std::string sectionTitle;
    std::string footnote;
    // The footnote's tooltip; present only with warnings (the footnote itself serves otherwise).
    std::optional<std::string> footnoteDetail;
    // The footnote reports a conflict with desktop shortcuts and is drawn as a warning.
    bool footnoteShowsWarning = false;

    // A warning names its shortcut as `naming` does.
    static ShortcutSummaryPresentation current(const AppSettings& settings, const ShortcutNaming& naming = {});
    // On a desktop that is known: a shortcut that does not reach the application says so first (it is no
    // success), and the coexistence warnings are those of the window manager in use.
    static ShortcutSummaryPresentation current(const AppSettings& settings, const ShortcutNaming& naming,
                                               const DesktopShortcutAdvisor::DesktopShortcutFacts& facts);
    // Both stored texts normalize to the defaults; a text that does not parse is compared untrimmed.
    static bool usesRecommendedDefaultShortcuts(const AppSettings& settings);

    bool operator==(const ShortcutSummaryPresentation&) const = default;
};

}  // namespace vindrel

template <>
struct std::hash<vindrel::ShortcutSummaryPresentation> {
    std::size_t operator()(const vindrel::ShortcutSummaryPresentation& value) const {
        return vindrel::hashValues(value.sectionTitle, value.footnote, value.footnoteDetail, value.footnoteShowsWarning);
    }
};
