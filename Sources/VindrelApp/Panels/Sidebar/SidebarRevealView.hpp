#pragma once

#include <QtCore/QSizeF>
#include <QtWidgets/QWidget>
#include <optional>

#include "VindrelCore/Domain/Settings/SettingsEnumerations.hpp"

namespace vindrel {

// The sidebar's root view: while the panel changes width it keeps its one child, the panel surface, laid
// out at full size and only moves it, so an opening sidebar is uncovered rather than laid out again on
// every frame. At the right edge the content hugs the right side (the screen edge) unless the leading icon
// column is to stay in view; at the left edge it always hugs the left side. A 1-pixel strip or a collapsed
// height never shrinks the layout. No layout manager: the child is placed on every resize.
class SidebarRevealView final : public QWidget {
public:
    static constexpr double minimumLayoutWidth = 180;
    static constexpr double minimumLayoutHeight = 16;

    // Takes the content as its only child, at the content's current size.
    explicit SidebarRevealView(QWidget* content, QWidget* parent = nullptr);

    QWidget& content() const { return *content_; }
    std::optional<double> revealWidth() const { return revealWidth_; }
    SidebarScreenEdge edge() const { return edge_; }
    QSizeF layoutSize() const { return layoutSize_; }
    bool keepsLeadingContentVisible() const { return keepsLeadingContentVisible_; }

    void positionContent();
    // The widest width asked for during one animation is kept until it ends.
    void beginReveal(double width, SidebarScreenEdge edge, bool keepsLeadingContentVisible);
    void endReveal();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* content_;
    std::optional<double> revealWidth_;
    SidebarScreenEdge edge_ = SidebarScreenEdge::right;
    QSizeF layoutSize_;
    bool keepsLeadingContentVisible_ = false;
};

}  // namespace vindrel
