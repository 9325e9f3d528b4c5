#pragma once

#include <QtWidgets/QWidget>
#include <optional>

#include "VindrelApp/Panels/Shared/PanelVisualStyle.hpp"
#include "VindrelCore/Presentation/WindowListEmptyStateViewPresentation.hpp"

namespace vindrel {

class PanelTextLabel;
class SymbolImageView;

// The orange notice under the switcher's search field that window titles are hidden for want of
// Accessibility. Hidden until configured with a presentation; read by assistive technology as one element.
class PanelPermissionNoticeView final : public QWidget {
public:
    explicit PanelPermissionNoticeView(QWidget* parent = nullptr,
                                       PanelVisualStyle::Surface surface = PanelVisualStyle::Surface::windowSwitcher);

    PanelVisualStyle::Surface surface() const { return surface_; }
    const PanelTextLabel& textLabel() const { return *textLabel_; }
    // Shows the presentation, or hides and empties the notice for none.
    void configure(const std::optional<WindowListPermissionNoticePresentation>& presentation);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOutContents();

    PanelVisualStyle::Surface surface_;
    SymbolImageView* imageView_;
    PanelTextLabel* textLabel_;
};

// A one-pixel separator along the top edge of the view.
class PanelHairlineView final : public QWidget {
public:
    explicit PanelHairlineView(QWidget* parent = nullptr);

    double opacity() const { return opacity_; }
    void setOpacity(double opacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double opacity_ = 0.42;
};

}  // namespace vindrel
