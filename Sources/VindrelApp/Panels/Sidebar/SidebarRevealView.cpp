/*
 * Places one child widget inside a view whose size may lag behind or run ahead of the child's
 * layout. The three entry points, a resize, `beginReveal` and `endReveal`, change at most the
 * reveal state and then call `positionContent`, which derives the child's frame from that state
 * and the view's size.
 */
#include "VindrelApp/Panels/Sidebar/SidebarRevealView.hpp"

#include <QtGui/QResizeEvent>
#include <algorithm>
#include <cmath>

namespace vindrel {

SidebarRevealView::SidebarRevealView(QWidget* content, QWidget* parent)
    : QWidget(parent),
      content_(content),
      layoutSize_(std::max(minimumLayoutWidth, static_cast<double>(content->width())),
                  std::max(minimumLayoutHeight, static_cast<double>(content->height()))) {
    resize(content->size());
    content->setParent(this);
    // Qt holds back the resize event of a hidden widget until it is shown, so the first placement
    // is made directly.
    positionContent();
}

void SidebarRevealView::positionContent() {
    const double width = revealWidth_.value_or(static_cast<double>(this->width()));
    if (width > 1) layoutSize_.setWidth(width);
    if (height() >= minimumLayoutHeight) layoutSize_.setHeight(height());
    const bool hugsRightSide = edge_ == SidebarScreenEdge::right && !keepsLeadingContentVisible_;
    // With a view 100 wide and a layout 300 wide, x is -200: the child's right 100 pixels show.
    const double x = hugsRightSide ? this->width() - layoutSize_.width() : 0;
    const QRect frame(static_cast<int>(std::lround(x)), 0, static_cast<int>(std::lround(layoutSize_.width())),
                      static_cast<int>(std::lround(layoutSize_.height())));
    if (content_->geometry() != frame) content_->setGeometry(frame);
}

void SidebarRevealView::beginReveal(double width, SidebarScreenEdge edge, bool keepsLeadingContentVisible) {
    revealWidth_ = std::max(width, revealWidth_.value_or(0));
    edge_ = edge;
    keepsLeadingContentVisible_ = keepsLeadingContentVisible_ || keepsLeadingContentVisible;
    positionContent();
}

void SidebarRevealView::endReveal() {
    revealWidth_.reset();
    keepsLeadingContentVisible_ = false;
    positionContent();
}

void SidebarRevealView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    positionContent();
}

}  // namespace vindrel
