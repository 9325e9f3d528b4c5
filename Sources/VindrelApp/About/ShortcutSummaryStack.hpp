#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "VindrelCore/Domain/Settings/AppSettings.hpp"
#include "VindrelCore/Domain/Shortcuts/DesktopShortcutAdvisor.hpp"
#include "VindrelCore/Presentation/ShortcutSummaryPresentation.hpp"
#include "VindrelCore/Presentation/HostPlatformDescription.hpp"

class QWidget;

namespace vindrel {

class PanelTextLabel;
class ShortcutSummaryRowView;

// The "Keyboard shortcuts" block the About and welcome windows share: a section title, one row for each
// shortcut with aligned titles, and a footnote in orange when the shortcuts replace common ones.
struct ShortcutSummaryStack {
    struct Style {
        int footnoteMaximumLines = 2;
        int footnoteWidth = 420;
        // Decorative in the welcome window: its rows announce themselves.
        bool titleHiddenFromAccessibility = false;
    };

    QWidget* stack = nullptr;
    PanelTextLabel* title = nullptr;
    std::vector<ShortcutSummaryRowView*> rows;
    PanelTextLabel* footnote = nullptr;

    // The rows show each shortcut as `naming` names its keys; with the desktop's facts the footnote says first
    // which shortcut does not reach the application there.
    static ShortcutSummaryStack make(const AppSettings& settings, const Style& style, QWidget* parent,
                                     const ShortcutNaming& naming = {},
                                     const DesktopShortcutAdvisor::DesktopShortcutFacts* facts = nullptr);
    // Shows the footnote of `presentation` (its text, colour, help and accessibility texts).
    void showFootnote(const ShortcutSummaryPresentation& presentation) const;
};

// The one-line description of the product, naming the family of systems it runs on ("Linux").
std::string productDescription(std::string_view platformName);

}  // namespace vindrel
